// Frames put straight onto an X11 window, beside GTK's own painting.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

// Puts `area` of `frame` (the window's stored frame, at the window's logical size; `area` lies
// inside it) onto `widget`'s X11 window at the same place. False where that cannot be done here
// (not X11, not realized yet, a visual the frame's pixels do not fit): the caller then goes
// through GTK's frame clock instead.
bool PutAreaOnX11Window(GtkWidget* widget, cairo_surface_t* frame, const GdkRectangle& area);

// Lets go of what PutRowsOnX11Window keeps for the window; before the window is destroyed.
void ForgetX11Window();
