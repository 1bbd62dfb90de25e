#include "display/surface.h"

#include <algorithm>
#include <cstdlib>

void ResizeSurface(Surface* surface, int width, int height) {
  surface->width = width;
  surface->height = height;
  surface->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

void CopySurface(const Surface& from, Surface* to, int x, int y, int width, int height) {
  const int columns = std::min({width, from.width, to->width - x});
  const int rows = std::min({height, from.height, to->height - y});
  for (int row = std::max(0, -y); row < rows; ++row) {
    const int first = std::max(0, -x);
    if (first >= columns) break;
    const Color* source = &from.pixels[static_cast<std::size_t>(row) * from.width + first];
    Color* target = &to->pixels[static_cast<std::size_t>(row + y) * to->width + x + first];
    std::copy(source, source + (columns - first), target);
  }
}

void MoveTo(Surface* surface, int x, int y) {
  surface->current_x = x;
  surface->current_y = y;
}

static void PutPixel(Surface* surface, int x, int y, Color pen) {
  if (x < 0 || y < 0 || x >= surface->width || y >= surface->height) return;
  surface->pixels[static_cast<std::size_t>(y) * surface->width + x] = pen;
}

// Bresenham along the major axis; the loop stops before the end point, as GDI's LineTo does.
void LineTo(Surface* surface, int x, int y, Color pen) {
  int px = surface->current_x;
  int py = surface->current_y;
  const int dx = std::abs(x - px);
  const int dy = -std::abs(y - py);
  const int step_x = px < x ? 1 : -1;
  const int step_y = py < y ? 1 : -1;
  int error = dx + dy;
  while (px != x || py != y) {
    PutPixel(surface, px, py, pen);
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      px += step_x;
    }
    if (doubled <= dx) {
      error += dx;
      py += step_y;
    }
  }
  MoveTo(surface, x, y);
}

Color PixelAt(const Surface& surface, int x, int y) {
  if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return 0;
  return surface.pixels[static_cast<std::size_t>(y) * surface.width + x];
}
