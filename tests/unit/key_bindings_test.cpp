/*
 * Checks that key strokes, control tooltips and hit areas agree with one another. One table drives
 * strokes straight through CommandForKey. The tooltip test goes the long way round: it takes the
 * key name out of a control's tooltip, turns it into a stroke with ParseKeyName, and expects the
 * command that a click on that area gives. The last test compares each control's box with
 * FindHitArea pixel by pixel.
 */
#include "app/key_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "app/hit_areas.h"

namespace {

TEST(KeyBindingsTest, EachKeyWithExactlyItsModifiers) {
  struct Case {
    int key;
    bool ctrl, shift;
    Command command;
  };
  const Case cases[] = {
      {'n', false, false, Command::kNext},
      {kKeySpace, false, false, Command::kPlay},
      {'p', false, false, Command::kPlay},
      {'s', true, false, Command::kSave},
      {kKeyEscape, false, false, Command::kClose},
      {'w', true, false, Command::kClose},
      {'q', true, false, Command::kClose},
      {'z', true, false, Command::kStepBack},
      {kKeyBackspace, false, false, Command::kStepBack},
      {'z', true, true, Command::kStepForward},
      {'y', true, false, Command::kStepForward},
      {kKeyBackspace, false, true, Command::kStepForward},
      // A modifier the binding does not have, or lacks one it has, is another key.
      {'n', false, true, Command::kNone},
      {'n', true, false, Command::kNone},
      {'s', false, false, Command::kNone},
      {'q', false, false, Command::kNone},
      {'w', false, false, Command::kNone},
      {'z', false, false, Command::kNone},
      {'y', false, false, Command::kNone},
      {'y', true, true, Command::kNone},
      {kKeyBackspace, true, false, Command::kNone},
      {kKeySpace, true, false, Command::kNone},
      {kKeyEscape, false, true, Command::kNone},
      {'x', false, false, Command::kNone},
      {kKeyOther, false, false, Command::kNone},
      {kKeyOther, true, true, Command::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandForKey({c.key, c.ctrl, c.shift, false}), c.command)
        << "key " << c.key << " ctrl " << c.ctrl << " shift " << c.shift;
    // The same stroke as an auto-repeat must give nothing, even where the first press has a
    // command.
    EXPECT_EQ(CommandForKey({c.key, c.ctrl, c.shift, true}), Command::kNone)
        << "repeat of key " << c.key << " ctrl " << c.ctrl << " shift " << c.shift;
  }
}

// "Ctrl+S" to the stroke it names.
KeyStroke ParseKeyName(std::string name) {
  KeyStroke stroke;
  // Strips one modifier prefix per pass, so modifiers may come in either order; what is left is
  // the key's own name.
  for (;;) {
    if (name.rfind("Ctrl+", 0) == 0) {
      stroke.ctrl = true;
      name.erase(0, 5);
    } else if (name.rfind("Shift+", 0) == 0) {
      stroke.shift = true;
      name.erase(0, 6);
    } else {
      break;
    }
  }
  if (name == "Space") {
    stroke.key = kKeySpace;
  } else if (name == "Esc") {
    stroke.key = kKeyEscape;
  } else if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    // Bindings use lower-case letters, so "S" becomes 's'. A name that matches no branch leaves
    // the key at its default.
    stroke.key = name[0] - 'A' + 'a';
  }
  return stroke;
}

TEST(KeyBindingsTest, EachTooltipNamesAKeyThatDoesWhatAClickThereDoes) {
  for (HitArea area : kControlAreas) {
    // Must stop the test here on null: the next line builds a std::string from the pointer.
    ASSERT_NE(ControlTooltip(area), nullptr) << static_cast<int>(area);
    const std::string tip = ControlTooltip(area);
    const std::size_t open = tip.rfind(" (");
    ASSERT_NE(open, std::string::npos) << tip;
    ASSERT_EQ(tip.back(), ')') << tip;
    // The 3 counts the " (" and the ")". For "save... (Ctrl+S)", 16 characters with open at 7,
    // this takes 6 characters from 9: "Ctrl+S".
    const KeyStroke key = ParseKeyName(tip.substr(open + 2, tip.size() - open - 3));
    // Without this, a key and an area that both give kNone would pass as equal.
    EXPECT_NE(CommandForArea(area), Command::kNone) << tip;
    EXPECT_EQ(CommandForKey(key), CommandForArea(area)) << tip;
  }
  EXPECT_EQ(ControlTooltip(HitArea::Elsewhere), nullptr);
  EXPECT_EQ(CommandForArea(HitArea::Elsewhere), Command::kNone);
  EXPECT_STREQ(ControlTooltip(HitArea::NextButton), "Next! (N)");
  EXPECT_STREQ(ControlTooltip(HitArea::SaveButton), "save... (Ctrl+S)");
}

// The tooltip boxes the backends hand the system must be the areas' pixels, no more, no less.
TEST(KeyBindingsTest, EachControlsBoxIsExactlyItsHitArea) {
  for (HitArea area : kControlAreas) {
    const HitBox box = HitAreaBox(area);
    // Goes one pixel beyond the box on every side, since right and bottom are already outside it:
    // for SaveButton, x 306..392 and y 231..255.
    for (int y = box.top - 1; y <= box.bottom; ++y) {
      for (int x = box.left - 1; x <= box.right; ++x) {
        const bool inside = box.left <= x && x < box.right && box.top <= y && y < box.bottom;
        ASSERT_EQ(FindHitArea(x, y) == area, inside)
            << "area " << static_cast<int>(area) << " at (" << x << ", " << y << ")";
      }
    }
  }
  const HitBox save = HitAreaBox(HitArea::SaveButton);
  EXPECT_EQ((std::vector<int>{save.left, save.top, save.right, save.bottom}),
            (std::vector<int>{307, 232, 392, 255}));
}

}  // namespace
