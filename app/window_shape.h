// The television's silhouette: a 14-point polygon, filled by the winding rule, joined with the
// four ellipses of its rounded corners and feet. Outside it there is no window.
#pragma once

#include "platform/platform.h"

constexpr int kShapePolygonPoints = 14;
constexpr int kShapeEllipseCount = 4;
extern const WindowPoint kShapePolygon[kShapePolygonPoints];
extern const WindowEllipse kShapeEllipses[kShapeEllipseCount];

// Whether the pixel (x, y) belongs to the union of `polygon` (winding rule) and `ellipses`.
// A pixel belongs to a figure when its centre lies inside it, so a polygon's right and bottom
// edges and an ellipse's right and bottom box edges fall outside, as with GDI regions. GDI's own
// rasteriser may still put a pixel on the other side of a slanted edge or an ellipse's rim.
// At a `scale` above kUnitScale the pixel is a device pixel and the figures are that many
// times larger: its centre is looked up in window pixels.
bool ShapeContains(const WindowPoint* polygon, int polygon_points, const WindowEllipse* ellipses,
                   int ellipse_count, int x, int y, int scale = kUnitScale);

// ShapeContains for the window's own shape.
bool InsideWindowShape(int x, int y, int scale = kUnitScale);
