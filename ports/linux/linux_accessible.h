// What AT-SPI readers (Orca) find in the window: GTK's accessible of the window with the parts
// the program draws as children of its own, each an ATK object with a role, a name, a
// description, its extents and, for a button, a click action.
#pragma once

#include <gtk/gtk.h>

// A toplevel GtkWindow whose accessible lists the parts given to SetAccessibleParts.
GtkWidget* NewAccessibleWindow();

// Follows the desktop's "reduce animation" (gtk-enable-animations) from now on; called once
// GTK has started.
void WatchMotionSetting();
