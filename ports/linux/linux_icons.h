// The main window's icons.
#pragma once

#include <gtk/gtk.h>

// Gives `window` (the main window) the television icon at every size drawn for it, and makes it
// the default of the program's dialogs, a second after this call unless SetWindowIcons came
// first. Nothing is set if the window is gone by then.
void PlanWindowIcons(GtkWindow* window);

// Sets the icons now unless they already are: once the first frame is out, or from the plan.
void SetWindowIcons();
