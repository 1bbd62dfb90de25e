// The main window's frames on Wayland, through buffers of the program's own: GTK 3 gives each
// frame a new shared-memory buffer and copies the last one into it whenever the compositor
// still holds that one, which a compositor that reads straight from client memory always does.
#pragma once

#include <gtk/gtk.h>

// Puts a surface of our own over `widget`'s, the same size, taking no input; frames then go
// to it. `frame` holds the window's pictures in device pixels, `scale` of them to a window
// pixel, and is read at each commit; `shape`, in the same device pixels, only here. A new
// scale needs a new start. False, and nothing started, off Wayland or where the compositor
// lacks a piece.
bool StartWaylandPresent(GtkWidget* widget, cairo_surface_t* frame, int scale,
                         const cairo_region_t* shape);

// Shows `area` (device pixels) of the frame given at the start, as it stands now, or as soon
// as the compositor gives a buffer back; the outside of `shape` stays transparent.
void PresentWaylandArea(const GdkRectangle& area);

// Tells the compositor that `widget`'s window, once realized, draws its own decorations (it
// has none). GTK 3 announces server-side ones for an undecorated window over KDE's decoration
// protocol, which sway and KWin speak, and sway then draws a title bar and a border round it.
// Nothing off Wayland.
void AnnounceOwnDecorations(GtkWidget* widget);

// How many of GDK's units `monitor`'s geometry and work area take for one of a window's: 1,
// but for a compositor that lays its monitors out in device pixels (mutter, unless told to
// scale by fractions), whose outputs GDK 3 then reports in device pixels while windows are
// sized in points; there it is the monitor's scale.
int WaylandMonitorPixelsPerPoint(GdkMonitor* monitor);

// Takes the surface away; the window's own shows the frame again after its next paint.
void StopWaylandPresent();
