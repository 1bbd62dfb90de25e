// The keyboard and the history through the window procedure, as the backends deliver them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "playback/play_state.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "tests/unit/fresh_start.h"

namespace {

using Calls = std::vector<std::string>;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramAndFake(); }

  void StartUp() {
    QueueQuit(fake.now, 0);
    ASSERT_EQ(PlinkboxMain(), 0);
    fake.calls.clear();
    fake.frames.clear();
  }

  void Next() { Click(350, 60); }
  void Back() { PressKey(kKeyBackspace); }
  void Forward() { PressKey('y', true); }
};

TEST_F(KeyboardTest, KeysTakeTheClicksPaths) {
  StartUp();
  struct Case {
    KeyStroke key;
    bool handled;
    Calls calls;
  };
  const Calls next = {"SleepMilliseconds", "PresentFrame", "SetTooltipText",
                      "SetAccessiblePartText", "Announce"};
  const Case cases[] = {
      {{'n'}, true, next},
      {{kKeySpace}, true, {}},  // Play: no door call
      {{'p'}, true, {}},
      {{'s', true}, true, {"ShowSaveDialog"}},  // the fake cancels
      {{'z', true}, true, next},                // back from the second sound to the first
      {{'z', true, true}, true, next},          // and forward again
      {{kKeyBackspace}, true, next},
      {{kKeyBackspace, false, true}, true, next},
      {{'y', true}, true, {}},  // already at the newest: nothing at all
      {{'x'}, false, {}},
      {{kKeyOther, true}, false, {}},
      {{'n', false, false, true}, false, {}},  // a held key's repeats
      {{kKeyEscape, false, false, true}, false, {}},
  };
  Next();
  for (const Case& c : cases) {
    fake.calls.clear();
    StopPlayback();
    EXPECT_EQ(PressKey(c.key.key, c.key.ctrl, c.key.shift, c.key.repeat), c.handled)
        << "key " << c.key.key;
    EXPECT_EQ(fake.calls, c.calls) << "key " << c.key.key;
    if (c.key.key == kKeySpace || c.key.key == 'p') {
      EXPECT_TRUE(CurrentPlayState().playing);
    }
  }
  for (KeyStroke close : {KeyStroke{kKeyEscape}, KeyStroke{'w', true}, KeyStroke{'q', true}}) {
    fake.calls.clear();
    EXPECT_TRUE(PressKey(close.key, close.ctrl));
    EXPECT_EQ(fake.calls, (Calls{"CloseMainWindow", "PostQuit"})) << "key " << close.key;
    int code = -1;
    EXPECT_EQ(PumpMessage(&code), PumpResult::kQuit);
  }
}

// Held down for a second, N repeats about 30 times; one sound and one pause come of it, and a
// Play pressed at the release is heard at once, not after a queue of pauses.
TEST_F(KeyboardTest, AHeldNextMakesOneSound) {
  fake.now = 1000;
  QueueKey(1010, 'n');
  for (std::uint32_t at = 1510; at < 2500; at += 33) QueueKey(at, 'n', false, false, true);
  QueueKey(2500, kKeySpace);
  QueueQuit(2500, 0);
  EXPECT_EQ(PlinkboxMain(), 0);
  EXPECT_EQ(CountCalls("SleepMilliseconds"), 1);
  EXPECT_EQ(fake.now, 2500u);
  EXPECT_TRUE(CurrentPlayState().playing);
}

TEST_F(KeyboardTest, SteppingBackShowsEachSoundAsNextMadeIt) {
  StartUp();
  std::vector<SampleBuffer> sounds;
  std::vector<Surface> frames;
  for (int k = 0; k < 5; ++k) {
    Next();
    sounds.push_back(sample_buffer);
    frames.push_back(fake.frames.back().pixels);
  }
  for (int j = 1; j < 5; ++j) {
    StartPlayback();
    FillBlock(0);
    fake.calls.clear();
    const std::uint32_t before = fake.now;
    Back();
    EXPECT_FALSE(CurrentPlayState().playing) << "step " << j;
    EXPECT_EQ(fake.calls, (Calls{"SleepMilliseconds", "PresentFrame", "SetTooltipText",
                                 "SetAccessiblePartText", "Announce"}))
        << "step " << j;
    EXPECT_EQ(fake.frames.back().at, before + kNextPause) << "step " << j;
    EXPECT_TRUE(sample_buffer == sounds[4 - j]) << "step " << j;
    EXPECT_EQ(fake.frames.back().pixels.pixels, frames[4 - j].pixels) << "step " << j;
  }
  fake.calls.clear();
  Back();  // at the oldest
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(sample_buffer == sounds[0]);
  for (int j = 1; j < 5; ++j) {
    Forward();
    EXPECT_TRUE(sample_buffer == sounds[j]) << "forward " << j;
  }
}

TEST_F(KeyboardTest, NextAfterSteppingMakesTheSoundItWouldHaveMade) {
  fake.now = 4321;
  StartUp();
  for (int k = 0; k < 3; ++k) Next();
  Next();
  const SampleBuffer unstepped = sample_buffer;
  const RandomSource after = random_source;

  ResetProgramAndFake();
  fake.now = 4321;
  StartUp();
  for (int k = 0; k < 3; ++k) Next();
  Back();
  Back();
  Back();
  Forward();
  Next();
  EXPECT_TRUE(sample_buffer == unstepped);
  EXPECT_EQ(random_source.state, after.state);
  // The new sound went at the end, after the third: one back is the third, not the second.
  Back();
  Back();
  Back();
  const SampleBuffer first = sample_buffer;
  fake.calls.clear();
  Back();
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(sample_buffer == first);
}

TEST_F(KeyboardTest, TheStartUpSilenceIsNotInTheHistory) {
  StartUp();
  Back();
  Forward();
  EXPECT_TRUE(fake.calls.empty());
  Next();
  fake.calls.clear();
  Back();
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_NE(sample_buffer[100], 0.0);
}

}  // namespace
