#include "app/hit_areas.h"

namespace {

// Open bounds: an area holds the x with left < x < right and the y with top < y < bottom.
struct HitRange {
  HitArea area;
  int left, right, top, bottom;
};

constexpr HitRange kHitAreas[] = {
    {HitArea::CloseBox, 372, 391, 10, 27},      // x 373..390, y 11..26
    {HitArea::NextButton, 305, 400, 29, 91},    // x 306..399, y 30..90
    {HitArea::PlayButton, 305, 400, 129, 227},  // x 306..399, y 130..226
    // A rectangle at (306, 231), 86 wide and 24 high: x 307..391, y 232..254.
    {HitArea::SaveButton, 306, 306 + 86, 231, 231 + 24},
};

}  // namespace

HitArea FindHitArea(int x, int y) {
  for (const HitRange& range : kHitAreas) {
    if (range.left < x && x < range.right && range.top < y && y < range.bottom) return range.area;
  }
  return HitArea::Elsewhere;
}
