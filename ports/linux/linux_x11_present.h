// Frames put straight onto an X11 window, beside GTK's own painting.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

// Makes ready to put areas of `frame` (the window's stored frame, in device pixels) onto
// `widget`'s X11 window. False, and nothing kept, where that cannot be done (not X11, not
// realized yet, a visual the frame's pixels do not fit): frames then go through GTK's frame
// clock.
bool StartX11Present(GtkWidget* widget, cairo_surface_t* frame);

// Puts `area` of the frame given at the start (it lies inside it) onto the window at the same
// place.
void PresentX11Area(const GdkRectangle& area);

// Lets go of what StartX11Present keeps for the window; before the window is destroyed or its
// frame is made anew.
void StopX11Present();

// Whether the X server of `display` is XWayland, a Wayland compositor's X server.
bool IsXwayland(GdkDisplay* display);

// Cuts `widget`'s X11 window, for drawing and for input, to `shape`, given in device pixels:
// GDK would take a shape in window pixels only, each a block at a scale above 1. False where
// the window is not an X11 one, or not yet realized.
bool SetX11WindowShape(GtkWidget* widget, const cairo_region_t* shape);
