// What the Linux backend's files share: the main window, for the dialogs that sit over it.
#pragma once

#include <gtk/gtk.h>

#include "platform/platform.h"

// The program's window, or nullptr before CreateMainWindow and after CloseMainWindow.
GtkWindow* MainGtkWindow();

// While held, the window's presses and keys are dropped (its paints are still answered): a wait
// for the clipboard runs GTK's loop, and a click taken then would act in the middle of the
// paste.
void HoldWindowInput(bool hold);

// Hands `message` to the window procedure, while the window exists.
void SendToWindowProcedure(const WindowMessage& message);
