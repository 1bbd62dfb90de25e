// The main window's icons.
#pragma once

#include <gtk/gtk.h>

// Gives the main window the television icon at every size drawn for it, and makes it the
// default of the program's dialogs, once its first frame is out: after IconsAfterThisFrame,
// called from the window's first paint, or a second after this call if it is never painted.
void PlanWindowIcons();

// The first frame is being painted: the icons follow as soon as the loop is idle.
void IconsAfterThisFrame();
