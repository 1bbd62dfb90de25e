// Frames put straight onto an X11 window, beside GTK's own painting.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

// Puts `area` of `frame` (the window's stored frame, in device pixels; `area` lies inside it)
// onto `widget`'s X11 window at the same place. False where that cannot be done here
// (not X11, not realized yet, a visual the frame's pixels do not fit): the caller then goes
// through GTK's frame clock instead.
bool PutAreaOnX11Window(GtkWidget* widget, cairo_surface_t* frame, const GdkRectangle& area);

// Cuts `widget`'s X11 window, for drawing and for input, to `shape`, given in device pixels:
// GDK would take a shape in window pixels only, each a block at a scale above 1. False where
// the window is not an X11 one, or not yet realized.
bool SetX11WindowShape(GtkWidget* widget, const cairo_region_t* shape);

// Lets go of what PutAreaOnX11Window keeps for the window; before the window is destroyed or
// its frame is made anew.
void ForgetX11Window();
