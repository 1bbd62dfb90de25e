#include "app/hit_areas.h"

#include <gtest/gtest.h>

namespace {

// Every edge of every area from both sides, then the examples of the description.
TEST(HitAreas, EveryBoundaryFromBothSides) {
  using A = HitArea;
  struct Case {
    int x, y;
    HitArea area;
  };
  const Case cases[] = {
      // CloseBox: x 373..390, y 11..26
      {373, 20, A::CloseBox},
      {372, 20, A::Elsewhere},
      {390, 20, A::CloseBox},
      {391, 20, A::Elsewhere},
      {380, 11, A::CloseBox},
      {380, 10, A::Elsewhere},
      {380, 26, A::CloseBox},
      {380, 27, A::Elsewhere},
      {373, 11, A::CloseBox},
      {390, 26, A::CloseBox},
      // NextButton: x 306..399, y 30..90
      {306, 60, A::NextButton},
      {305, 60, A::Elsewhere},
      {399, 60, A::NextButton},
      {400, 60, A::Elsewhere},
      {350, 30, A::NextButton},
      {350, 29, A::Elsewhere},
      {350, 90, A::NextButton},
      {350, 91, A::Elsewhere},
      // The strip of lights between Next! and Play moves the window.
      {350, 100, A::Elsewhere},
      {350, 129, A::Elsewhere},
      {306, 110, A::Elsewhere},
      // PlayButton: x 306..399, y 130..226
      {306, 180, A::PlayButton},
      {305, 180, A::Elsewhere},
      {399, 180, A::PlayButton},
      {400, 180, A::Elsewhere},
      {350, 130, A::PlayButton},
      {350, 226, A::PlayButton},
      {350, 227, A::Elsewhere},
      // SaveButton: x 307..391, y 232..254
      {307, 240, A::SaveButton},
      {306, 240, A::Elsewhere},
      {391, 240, A::SaveButton},
      {392, 240, A::Elsewhere},
      {350, 232, A::SaveButton},
      {350, 231, A::Elsewhere},
      {350, 254, A::SaveButton},
      {350, 255, A::Elsewhere},
      // The examples.
      {380, 20, A::CloseBox},
      {350, 60, A::NextButton},
      {350, 180, A::PlayButton},
      {350, 240, A::SaveButton},
      {150, 135, A::Elsewhere},
      {0, 0, A::Elsewhere},
      {399, 299, A::Elsewhere},
      {65535, 65535, A::Elsewhere},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindHitArea(c.x, c.y), c.area) << "(" << c.x << ", " << c.y << ")";
  }
}

}  // namespace
