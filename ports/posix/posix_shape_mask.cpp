#include "ports/posix/posix_shape_mask.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A pixel's width either side of a crossing: far more than the rounding of these few
// divisions, so no pixel whose answer may differ from its neighbour's goes unasked.
constexpr double kMargin = 1.0;

// Where the row through pixel centres at `cy` meets the figures' outlines, in ascending x; in
// window pixels.
void RowCrossings(const WindowPoint* polygon, int polygon_points, const WindowEllipse* ellipses,
                  int ellipse_count, double cy, std::vector<double>* crossings) {
  crossings->clear();
  for (int i = 0; i < polygon_points; ++i) {
    const WindowPoint& a = polygon[i];
    const WindowPoint& b = polygon[(i + 1) % polygon_points];
    if (cy < std::min(a.y, b.y) || cy > std::max(a.y, b.y) || a.y == b.y) continue;
    crossings->push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
  }
  for (int i = 0; i < ellipse_count; ++i) {
    const WindowEllipse& e = ellipses[i];
    if (cy < e.top - kMargin || cy > e.bottom + kMargin) continue;
    const double rx = (e.right - e.left) / 2.0;
    const double ry = (e.bottom - e.top) / 2.0;
    const double dy = ry > 0 ? (cy - (e.top + ry)) / ry : 0.0;
    const double half = rx * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    crossings->push_back(e.left + rx - half);
    crossings->push_back(e.left + rx + half);
  }
  std::sort(crossings->begin(), crossings->end());
}

}  // namespace

void FillShapeMask(const WindowPoint* polygon, int polygon_points, const WindowEllipse* ellipses,
                   int ellipse_count, WindowShapeTest inside, int scale, int width, int height,
                   unsigned char* mask, int stride) {
  std::vector<double> crossings;
  const double per_window_pixel = static_cast<double>(scale) / kUnitScale;
  for (int y = 0; y < height; ++y) {
    RowCrossings(polygon, polygon_points, ellipses, ellipse_count, (y + 0.5) / per_window_pixel,
                 &crossings);
    // In device pixels from here on.
    for (double& crossing : crossings) crossing *= per_window_pixel;
    unsigned char* row = mask + static_cast<std::ptrdiff_t>(y) * stride;
    std::size_t next = 0;
    bool in = false;
    for (int x = 0; x < width; ++x) {
      // Centres x - 0.5 and x + 0.5: a crossing between them may change the answer.
      while (next < crossings.size() && crossings[next] < x - 0.5 - kMargin) ++next;
      if (x == 0 || (next < crossings.size() && crossings[next] <= x + 0.5 + kMargin)) {
        in = inside(x, y, scale);
      }
      row[x] = in ? 0xFF : 0x00;
    }
  }
}
