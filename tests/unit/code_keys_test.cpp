// A sound's code in the window: the screen's tooltip names it, Ctrl+C copies it, Ctrl+V makes
// the sound of a pasted one, and a window opened on a code shows that sound.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "playback/play_state.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_code.h"
#include "synth/sound_generator.h"
#include "synth/sound_history.h"
#include "tests/unit/fresh_start.h"

namespace {

using Calls = std::vector<std::string>;

constexpr std::uint32_t kStartTick = 0x6D2B79F5u;  // the clock at start-up, and so the seed

SampleBuffer SoundOf(std::uint32_t state) {
  const RandomSource kept = random_source;
  random_source.state = state;
  GenerateSound();
  const SampleBuffer sound = sample_buffer;
  random_source = kept;
  return sound;
}

class CodeKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramAndFake(); }

  void StartUp(std::optional<std::uint32_t> first_sound = std::nullopt) {
    fake.now = kStartTick;
    QueueQuit(fake.now, 0);
    ASSERT_EQ(PlinkboxMain(first_sound), 0);
    fake.calls.clear();
    fake.frames.clear();
  }

  // The screen's tooltip: the one after the controls', over the screen.
  const std::string& ScreenTip() const { return fake.tooltip_texts.back(); }

  void Copy() { EXPECT_TRUE(PressKey('c', true)); }
  void Paste() { EXPECT_TRUE(PressKey('v', true)); }
};

TEST_F(CodeKeysTest, TheScreensTooltipNamesTheSoundShown) {
  StartUp();
  ASSERT_EQ(fake.window_settings.tooltip_count, 5);
  const WindowTooltip& screen = fake.window_settings.tooltips[4];
  EXPECT_EQ((std::vector<int>{screen.left, screen.top, screen.right, screen.bottom}),
            (std::vector<int>{30, 25, 291, 226}));
  EXPECT_EQ(ScreenTip(),
            "No sound yet (Ctrl+V makes the sound of a copied code; F1 lists the keys)");

  std::vector<std::string> codes;
  for (int k = 0; k < 3; ++k) {
    PressKey('n');
    std::uint32_t state = 0;
    ASSERT_TRUE(ShownSound(&state));
    codes.push_back(SoundCode(state));
    EXPECT_EQ(ScreenTip(), "Sound " + codes.back() +
                               " (Ctrl+C copies its code, Ctrl+V makes the sound of a "
                               "copied one; F1 lists the keys)");
  }
  PressKey(kKeyBackspace);
  EXPECT_NE(ScreenTip().find(codes[1]), std::string::npos) << ScreenTip();
  PressKey('y', true);
  EXPECT_NE(ScreenTip().find(codes[2]), std::string::npos) << ScreenTip();
}

// The first sound after start-up is made from the seed itself: its code names the tick count.
TEST_F(CodeKeysTest, CtrlCCopiesTheCodeOfTheStateTheSoundWasMadeFrom) {
  StartUp();
  Copy();
  EXPECT_EQ(CountCalls("CopyTextToClipboard"), 0) << "there is no sound to name yet";
  PressKey('n');
  Copy();
  EXPECT_EQ(fake.clipboard, SoundCode(kStartTick));
  EXPECT_EQ(SoundCodeState(fake.clipboard), kStartTick);
  EXPECT_TRUE(SoundOf(kStartTick) == sample_buffer);

  PressKey('n');
  PressKey('z', true);
  Copy();
  EXPECT_EQ(fake.clipboard, SoundCode(kStartTick)) << "the sound shown, not the newest";
}

TEST_F(CodeKeysTest, CtrlVMakesThePastedSoundAsNextDoesAndItIsTheNewest) {
  StartUp();
  PressKey('n');
  const SampleBuffer first = sample_buffer;
  const std::uint32_t pasted = 0xDEADBEEFu;
  fake.clipboard = " " + SoundCode(pasted) + "\n";  // as copied from a line of text
  StartPlayback();
  fake.calls.clear();
  const std::uint32_t before = fake.now;
  Paste();
  EXPECT_EQ(fake.calls, (Calls{"RequestClipboardText", "SleepMilliseconds", "PresentFrame",
                               "SetTooltipText", "SetAccessiblePartText", "Announce"}));
  EXPECT_FALSE(CurrentPlayState().playing);
  EXPECT_EQ(fake.frames.back().at, before + kNextPause);
  EXPECT_TRUE(sample_buffer == SoundOf(pasted));
  EXPECT_NE(ScreenTip().find(SoundCode(pasted)), std::string::npos);
  std::uint32_t shown = 0;
  ASSERT_TRUE(ShownSound(&shown));
  EXPECT_EQ(shown, pasted);
  EXPECT_EQ(sound_history.count, 2);
  PressKey('y', true);
  EXPECT_TRUE(sample_buffer == SoundOf(pasted)) << "the pasted sound is the newest";
  PressKey(kKeyBackspace);
  EXPECT_TRUE(sample_buffer == first);
}

// The random source goes on as if nothing had been pasted: the next Next! makes the sound it
// would have made.
TEST_F(CodeKeysTest, APasteLeavesTheRandomSequenceAsItWas) {
  StartUp();
  PressKey('n');
  PressKey('n');
  const SampleBuffer unpasted = sample_buffer;

  ResetProgramAndFake();
  StartUp();
  PressKey('n');
  fake.clipboard = SoundCode(12345);
  Paste();
  PressKey('n');
  EXPECT_TRUE(sample_buffer == unpasted);
}

TEST_F(CodeKeysTest, AnythingElsePastedDoesNothing) {
  StartUp();
  PressKey('n');
  const SampleBuffer sound = sample_buffer;
  std::string mistyped = SoundCode(0xDEADBEEFu);
  mistyped[3] = mistyped[3] == 'x' ? 'y' : 'x';
  for (const std::string& text :
       {std::string(), std::string("hello"), mistyped, SoundCode(1) + SoundCode(2),
        std::string("\xff\xfe\x00\xd8", 4), std::string("\0", 1) + SoundCode(1)}) {
    fake.clipboard = text;
    StartPlayback();
    fake.calls.clear();
    Paste();
    EXPECT_EQ(fake.calls, (Calls{"RequestClipboardText", "Announce"})) << text;
    EXPECT_TRUE(CurrentPlayState().playing) << text;
    EXPECT_TRUE(sample_buffer == sound) << text;
    EXPECT_EQ(sound_history.count, 1) << text;
  }
  EXPECT_TRUE(fake.error_boxes.empty());
}

// The same clipboard gives the same answer on every system: the text ends at its first NUL, as
// Windows' text formats end there.
TEST_F(CodeKeysTest, APastedCodeEndsAtItsFirstNul) {
  StartUp();
  PressKey('n');
  const std::uint32_t pasted = 0xDEADBEEFu;
  fake.clipboard = SoundCode(pasted) + std::string("\0junk", 5);
  Paste();
  std::uint32_t shown = 0;
  ASSERT_TRUE(ShownSound(&shown));
  EXPECT_EQ(shown, pasted);
}

// A clipboard owner that answers late, or never, holds nothing up: the paste is made when the
// answer comes, unless the user did something since, which wins over the late answer.
TEST_F(CodeKeysTest, ALatePasteIsMadeWhenItComesUnlessSomethingCameSince) {
  StartUp();
  PressKey('n');
  fake.clipboard_answers_later = true;
  const std::string code = SoundCode(0xDEADBEEFu);
  std::uint32_t shown = 0;

  Paste();
  ASSERT_EQ(fake.clipboard_requests.size(), 1u);
  EXPECT_EQ(sound_history.count, 1) << "nothing happens before the answer";
  AnswerClipboard(fake.clipboard_requests[0], code);
  ASSERT_TRUE(ShownSound(&shown));
  EXPECT_EQ(shown, 0xDEADBEEFu);
  EXPECT_EQ(sound_history.count, 2);
  AnswerClipboard(fake.clipboard_requests[0], SoundCode(7));
  EXPECT_EQ(sound_history.count, 2) << "an answer is taken once";

  struct Overtaking {
    const char* what;
    void (*act)();
    int sounds_made;  // by the act itself
  };
  const Overtaking cases[] = {
      {"N", [] { PressKey('n'); }, 1},
      {"Play", [] { PressKey(kKeySpace); }, 0},
      {"a click on Next!", [] { Click(350, 60); }, 1},
      {"a click that moves the window", [] { Click(5, 295); }, 0},
      {"Ctrl+Z", [] { PressKey('z', true); }, 0},
  };
  for (const Overtaking& overtaking : cases) {
    fake.clipboard_requests.clear();
    Paste();
    const int before = sound_history.count;
    overtaking.act();
    ASSERT_TRUE(ShownSound(&shown));
    const std::uint32_t after_act = shown;
    AnswerClipboard(fake.clipboard_requests.at(0), code);
    ASSERT_TRUE(ShownSound(&shown));
    EXPECT_EQ(shown, after_act) << overtaking.what << " lost to a late answer";
    EXPECT_EQ(sound_history.count, before + overtaking.sounds_made) << overtaking.what;
  }

  // Of two pastes, the second's answer is taken, whichever comes first.
  fake.clipboard_requests.clear();
  Paste();
  Paste();
  ASSERT_EQ(fake.clipboard_requests.size(), 2u);
  AnswerClipboard(fake.clipboard_requests[1], SoundCode(11));
  AnswerClipboard(fake.clipboard_requests[0], SoundCode(22));
  ASSERT_TRUE(ShownSound(&shown));
  EXPECT_EQ(shown, 11u);
  fake.clipboard_requests.clear();
  Paste();
  Paste();
  AnswerClipboard(fake.clipboard_requests[0], SoundCode(33));
  ASSERT_TRUE(ShownSound(&shown));
  EXPECT_EQ(shown, 11u) << "the first paste's answer was taken";
  AnswerClipboard(fake.clipboard_requests[1], SoundCode(44));
  ASSERT_TRUE(ShownSound(&shown));
  EXPECT_EQ(shown, 44u);
}

TEST_F(CodeKeysTest, AWindowOpenedOnACodeShowsThatSoundAsTheNewest) {
  const std::uint32_t state = 0x00C0FFEEu;
  StartUp(state);
  EXPECT_TRUE(sample_buffer == SoundOf(state));
  EXPECT_NE(ScreenTip().find(SoundCode(state)), std::string::npos);
  EXPECT_EQ(sound_history.count, 1);
  Copy();
  EXPECT_EQ(fake.clipboard, SoundCode(state));
  // The source is seeded as ever: Next! makes the sound the tick count seeds.
  PressKey('n');
  EXPECT_TRUE(sample_buffer == SoundOf(kStartTick));
  PressKey(kKeyBackspace);
  EXPECT_TRUE(sample_buffer == SoundOf(state));
}

}  // namespace
