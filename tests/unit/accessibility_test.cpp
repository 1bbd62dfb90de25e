// What a screen reader and the keyboard find: the parts and their names as the sound changes,
// the announcements, the focus that Tab moves and Enter presses, its ring, and the still trace
// of a desktop that asks for less motion.
#include "app/accessibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/key_bindings.h"
#include "app/main_window.h"
#include "display/waveform_display.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sound_code.h"
#include "synth/sound_history.h"
#include "tests/unit/fresh_start.h"

namespace {

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramAndFake(); }
  void TearDown() override { ResetProgramAndFake(); }

  void StartUp(int scale = kUnitScale) {
    fake.scale = scale;
    fake.now = 1000;
    QueueQuit(fake.now, 0);
    ASSERT_EQ(PlinkboxMain(), 0);
    fake.calls.clear();
    fake.frames.clear();
  }

  static std::string ShownCode() {
    std::uint32_t state = 0;
    return ShownSound(&state) ? SoundCode(state) : "";
  }

  static const std::string& ScreenName() { return fake.part_texts.at(kScreenPart).first; }
  static const std::string& ScreenDetails() { return fake.part_texts.at(kScreenPart).second; }
  static const std::string& Said() { return fake.announcements.back(); }

  static void Tab(bool backward = false) { EXPECT_TRUE(PressKey(kKeyTab, false, backward)); }
};

// How many pixels of `frame` have the ring's colour, which neither the fake skin (blue 200 or
// more) nor the trace (red 10 at most) ever has.
int RingPixels(const Surface& frame) {
  return static_cast<int>(std::count(frame.pixels.begin(), frame.pixels.end(), kFocusRingColor));
}

TEST_F(AccessibilityTest, TheFourControlsAndTheScreenWithTheirNamesKeysAndBoxes) {
  StartUp();
  ASSERT_EQ(fake.parts.size(), 5u);
  struct Expected {
    AccessibleRole role;
    HitArea area;
    const char* name;
    const char* key;
  };
  const Expected expected[] = {
      {AccessibleRole::kPushButton, HitArea::NextButton, "Next!", "N"},
      {AccessibleRole::kPushButton, HitArea::PlayButton, "Play", "Space"},
      {AccessibleRole::kPushButton, HitArea::SaveButton, "save...", "Ctrl+S"},
      {AccessibleRole::kPushButton, HitArea::CloseBox, "Close", "Esc"},
  };
  for (int i = 0; i < 4; ++i) {
    const AccessiblePart& part = fake.parts[static_cast<std::size_t>(i)];
    const HitBox box = HitAreaBox(expected[i].area);
    EXPECT_EQ(part.role, expected[i].role) << i;
    EXPECT_STREQ(part.name, expected[i].name) << i;
    EXPECT_STREQ(part.description, expected[i].key) << i;
    EXPECT_STREQ(part.shortcut, expected[i].key) << i;
    EXPECT_EQ((std::vector<int>{part.left, part.top, part.right, part.bottom}),
              (std::vector<int>{box.left, box.top, box.right, box.bottom}))
        << i;
    // The key named does what a click there does.
    EXPECT_EQ(CommandForArea(expected[i].area), CommandForArea(PartArea(i))) << i;
  }
  const AccessiblePart& screen = fake.parts[kScreenPart];
  EXPECT_EQ(screen.role, AccessibleRole::kImage);
  EXPECT_EQ((std::vector<int>{screen.left, screen.top, screen.right, screen.bottom}),
            (std::vector<int>{30, 25, 291, 226}));
  EXPECT_EQ(ScreenName(), "No sound yet");
  EXPECT_EQ(ScreenDetails(), "");
}

TEST_F(AccessibilityTest, TheScreensNameFollowsEverySoundAndEachChangeIsSaid) {
  StartUp();
  std::vector<std::string> codes;
  for (int k = 1; k <= 3; ++k) {
    PressKey('n');
    codes.push_back(ShownCode());
    EXPECT_EQ(ScreenName(), "Sound " + codes.back());
    EXPECT_EQ(ScreenDetails(), std::to_string(k) + " of " + std::to_string(k));
    EXPECT_EQ(Said(),
              "Sound " + std::to_string(k) + " of " + std::to_string(k) + ", " + codes.back());
  }
  PressKey(kKeyBackspace);
  EXPECT_EQ(ScreenName(), "Sound " + codes[1]);
  EXPECT_EQ(ScreenDetails(), "2 of 3");
  EXPECT_EQ(Said(), "Sound 2 of 3, " + codes[1]);
  PressKey('y', true);
  EXPECT_EQ(Said(), "Sound 3 of 3, " + codes[2]);
  // At the newest a step forward shows nothing new, and says nothing.
  const std::size_t said = fake.announcements.size();
  PressKey('y', true);
  EXPECT_EQ(fake.announcements.size(), said);

  PressKey('c', true);
  EXPECT_EQ(fake.clipboard, codes[2]);
  EXPECT_EQ(Said(), "Code " + codes[2] + " copied");

  fake.clipboard = SoundCode(0xDEADBEEFu);
  PressKey('v', true);
  EXPECT_EQ(ScreenName(), "Sound " + SoundCode(0xDEADBEEFu));
  EXPECT_EQ(Said(), "Code pasted, sound 4 of 4, " + SoundCode(0xDEADBEEFu));
  fake.clipboard = "not a code";
  PressKey('v', true);
  EXPECT_EQ(Said(), "The clipboard holds no sound code");
  EXPECT_EQ(ScreenName(), "Sound " + SoundCode(0xDEADBEEFu));
}

TEST_F(AccessibilityTest, ASaveSaysTheFilesNameOrThatItFailedAndACancelSaysNothing) {
  StartUp();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("plinkbox-a11y-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  fake.save_answers.push_back(folder / "bell.wav");
  PressKey('s', true);
  EXPECT_EQ(Said(), "Saved as bell.wav");
  fake.save_answers.push_back(std::nullopt);
  const std::size_t said = fake.announcements.size();
  PressKey('s', true);
  EXPECT_EQ(fake.announcements.size(), said);
  fake.open_fails_in = folder;
  fake.save_answers.push_back(folder / "bell.wav");
  PressKey('s', true);
  EXPECT_EQ(fake.error_boxes.size(), 1u);
  EXPECT_EQ(Said(), "The sound was not saved");
  std::filesystem::remove_all(folder);
}

TEST_F(AccessibilityTest, TabGoesRoundTheControlsAndEnterPressesTheFocusedOne) {
  StartUp();
  EXPECT_FALSE(PressKey(kKeyEnter));  // nothing focused yet: Enter is the system's
  // From none, Tab goes to the first and Shift+Tab to the last.
  const int forward[] = {0, 1, 2, 3, 0};
  for (const int part : forward) {
    Tab();
    EXPECT_EQ(fake.accessible_focus, part);
  }
  const int backward[] = {3, 2, 1, 0, 3};
  for (const int part : backward) {
    Tab(true);
    EXPECT_EQ(fake.accessible_focus, part);
  }
  ResetProgramAndFake();
  StartUp();
  Tab(true);
  EXPECT_EQ(fake.accessible_focus, 3);

  Tab();  // Next!
  EXPECT_TRUE(PressKey(kKeyEnter));
  EXPECT_EQ(sound_history.count, 1);
  Tab();  // Play
  fake.calls.clear();
  EXPECT_TRUE(PressKey(kKeyEnter));
  EXPECT_TRUE(fake.calls.empty());
  Tab();  // save...
  EXPECT_TRUE(PressKey(kKeyEnter));
  EXPECT_EQ(CountCalls("ShowSaveDialog"), 1);
  // Space keeps its own meaning: Play, wherever the focus is.
  fake.calls.clear();
  EXPECT_TRUE(PressKey(kKeySpace));
  EXPECT_EQ(CountCalls("ShowSaveDialog"), 0);
  Tab();  // Close
  EXPECT_TRUE(PressKey(kKeyEnter));
  EXPECT_EQ(CountCalls("CloseMainWindow"), 1);
}

TEST_F(AccessibilityTest, AReadersPressDoesWhatAClickDoesAndLeavesTheFocus) {
  StartUp();
  WindowMessage press = {WindowMessageKind::kPartPressed};
  press.part = 0;  // Next!
  EXPECT_TRUE(fake.procedure(press));
  EXPECT_EQ(sound_history.count, 1);
  EXPECT_EQ(Said(), "Sound 1 of 1, " + ShownCode());
  EXPECT_EQ(fake.accessible_focus, -1);
  press.part = 2;  // save...
  EXPECT_TRUE(fake.procedure(press));
  EXPECT_EQ(CountCalls("ShowSaveDialog"), 1);
  press.part = kScreenPart;  // an image has no press
  fake.calls.clear();
  EXPECT_TRUE(fake.procedure(press));
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(AccessibilityTest, NoRingUntilTheKeyboardMovesTheFocusAndAClickPutsItAway) {
  StartUp();
  Click(350, 60);  // Next!: focused by the click, but not shown
  PressKey('n');   // keys other than Tab show nothing either
  PressKey(kKeySpace);
  for (int i = 0; i < 5; ++i) RenderFrame();
  ASSERT_FALSE(fake.frames.empty());
  for (const PresentedFrame& frame : fake.frames) EXPECT_EQ(RingPixels(frame.pixels), 0);

  Tab();  // Play, with its ring
  ASSERT_GT(RingPixels(fake.frames.back().pixels), 0);
  RenderFrame();
  EXPECT_GT(RingPixels(fake.frames.back().pixels), 0);  // and on every frame after
  Click(350, 240);                                      // save... (the fake cancels): the ring goes
  EXPECT_EQ(RingPixels(fake.frames.back().pixels), 0);
  EXPECT_EQ(fake.accessible_focus, 2);
  Tab();  // from the clicked control on: Close
  EXPECT_EQ(fake.accessible_focus, 3);
}

// The ring is kFocusRingWidth window pixels inside each control's box, at every scale, and a
// move of the focus changes those pixels alone: the trace and the random source stay.
TEST_F(AccessibilityTest, TheRingFramesTheFocusedControlAtEveryScaleAndTouchesNothingElse) {
  for (const int scale : {kUnitScale, 144, 2 * kUnitScale}) {
    ResetProgramAndFake();
    StartUp(scale);
    PressKey('n');
    RenderFrame();
    Surface before = fake.frames.back().pixels;
    for (int part = 0; part < kFocusCount; ++part) {
      const std::uint32_t random_state = random_source.state;
      fake.frames.clear();
      Tab();
      ASSERT_EQ(fake.frames.size(), 1u) << scale;
      EXPECT_EQ(random_source.state, random_state) << scale;
      const PresentedFrame& after = fake.frames.back();
      const HitBox hit = HitAreaBox(PartArea(part));
      const FrameBox ring =
          FocusRingBox({hit.left, hit.top, hit.right - hit.left, hit.bottom - hit.top});
      const int thick = std::max(1, ScaledLength(kFocusRingWidth, scale));
      EXPECT_EQ(ring.x, ScaledLength(hit.left + kFocusRingInset, scale));
      EXPECT_EQ(ring.x + ring.width, ScaledLength(hit.right - kFocusRingInset, scale));
      const int width = after.pixels.width;
      for (int y = 0; y < after.pixels.height; ++y) {
        for (int x = 0; x < width; ++x) {
          const bool in_box =
              x >= ring.x && x < ring.x + ring.width && y >= ring.y && y < ring.y + ring.height;
          const bool on_ring = in_box && (x < ring.x + thick || x >= ring.x + ring.width - thick ||
                                          y < ring.y + thick || y >= ring.y + ring.height - thick);
          const Color now = after.pixels.pixels[static_cast<std::size_t>(y) * width + x];
          if (on_ring) {
            ASSERT_EQ(now, kFocusRingColor) << scale << " at " << x << "," << y;
          } else {
            // Everything else is the frame before, where the old ring now shows the skin.
            const Color old = before.pixels[static_cast<std::size_t>(y) * width + x];
            if (old != kFocusRingColor) {
              ASSERT_EQ(now, old) << scale << " at " << x << "," << y;
            } else {
              ASSERT_EQ(now,
                        display.skin.pixels[static_cast<std::size_t>(y) * display.skin.width + x])
                  << scale << " at " << x << "," << y;
            }
          }
        }
      }
      // Only the two rings' places travel to the window.
      const FrameBox& sent = after.changed;
      EXPECT_LE(sent.x, ring.x) << scale;
      EXPECT_GE(sent.x + sent.width, ring.x + ring.width) << scale;
      EXPECT_GE(sent.x, ScaledLength(kBaselineRight, scale) + display.pen) << scale;
      before = after.pixels;
    }
  }
}

TEST_F(AccessibilityTest, AStillTraceIsDrawnOnlyWhenSomethingChangesAndTheLoopSleeps) {
  fake.motion_reduced = true;
  StartUp();
  // Ten idle seconds, then a Next!, then ten more: the only frame is the new sound's.
  QueueKey(fake.now + 10000, 'n');
  QueueQuit(fake.now + 20000, 0);
  EXPECT_EQ(RunMainLoop(), 0);
  EXPECT_EQ(fake.frames.size(), 1u);
  EXPECT_EQ(sound_history.count, 1);
  // One wait before the key and one before the quit: the idle loop wakes for messages alone.
  EXPECT_EQ(CountCalls("WaitForMessage"), 2);

  // The desktop allows motion again: idle frames come back at their pace.
  fake.calls.clear();
  fake.frames.clear();
  fake.motion_reduced = false;
  QueueMessage(fake.now, WindowMessageKind::kMotionChanged);
  QueueQuit(fake.now + 1000, 0);
  EXPECT_EQ(RunMainLoop(), 0);
  EXPECT_GE(fake.frames.size(), 18u);
  EXPECT_LE(fake.frames.size(), 20u);

  // And asks for less again, while running.
  fake.frames.clear();
  fake.motion_reduced = true;
  QueueMessage(fake.now, WindowMessageKind::kMotionChanged);
  QueueQuit(fake.now + 5000, 0);
  EXPECT_EQ(RunMainLoop(), 0);
  EXPECT_EQ(fake.frames.size(), 0u);
}

TEST_F(AccessibilityTest, F1ShowsEveryKeyInABox) {
  StartUp();
  EXPECT_TRUE(PressKey(kKeyF1));
  ASSERT_EQ(fake.information_boxes.size(), 1u);
  EXPECT_EQ(fake.information_boxes[0].first, "Plinkbox keys");
  const std::string& text = fake.information_boxes[0].second;
  int count = 0;
  const char* const* lines = KeysHelpLines(&count);
  ASSERT_GT(count, 0);
  std::string joined;
  for (int i = 0; i < count; ++i) joined += (i > 0 ? "\n" : "") + std::string(lines[i]);
  EXPECT_EQ(text, joined);
  // Every key the controls name, and the keys that move and press the focus, are listed.
  for (const char* key :
       {"N:", "Space", "Ctrl+S", "Esc", "Tab", "Enter", "F1", "Ctrl+C", "Ctrl+V", "Backspace"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
}

}  // namespace
