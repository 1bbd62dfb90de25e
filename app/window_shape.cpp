#include "app/window_shape.h"

const WindowPoint kShapePolygon[kShapePolygonPoints] = {
    {0, 5},     {6, 0},     {392, 0},   {399, 7},  {399, 242}, {391, 258}, {384, 258},
    {378, 267}, {347, 267}, {344, 272}, {53, 272}, {51, 266},  {28, 266},  {4, 241},
};

const WindowEllipse kShapeEllipses[kShapeEllipseCount] = {
    {3, 227, 36, 260},
    {20, 253, 42, 266},
    {371, 253, 385, 268},
    {380, 234, 399, 259},
};

namespace {

// Twice the pixel centre, so every comparison stays in integers.
int WindingNumber(const WindowPoint* polygon, int points, int cx2, int cy2) {
  int winding = 0;
  for (int i = 0; i < points; ++i) {
    const WindowPoint& a = polygon[i];
    const WindowPoint& b = polygon[(i + 1) % points];
    const long long ax = 2LL * a.x, ay = 2LL * a.y, bx = 2LL * b.x, by = 2LL * b.y;
    const long long side = (bx - ax) * (cy2 - ay) - (cx2 - ax) * (by - ay);
    if (ay <= cy2 && by > cy2 && side > 0) ++winding;
    if (ay > cy2 && by <= cy2 && side < 0) --winding;
  }
  return winding;
}

bool InsideEllipse(const WindowEllipse& e, int cx2, int cy2) {
  const double rx = (e.right - e.left) / 2.0;
  const double ry = (e.bottom - e.top) / 2.0;
  if (rx <= 0 || ry <= 0) return false;
  const double dx = (cx2 / 2.0 - (e.left + rx)) / rx;
  const double dy = (cy2 / 2.0 - (e.top + ry)) / ry;
  return dx * dx + dy * dy <= 1.0;
}

}  // namespace

bool ShapeContains(const WindowPoint* polygon, int polygon_points, const WindowEllipse* ellipses,
                   int ellipse_count, int x, int y) {
  const int cx2 = 2 * x + 1;
  const int cy2 = 2 * y + 1;
  if (WindingNumber(polygon, polygon_points, cx2, cy2) != 0) return true;
  for (int i = 0; i < ellipse_count; ++i) {
    if (InsideEllipse(ellipses[i], cx2, cy2)) return true;
  }
  return false;
}

bool InsideWindowShape(int x, int y) {
  return ShapeContains(kShapePolygon, kShapePolygonPoints, kShapeEllipses, kShapeEllipseCount, x,
                       y);
}
