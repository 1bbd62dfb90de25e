// The desktop's GTK theme, held back until the main window's first frame is out.
#pragma once

// Right after GTK has started and before any widget is made: GTK's settings are made with the
// program's own empty theme, so making the window parses no style sheet.
void HoldDesktopTheme();

// Loads the desktop's theme now unless it already is: once the first frame is out, and before
// anything with a look of its own (a dialog, a message box) is shown.
void LoadDesktopTheme();
