// What the Linux backend's other files need of its dialogs.
#pragma once

// Closes the main window as its close box does. A modal dialog that is open is ended first, as
// if cancelled, and the window closes as soon as the dialog has returned.
void CloseMainWindowAfterDialogs();
