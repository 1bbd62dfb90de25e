#include "playback/play_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_generator.h"
#include "tests/unit/fresh_start.h"

namespace {

int LeftAt(int block, int frame) {
  const std::uint8_t* at = &output_ring[static_cast<std::size_t>(block) * kBlockBytes + frame * 4];
  return static_cast<std::int16_t>(at[0] | at[1] << 8);
}

int RightAt(int block, int frame) {
  const std::uint8_t* at = &output_ring[static_cast<std::size_t>(block) * kBlockBytes + frame * 4];
  return static_cast<std::int16_t>(at[2] | at[3] << 8);
}

bool BlockIsSilent(int block) {
  for (int i = 0; i < kBlockBytes; ++i) {
    if (output_ring[static_cast<std::size_t>(block) * kBlockBytes + i] != 0) return false;
  }
  return true;
}

// Sample i is k/32768 with k running -2000..2000, so every frame of a block has its own value,
// and k/32768 * 32766 = k - k/16384 is exact: truncation toward zero gives k - 1 above zero and
// k + 1 below it (flooring would give k below zero).
int MarkOf(int i) { return i % 4001 - 2000; }
int PlayedMark(int k) { return k > 0 ? k - 1 : k < 0 ? k + 1 : 0; }
void FillWithMarks() {
  for (int i = 0; i < kSampleCount; ++i) sample_buffer[i] = MarkOf(i) / 32768.0;
}

// Spins until `done()` holds; false after ten seconds, so a lost Start fails instead of hanging.
template <typename Predicate>
bool EventuallyTrue(Predicate done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

class PlayStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramAndFake(); }
};

TEST_F(PlayStateTest, OnePassThroughTheSoundIn23FillsThenSilence) {
  FillWithMarks();
  StartPlayback();
  for (int fill = 0; fill < 22; ++fill) {
    const int block = fill % kBlockCount;
    FillBlock(block);
    for (int j = 0; j < kBlockFrames; ++j) {
      const int expected = PlayedMark(MarkOf(fill * kBlockFrames + j));
      ASSERT_EQ(LeftAt(block, j), expected) << "fill " << fill << ", frame " << j;
      ASSERT_EQ(RightAt(block, j), expected) << "fill " << fill << ", frame " << j;
    }
    const PlayState state = CurrentPlayState();
    EXPECT_TRUE(state.playing) << "fill " << fill;
    EXPECT_EQ(state.play_cursor, (fill + 1) * kBlockFrames);
  }
  FillBlock(22 % kBlockCount);
  for (int j = 0; j < 100; ++j) {
    ASSERT_EQ(LeftAt(2, j), PlayedMark(MarkOf(44000 + j))) << "frame " << j;
  }
  for (int j = 100; j < kBlockFrames; ++j) {
    ASSERT_EQ(LeftAt(2, j), 0) << "frame " << j;
    ASSERT_EQ(RightAt(2, j), 0) << "frame " << j;
  }
  EXPECT_FALSE(CurrentPlayState().playing);
  EXPECT_EQ(CurrentPlayState().play_cursor, 0);

  FillBlock(3);
  EXPECT_TRUE(BlockIsSilent(3));
  EXPECT_EQ(CurrentPlayState().play_cursor, 0);
}

TEST_F(PlayStateTest, ScalesBy32766AndLimitsToIt) {
  struct Case {
    double sample;
    int value;
    std::uint8_t low, high;  // the left channel's bytes, little-endian
  };
  const Case cases[] = {
      {1.0, 32766, 0xFE, 0x7F},   {2.0, 32766, 0xFE, 0x7F},     {1e300, 32766, 0xFE, 0x7F},
      {-1.0, -32766, 0x02, 0x80}, {-2.0, -32766, 0x02, 0x80},   {-1e300, -32766, 0x02, 0x80},
      {0.0, 0, 0x00, 0x00},       {-0.0, 0, 0x00, 0x00},        {0.5, 16383, 0xFF, 0x3F},
      {-0.5, -16383, 0x01, 0xC0}, {1e-5, 0, 0x00, 0x00},        {-1e-5, 0, 0x00, 0x00},
      {0.42, 13761, 0xC1, 0x35},  {1.0 / 32766, 1, 0x01, 0x00}, {-2.5 / 32766, -2, 0xFE, 0xFF},
  };
  constexpr int kCases = sizeof cases / sizeof cases[0];
  for (int i = 0; i < kCases; ++i) sample_buffer[i] = cases[i].sample;
  StartPlayback();
  FillBlock(1);
  for (int i = 0; i < kCases; ++i) {
    const std::uint8_t* frame = &output_ring[kBlockBytes + i * 4];
    EXPECT_EQ(LeftAt(1, i), cases[i].value) << "sample " << cases[i].sample;
    EXPECT_EQ(frame[0], cases[i].low) << "sample " << cases[i].sample;
    EXPECT_EQ(frame[1], cases[i].high) << "sample " << cases[i].sample;
    EXPECT_EQ(frame[2], frame[0]) << "sample " << cases[i].sample;
    EXPECT_EQ(frame[3], frame[1]) << "sample " << cases[i].sample;
  }
}

TEST_F(PlayStateTest, EachBlockLandsAt8000TimesItsNumberAndNowhereElse) {
  FillWithMarks();
  for (int block = 0; block < kBlockCount; ++block) {
    output_ring.fill(0xA5);
    StartPlayback();
    FillBlock(block);
    for (int i = 0; i < kRingBytes; ++i) {
      if (i / kBlockBytes != block) {
        ASSERT_EQ(output_ring[i], 0xA5) << "block " << block << ", byte " << i;
      }
    }
    EXPECT_EQ(LeftAt(block, 0), PlayedMark(MarkOf(0)));
    EXPECT_EQ(LeftAt(block, 1999), PlayedMark(MarkOf(1999)));
  }
}

TEST_F(PlayStateTest, StartRestartsStopSilencesIdleStaysAtZero) {
  FillWithMarks();
  output_ring.fill(0xA5);
  FillBlock(0);  // never started: silence, and the cursor stays at 0
  EXPECT_TRUE(BlockIsSilent(0));
  EXPECT_EQ(CurrentPlayState().play_cursor, 0);
  EXPECT_FALSE(CurrentPlayState().playing);

  StartPlayback();
  FillBlock(1);
  FillBlock(2);
  EXPECT_EQ(CurrentPlayState().play_cursor, 4000);
  StartPlayback();  // while playing: the next fill starts again at sample 0
  EXPECT_EQ(CurrentPlayState().play_cursor, 0);
  FillBlock(3);
  EXPECT_EQ(LeftAt(3, 0), PlayedMark(MarkOf(0)));
  EXPECT_EQ(LeftAt(3, 1999), PlayedMark(MarkOf(1999)));
  EXPECT_EQ(CurrentPlayState().play_cursor, 2000);

  StopPlayback();
  EXPECT_FALSE(CurrentPlayState().playing);
  FillBlock(0);
  EXPECT_TRUE(BlockIsSilent(0));
  EXPECT_EQ(CurrentPlayState().play_cursor, 0);  // the fill after a stop rewinds
  FillBlock(1);
  EXPECT_TRUE(BlockIsSilent(1));
}

// A feeder thread fills without a pause while this thread starts, stops and rewrites the sound.
// A fill that began after StopPlayback returned, and during which no Start can have happened,
// must be silent and must not read the sample buffer: GenerateSound rewrites it at that very
// time, which ThreadSanitizer reports if a fill reads it. A Start must reach the next fills.
TEST_F(PlayStateTest, StopAndStartAgainstAConcurrentFeeder) {
  // Even phases: a Start is on its way or made; odd phases: stopped, sound being rewritten.
  std::atomic<int> phase{0};
  std::atomic<bool> done{false};
  std::atomic<int> fills{0};
  std::atomic<int> sounding_fills{0};
  std::atomic<int> checked_stopped_fills{0};
  std::atomic<int> loud_fills_while_stopped{0};

  std::thread feeder([&] {
    for (int block = 0; !done.load(); block = (block + 1) % kBlockCount) {
      const int before = phase.load();
      FillBlock(block);
      const int after = phase.load();
      // Only this thread reads the ring while it runs.
      const bool silent = BlockIsSilent(block);
      if (before % 2 == 1 && after == before) {
        ++checked_stopped_fills;
        if (!silent) ++loud_fills_while_stopped;
      }
      if (!silent) ++sounding_fills;
      ++fills;
    }
  });

  SeedRandom(7);
  GenerateSound();
  for (int round = 0; round < 40; ++round) {
    phase = 2 * round;
    const int sounding_before = sounding_fills.load();
    StartPlayback();
    const bool heard = EventuallyTrue([&] { return sounding_fills.load() > sounding_before; });
    if (!heard) {
      done = true;
      feeder.join();
      FAIL() << "the Start of round " << round << " was never played";
    }

    StopPlayback();
    phase = 2 * round + 1;
    const int fills_at_stop = fills.load();
    GenerateSound();
    EventuallyTrue([&] { return fills.load() >= fills_at_stop + 3; });
  }
  done = true;
  feeder.join();

  EXPECT_EQ(loud_fills_while_stopped.load(), 0);
  EXPECT_GE(checked_stopped_fills.load(), 40);
}

}  // namespace
