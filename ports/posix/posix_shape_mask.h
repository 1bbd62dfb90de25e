// The window's shape as a mask of pixels, for a system that takes a shape in that form.
#pragma once

#include "platform/platform.h"

// Sets each byte of the `width` x `height` mask of device pixels at `scale` (rows `stride`
// bytes apart) to 0xFF where `inside` holds and to 0 elsewhere. `inside` must tell the union of
// exactly these figures, as ShapeContains does: along a row its answer can only change where a
// polygon edge or an ellipse's rim crosses the row, so it is asked only near those crossings, and
// every other pixel takes the answer of the pixel before it.
void FillShapeMask(const WindowPoint* polygon, int polygon_points, const WindowEllipse* ellipses,
                   int ellipse_count, WindowShapeTest inside, int scale, int width, int height,
                   unsigned char* mask, int stride);
