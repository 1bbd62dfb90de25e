/*
 * Checks FillShapeMask against a slow reference that asks ShapeContains about one pixel at a time.
 * Each figure is tried at each scale: the test points a file-level pointer at the figure, has the
 * mask filled into a padded buffer, then walks the pixels comparing bytes. InsideCurrent reads
 * that pointer both as the callback given to FillShapeMask and as the reference, so the pointer
 * must be set before either use.
 */
#include "ports/posix/posix_shape_mask.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "app/window_shape.h"

namespace {

// The figures the test below hands to FillShapeMask, and the per-pixel truth it is checked
// against: the mask must equal asking ShapeContains for every pixel.
struct Figures {
  const char* why;
  std::vector<WindowPoint> polygon;
  std::vector<WindowEllipse> ellipses;
  // Size at scale 96; ScaledLength turns it into pixels for the other scales.
  int width, height;
};

// The callback receives only x, y and scale, so the figure has to reach it from here. It points
// into the test's local array and is valid only while that test runs.
const Figures* current = nullptr;

bool InsideCurrent(int x, int y, int scale) {
  return ShapeContains(current->polygon.data(), static_cast<int>(current->polygon.size()),
                       current->ellipses.data(), static_cast<int>(current->ellipses.size()), x, y,
                       scale);
}

TEST(ShapeMask, EqualsAskingEveryPixel) {
  const Figures cases[] = {
      {"the window's own outline",
       std::vector<WindowPoint>(kShapePolygon, kShapePolygon + kShapePolygonPoints),
       std::vector<WindowEllipse>(kShapeEllipses, kShapeEllipses + kShapeEllipseCount), 400, 300},
      {"a pentagram: its middle is inside by the winding rule, though edges cross there",
       {{20, 2}, {32, 38}, {2, 15}, {38, 15}, {8, 38}},
       {},
       40,
       40},
      {"a spike thinner than a pixel, between two pixel centres and across one",
       {{10, 0}, {10, 30}, {11, 30}, {10, 0}, {25, 0}, {25, 30}, {25, 30}, {26, 0}},
       {},
       30,
       30},
      {"ellipses only: a tiny one, a flat one, an empty one and one hanging off the edge",
       {},
       {{3, 3, 5, 5}, {2, 10, 28, 11}, {5, 20, 5, 26}, {20, 15, 40, 25}},
       30,
       30},
      {"a polygon wound twice round and an ellipse reaching out of it",
       {{5, 5}, {25, 5}, {25, 25}, {5, 25}, {5, 5}, {25, 5}, {25, 25}, {5, 25}},
       {{20, 8, 33, 21}},
       32,
       32},
  };
  // The screens' scales: 100 %, 125 %, 150 %, 200 % and 300 %.
  for (const int scale : {96, 120, 144, 192, 288}) {
    for (const Figures& figures : cases) {
      current = &figures;
      const int width = ScaledLength(figures.width, scale);
      const int height = ScaledLength(figures.height, scale);
      const int stride = width + 3;  // padded rows, as cairo's may be
      // 0x55 is neither 0x00 nor 0xFF, so a pixel that was never written counts as wrong.
      std::vector<unsigned char> mask(static_cast<std::size_t>(stride) * height, 0x55);
      FillShapeMask(figures.polygon.data(), static_cast<int>(figures.polygon.size()),
                    figures.ellipses.data(), static_cast<int>(figures.ellipses.size()),
                    InsideCurrent, scale, width, height, mask.data(), stride);
      int wrong = 0, inside = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const unsigned char want = InsideCurrent(x, y, scale) ? 0xFF : 0x00;
          inside += want != 0;
          // The && raises `wrong` on mismatches only; the first three are reported one by one,
          // later ones just counted.
          if (mask[static_cast<std::size_t>(y) * stride + x] != want && ++wrong <= 3) {
            ADD_FAILURE() << figures.why << " at " << scale << ": pixel (" << x << ", " << y << ")";
          }
        }
        // The padding past each row is the caller's: untouched.
        EXPECT_EQ(mask[static_cast<std::size_t>(y) * stride + width], 0x55) << figures.why;
      }
      EXPECT_EQ(wrong, 0) << figures.why << " at " << scale;
      // `inside` counts the reference's pixels, not the mask's: a figure covering nothing would
      // match an all-zero mask and prove little.
      EXPECT_GT(inside, 0) << figures.why << ": the fixture shows nothing";
    }
  }
}

}  // namespace
