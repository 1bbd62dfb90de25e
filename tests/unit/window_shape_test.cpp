#include "app/window_shape.h"

#include <gtest/gtest.h>

namespace {

// A pixel belongs to the shape when its centre (x + 0.5, y + 0.5) lies inside the polygon or
// one of the ellipses. Each case was worked out by hand from the outline's coordinates.
TEST(WindowShape, InsideAndOutside) {
  struct Case {
    int x, y;
    bool inside;
    const char* why;
  };
  const Case cases[] = {
      {200, 136, true, "the middle"},
      {0, 0, false, "top left corner, cut off by (0,5)-(6,0)"},
      {0, 4, false, "just above the top left cut"},
      {0, 5, true, "just below it"},
      {4, 0, false, "left of the cut on the top row"},
      {6, 0, true, "top edge is inside"},
      {399, 0, false, "top right corner"},
      {393, 0, false, "above the top right cut (392,0)-(399,7)"},
      {391, 0, true, "left of it"},
      {397, 4, false, "outside the top right cut"},
      {398, 7, true, "inside it"},
      {398, 150, true, "last column inside the right edge"},
      {399, 150, false, "the right edge x = 399 is exclusive"},
      {200, 271, true, "last row above the bottom edge"},
      {200, 272, false, "the bottom edge y = 272 is exclusive"},
      {200, 273, false, "below the skin"},
      {200, 299, false, "the bottom row of the window"},
      {344, 270, true, "left of the notch (347,267)-(344,272)"},
      {346, 270, false, "in the notch"},
      {51, 270, false, "left of the edge (53,272)-(51,266)"},
      {53, 270, true, "right of it"},
      {5, 250, true, "only the left corner ellipse (3,227,36,260) holds it"},
      {3, 255, false, "outside that ellipse and the polygon"},
      {22, 262, true, "only the left foot ellipse (20,253,42,266) holds it"},
      {31, 266, false, "below the left foot"},
      {380, 265, true, "only the right foot ellipse (371,253,385,268) holds it"},
      {378, 268, false, "below the right foot"},
      {396, 250, true, "only the right corner ellipse (380,234,399,259) holds it"},
      {398, 256, false, "outside that ellipse and the polygon"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InsideWindowShape(c.x, c.y), c.inside) << "(" << c.x << ", " << c.y << "): " << c.why;
  }
}

// The winding rule: a pentagram drawn in one stroke has its centre wound twice, which an
// even-odd fill would leave as a hole.
TEST(WindowShape, FillsByTheWindingRule) {
  const WindowPoint star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  EXPECT_TRUE(ShapeContains(star, 5, nullptr, 0, 50, 50));
  EXPECT_TRUE(ShapeContains(star, 5, nullptr, 0, 50, 10));
  EXPECT_FALSE(ShapeContains(star, 5, nullptr, 0, 50, 95));
  EXPECT_FALSE(ShapeContains(star, 5, nullptr, 0, 5, 80));
}

}  // namespace

// At a scale the shape is the same figures that many times larger: a window pixel wholly
// inside (it and its eight neighbours) has all its device pixels inside, one wholly outside
// none, and the area grows with the square of the scale, give or take the rim.
TEST(WindowShape, AtEveryScaleTheSameFiguresLarger) {
  int area = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) area += InsideWindowShape(x, y);
  }
  for (const int scale : {120, 144, 192, 288}) {
    int inside = 0, wrong = 0;
    for (int y = 0; y < ScaledLength(300, scale); ++y) {
      for (int x = 0; x < ScaledLength(400, scale); ++x) {
        const bool in = InsideWindowShape(x, y, scale);
        inside += in;
        // The window pixel whose area holds this device pixel's centre.
        const int wx = (2 * x + 1) * kUnitScale / (2 * scale);
        const int wy = (2 * y + 1) * kUnitScale / (2 * scale);
        int neighbours_in = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) neighbours_in += InsideWindowShape(wx + dx, wy + dy);
        }
        if ((neighbours_in == 9 && !in) || (neighbours_in == 0 && in)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << scale;
    const double expected = area * (scale / 96.0) * (scale / 96.0);
    EXPECT_NEAR(inside, expected, expected * 0.01) << scale;
  }
}
