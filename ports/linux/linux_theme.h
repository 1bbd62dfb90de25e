// The desktop's GTK theme, held back until the main window's first frame is out.
#pragma once

// Right after GTK has started and before any widget is made: GTK's settings are made with the
// program's own empty theme, so making the window parses no style sheet.
void HoldDesktopTheme();

// The first frame is being painted: the desktop's theme follows as soon as the loop is idle.
void DesktopThemeAfterThisFrame();

// Loads the desktop's theme now unless it already is; before anything with a look of its own
// (a dialog, a message box) is shown.
void LoadDesktopTheme();
