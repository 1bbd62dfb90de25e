#include "display/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr Color kPaper = MakeColor(1, 2, 3);
constexpr Color kInk = MakeColor(250, 0, 7);

int InkCount(const Surface& s) {
  int count = 0;
  for (Color c : s.pixels) count += c == kInk;
  return count;
}

// Every direction from (20, 20): the eight octants, their borders, and a line of no length.
// A line must hold one pixel per step along its longer axis, starting on its first point and
// stopping one short of its end, each pixel within half a pixel of the true line.
TEST(Surface, LineToStopsShortOfItsEndInEveryOctant) {
  const int ends[][2] = {{27, 23}, {23, 27}, {17, 27}, {13, 23}, {13, 17}, {17, 13},
                         {23, 13}, {27, 17}, {30, 20}, {20, 30}, {10, 20}, {20, 10},
                         {26, 26}, {14, 26}, {14, 14}, {26, 14}, {21, 20}, {20, 20}};
  for (const auto& end : ends) {
    const int ex = end[0], ey = end[1];
    Surface s;
    ResizeSurface(&s, 40, 40);
    s.pixels.assign(s.pixels.size(), kPaper);
    MoveTo(&s, 20, 20);
    LineTo(&s, ex, ey, kInk);
    const int dx = ex - 20, dy = ey - 20;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const std::string where = "to (" + std::to_string(ex) + ", " + std::to_string(ey) + ")";

    EXPECT_EQ(s.current_x, ex) << where;
    EXPECT_EQ(s.current_y, ey) << where;
    EXPECT_EQ(InkCount(s), steps) << where;
    EXPECT_EQ(PixelAt(s, ex, ey), kPaper) << where;
    if (steps == 0) continue;
    EXPECT_EQ(PixelAt(s, 20, 20), kInk) << where;
    const bool along_x = std::abs(dx) >= std::abs(dy);
    for (int t = 0; t < steps; ++t) {
      const double ideal = (along_x ? dy : dx) * static_cast<double>(t) / steps;
      const int step = (along_x ? dx : dy) > 0 ? t : -t;
      int found = 0;
      for (int minor = -20; minor < 20; ++minor) {
        const int x = along_x ? 20 + step : 20 + minor;
        const int y = along_x ? 20 + minor : 20 + step;
        if (PixelAt(s, x, y) == kInk) {
          ++found;
          EXPECT_LE(std::fabs(minor - ideal), 0.5) << where << ", step " << t;
        }
      }
      EXPECT_EQ(found, 1) << where << ", step " << t;
    }
  }
}

TEST(Surface, LineToClipsAndPixelAtIsBlackOutside) {
  Surface s;
  ResizeSurface(&s, 10, 10);
  s.pixels.assign(s.pixels.size(), kPaper);
  MoveTo(&s, -5, 3);
  LineTo(&s, 15, 3, kInk);  // crosses the whole surface: the part inside only
  EXPECT_EQ(InkCount(s), 10);
  MoveTo(&s, -30, -30);
  LineTo(&s, -1, 40, kInk);  // entirely outside
  EXPECT_EQ(InkCount(s), 10);
  for (const auto& at : {std::pair{-1, 0}, {0, -1}, {10, 0}, {0, 10}, {1000, 1000}}) {
    EXPECT_EQ(PixelAt(s, at.first, at.second), 0u);
  }
}

// A 5 x 4 source with its own colour in every pixel, copied onto an 8 x 6 target.
TEST(Surface, CopySurfaceCopiesTheBlockAndClipsItToBothSurfaces) {
  Surface from;
  ResizeSurface(&from, 5, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) from.pixels[y * 5 + x] = MakeColor(10 + x, 20 + y, 99);
  }
  struct Case {
    int x, y, width, height;
  };
  const Case cases[] = {
      {0, 0, 5, 4}, {2, 1, 5, 4}, {-2, -1, 5, 4}, {6, 4, 5, 4},  {3, 3, 2, 1},  {0, 0, 100, 100},
      {8, 0, 5, 4}, {0, 6, 5, 4}, {-5, 0, 5, 4},  {0, -4, 5, 4}, {-1, 2, 3, 9}, {7, -3, 5, 4},
  };
  for (const Case& c : cases) {
    Surface to;
    ResizeSurface(&to, 8, 6);
    to.pixels.assign(to.pixels.size(), kPaper);
    CopySurface(from, &to, c.x, c.y, c.width, c.height);
    for (int ty = 0; ty < 6; ++ty) {
      for (int tx = 0; tx < 8; ++tx) {
        const int sx = tx - c.x, sy = ty - c.y;
        const bool copied =
            sx >= 0 && sy >= 0 && sx < std::min(c.width, 5) && sy < std::min(c.height, 4);
        EXPECT_EQ(PixelAt(to, tx, ty), copied ? PixelAt(from, sx, sy) : kPaper)
            << "copy to (" << c.x << ", " << c.y << ") size " << c.width << " x " << c.height
            << ", pixel (" << tx << ", " << ty << ")";
      }
    }
  }
}

}  // namespace
