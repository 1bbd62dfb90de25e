// The main window's icons.
#pragma once

#include <gtk/gtk.h>

// Gives `window` the television icon at every size drawn for it, and makes it the default of
// the program's dialogs, once the window's first frame is out. Call before connecting the
// window's own draw handler, if that handler ends the draw signal.
void SetIconsAfterFirstFrame(GtkWidget* window);
