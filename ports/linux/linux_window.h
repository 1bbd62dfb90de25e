// What the Linux backend's files share: the main window, for the dialogs that sit over it.
#pragma once

#include <gtk/gtk.h>

#include "platform/platform.h"

// The program's window, or nullptr before CreateMainWindow and after CloseMainWindow.
GtkWindow* MainGtkWindow();

// Hands `message` to the window procedure, while the window exists; dropped after it is gone.
void SendToMainWindow(const WindowMessage& message);
