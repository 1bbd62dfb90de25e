/*
 * Drives the global history through remember, back and forward calls, checking that a successful
 * step writes the neighbouring state through the pointer and a refused one returns false and
 * leaves the caller's value alone.
 */
#include "synth/sound_history.h"

#include <gtest/gtest.h>

namespace {

class SoundHistoryTest : public ::testing::Test {
 protected:
  // The history is a global that outlives each test, so without this reset one test would step
  // through states remembered by another.
  void SetUp() override { sound_history = SoundHistory(); }
};

TEST_F(SoundHistoryTest, NothingToStepToBeforeTheFirstSound) {
  std::uint32_t state = 77;
  EXPECT_FALSE(StepBackInHistory(&state));
  EXPECT_FALSE(StepForwardInHistory(&state));
  EXPECT_EQ(state, 77u);
}

TEST_F(SoundHistoryTest, StepsStopAtBothEndsAndANewSoundGoesAtTheEnd) {
  for (std::uint32_t s : {10u, 20u, 30u}) RememberSound(s);
  std::uint32_t state = 0;
  EXPECT_FALSE(StepForwardInHistory(&state));
  ASSERT_TRUE(StepBackInHistory(&state));
  EXPECT_EQ(state, 20u);
  ASSERT_TRUE(StepBackInHistory(&state));
  EXPECT_EQ(state, 10u);
  EXPECT_FALSE(StepBackInHistory(&state));
  EXPECT_EQ(state, 10u);

  // Made while standing on the oldest: added after the newest, nothing dropped.
  RememberSound(40);
  EXPECT_FALSE(StepForwardInHistory(&state));
  for (std::uint32_t expected : {30u, 20u, 10u}) {
    ASSERT_TRUE(StepBackInHistory(&state));
    EXPECT_EQ(state, expected);
  }
  for (std::uint32_t expected : {20u, 30u, 40u}) {
    ASSERT_TRUE(StepForwardInHistory(&state));
    EXPECT_EQ(state, expected);
  }
}

TEST_F(SoundHistoryTest, TheSoundAfterTheLastRememberedPushesOutTheOldest) {
  // One more than fits: state 1 is dropped, leaving 2 to kHistoryLength + 1.
  for (std::uint32_t s = 1; s <= kHistoryLength + 1; ++s) RememberSound(s);
  EXPECT_EQ(sound_history.count, kHistoryLength);
  std::uint32_t state = 0;
  int steps = 0;
  while (StepBackInHistory(&state)) ++steps;
  // Stepping starts on the newest entry, so kHistoryLength entries take one step fewer; the count
  // then carries on through the walk forward.
  EXPECT_EQ(steps, kHistoryLength - 1);
  EXPECT_EQ(state, 2u);  // the first is gone
  while (StepForwardInHistory(&state)) ++steps;
  EXPECT_EQ(state, static_cast<std::uint32_t>(kHistoryLength + 1));
  EXPECT_EQ(steps, 2 * (kHistoryLength - 1));
}

}  // namespace
