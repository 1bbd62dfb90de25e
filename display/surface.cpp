/*
 * Draws into in-memory bitmaps whose pixel (x, y) sits at index y * width + x. Lines begin at the
 * current point stored in the surface, which MoveTo sets and LineTo moves to its end, so
 * successive calls chain into a polyline. Copying and line drawing clip to the bitmap, so callers
 * may pass coordinates outside it. Resampling instead fills the whole target, in two passes using
 * weights worked out once per axis.
 */
#include "display/surface.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

void ResizeSurface(Surface* surface, int width, int height) {
  surface->width = width;
  surface->height = height;
  // assign overwrites old pixels too, so nothing of an earlier picture survives a resize. The
  // current point is left as it was.
  surface->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

void CopySurface(const Surface& from, Surface* to, int x, int y, int width, int height) {
  // columns and rows are exclusive ends in source coordinates. A 10-wide source copied to x = -3
  // of a 5-wide target gives columns = 8 and first = 3, so source columns 3 to 7 land on target
  // columns 0 to 4.
  const int columns = std::min({width, from.width, to->width - x});
  const int rows = std::min({height, from.height, to->height - y});
  for (int row = std::max(0, -y); row < rows; ++row) {
    const int first = std::max(0, -x);
    // A block wholly to one side leaves columns at or below first; without this the copy length
    // would be zero or negative.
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

static void PutSquare(Surface* surface, int x, int y, Color pen, int width) {
  if (width == 1) {
    PutPixel(surface, x, y, pen);
    return;
  }
  // Clipping happens before the fill: a square 3 wide at x = -1 covers columns 0 and 1. One wholly
  // off to the side gives left >= right, which must not reach std::fill.
  const int left = std::max(x, 0), right = std::min(x + width, surface->width);
  for (int row = std::max(y, 0); row < std::min(y + width, surface->height); ++row) {
    Color* line = &surface->pixels[static_cast<std::size_t>(row) * surface->width];
    if (left < right) std::fill(line + left, line + right, pen);
  }
}

// Bresenham along the major axis; the loop stops before the end point, as GDI's LineTo does.
void LineTo(Surface* surface, int x, int y, Color pen, int width) {
  int px = surface->current_x;
  int py = surface->current_y;
  const int dx = std::abs(x - px);
  const int dy = -std::abs(y - py);
  const int step_x = px < x ? 1 : -1;
  const int step_y = py < y ? 1 : -1;
  int error = dx + dy;
  // A line of zero length draws nothing, since both coordinates already match.
  while (px != x || py != y) {
    PutSquare(surface, px, py, pen, width);
    // Both tests use this one value, so a single pass can step both ways. From (0, 0) to (4, 2)
    // the pixels are (0, 0), (1, 1), (2, 1) and (3, 2).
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

namespace {

// What one pixel of a `to`-long row or column takes from a `from`-long one: `count` source
// pixels from `first`, each with its share, in `weights`.
struct Footprint {
  int first = 0;
  std::vector<double> weights;
};

std::vector<Footprint> Footprints(int from, int to) {
  std::vector<Footprint> footprints(static_cast<std::size_t>(to));
  for (int t = 0; t < to; ++t) {
    Footprint& footprint = footprints[static_cast<std::size_t>(t)];
    if (to >= from) {
      // Rounds down to a single source pixel: stretching 2 to 5 takes pixels 0, 0, 0, 1, 1. Equal
      // sizes map each pixel to itself.
      footprint.first = static_cast<int>(static_cast<long long>(t) * from / to);
      footprint.weights = {1.0};
      continue;
    }
    // The source span [t * from / to, (t + 1) * from / to), in source pixels.
    const double begin = static_cast<double>(t) * from / to;
    const double end = static_cast<double>(t + 1) * from / to;
    footprint.first = static_cast<int>(begin);
    // Shrinking 5 to 2 gives weights 0.4, 0.4, 0.2 from pixel 0, then 0.2, 0.4, 0.4 from pixel 2:
    // the middle pixel is shared. The s < from test keeps a rounded end from reaching past the
    // source.
    for (int s = footprint.first; s < from && s < end; ++s) {
      const double share = std::min<double>(end, s + 1) - std::max<double>(begin, s);
      footprint.weights.push_back(share / (end - begin));
    }
  }
  return footprints;
}

double Channel(Color color, int shift) { return static_cast<double>((color >> shift) & 0xFF); }

}  // namespace

// The caller sizes `to` beforehand, as its dimensions set the scale.
void ResampleSurface(const Surface& from, Surface* to) {
  // For an empty source Footprints would still name pixel 0, which does not exist.
  if (from.width <= 0 || from.height <= 0 || to->width <= 0 || to->height <= 0) return;
  const std::vector<Footprint> columns = Footprints(from.width, to->width);
  const std::vector<Footprint> rows = Footprints(from.height, to->height);
  // Rows first, into three channels of doubles, then the columns of each.
  std::vector<double> across(static_cast<std::size_t>(to->width) * from.height * 3);
  for (int y = 0; y < from.height; ++y) {
    const Color* line = &from.pixels[static_cast<std::size_t>(y) * from.width];
    for (int x = 0; x < to->width; ++x) {
      const Footprint& footprint = columns[static_cast<std::size_t>(x)];
      double sum[3] = {0, 0, 0};
      for (std::size_t i = 0; i < footprint.weights.size(); ++i) {
        const Color color = line[footprint.first + static_cast<int>(i)];
        // Shifts 16, 8 and 0 pick red, green and blue, the order MakeColor takes them in.
        for (int c = 0; c < 3; ++c) sum[c] += footprint.weights[i] * Channel(color, 16 - 8 * c);
      }
      double* out = &across[(static_cast<std::size_t>(y) * to->width + x) * 3];
      std::copy(sum, sum + 3, out);
    }
  }
  for (int y = 0; y < to->height; ++y) {
    const Footprint& footprint = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < to->width; ++x) {
      double sum[3] = {0, 0, 0};
      for (std::size_t i = 0; i < footprint.weights.size(); ++i) {
        const std::size_t row = static_cast<std::size_t>(footprint.first) + i;
        const double* in = &across[(row * to->width + x) * 3];
        for (int c = 0; c < 3; ++c) sum[c] += footprint.weights[i] * in[c];
      }
      int channel[3];
      for (int c = 0; c < 3; ++c) {
        // Rounding waits until both passes are done, so their errors do not add up. The clamp
        // matters because MakeColor masks to eight bits, which would turn 256 into 0.
        channel[c] = std::clamp(static_cast<int>(sum[c] + 0.5), 0, 255);
      }
      to->pixels[static_cast<std::size_t>(y) * to->width + x] =
          MakeColor(channel[0], channel[1], channel[2]);
    }
  }
}
