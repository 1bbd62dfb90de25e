// Frames put straight onto an X11 window, beside GTK's own painting.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

// Makes ready to put areas of `frame` (the window's stored frame, at the window's logical size)
// onto `widget`'s X11 window. False, and nothing kept, where that cannot be done (not X11, not
// realized yet, a visual the frame's pixels do not fit): frames then go through GTK's frame
// clock.
bool StartX11Present(GtkWidget* widget, cairo_surface_t* frame);

// Puts `area` of the frame given at the start (it lies inside it) onto the window at the same
// place.
void PresentX11Area(const GdkRectangle& area);

// Lets go of what StartX11Present keeps for the window; before the window is destroyed.
void StopX11Present();
