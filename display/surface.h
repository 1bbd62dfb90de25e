// Software drawing surfaces: the few GDI-like operations the display needs, done in memory so
// that every pixel of every frame can be checked by a test.
#pragma once

#include "platform/platform.h"

// Gives `surface` a `width` x `height` bitmap, all black.
void ResizeSurface(Surface* surface, int width, int height);

// A plain copy (SRCCOPY) of the `width` x `height` block at (0, 0) of `from` to (x, y) of `to`;
// whatever falls outside either surface is left out.
void CopySurface(const Surface& from, Surface* to, int x, int y, int width, int height);

// Sets the current point without drawing.
void MoveTo(Surface* surface, int x, int y);

// Draws a solid line in `pen` from the current point up to, but not including, (x, y), and
// leaves the current point there: the end point belongs to the next segment. The line is the
// one-pixel line's pixels, each the top left of a `width` x `width` square, so a line drawn
// at twice the coordinates with a pen 2 wide covers what the one-pixel line covers, doubled.
void LineTo(Surface* surface, int x, int y, Color pen, int width = 1);

// Fits `from` to `to`'s size: a smaller `to` gets the average of the part of `from` each of its
// pixels covers, exactly weighted (a box filter), a larger one the nearest pixel.
void ResampleSurface(const Surface& from, Surface* to);

// The pixel at (x, y); 0 (black) outside the surface.
Color PixelAt(const Surface& surface, int x, int y);
