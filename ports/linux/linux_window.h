// What the Linux backend's files share: the main window, for the dialogs that sit over it.
#pragma once

#include <gtk/gtk.h>

// The program's window, or nullptr before CreateMainWindow and after CloseMainWindow.
GtkWindow* MainGtkWindow();
