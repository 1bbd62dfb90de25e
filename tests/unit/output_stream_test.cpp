#include "playback/output_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "playback/play_state.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/sample_buffer.h"
#include "tests/unit/fresh_start.h"

namespace {

constexpr std::uint64_t k2To32 = 1ull << 32;

TEST(FeederTarget, RefillsTheBlockTheDeviceHasJustLeft) {
  struct Case {
    std::uint64_t position;  // bytes played
    int target;              // the block before the one being played
  };
  const Case cases[] = {
      {0, 3},
      {7999, 3},
      {8000, 0},
      {15999, 0},
      {16000, 1},
      {24000, 2},
      {31999, 2},
      {32000, 3},
      {40003, 0},
      {32000 * 1000 + 24004, 2},
      // Past 2^32 bytes the 64-bit frame count decides: 2^32 bytes are frame 2^30, and
      // 2^30 mod 8000 = 5824 lies in block 2. A count wrapped to 32 bits would say block 0.
      {k2To32 - 4, 1},  // frame 2^30 - 1: ring frame 5823
      {k2To32, 1},
      {k2To32 + 704, 2},   // frame 2^30 + 176: ring frame 6000, block 3
      {k2To32 + 9408, 3},  // ring frame 8176 mod 8000 = 176: block 0
      {1ull << 33, 0},     // frame 2^31: ring frame 3648, block 1
      {1ull << 40, 0},     // frame 2^38: ring frame 2944, block 1
  };
  for (const Case& c : cases) {
    const int other = (c.target + 1) % kBlockCount;
    EXPECT_EQ(FeederTarget(c.position, other), c.target) << "position " << c.position;
    EXPECT_EQ(FeederTarget(c.position, c.target), -1) << "position " << c.position;
  }
}

TEST(FeederTarget, EachBlockOncePerPassAsTheDevicePlays) {
  // Poll the way the feeder does, every 176 bytes (1 ms), over two passes starting at 2^32 - 8:
  // each block must come once per pass, in ring order, right after the device leaves it.
  int last_block = 0;
  int fills = 0;
  int previous_target = -1;
  for (std::uint64_t position = k2To32 - 8; position < k2To32 - 8 + 2 * kRingBytes;
       position += 176) {
    const int target = FeederTarget(position, last_block);
    if (target < 0) continue;
    const int playing = static_cast<int>((position / 4 % kRingFrames) / kBlockFrames);
    EXPECT_EQ(target, (playing + 3) % 4) << "position " << position;
    if (previous_target >= 0) {
      EXPECT_EQ(target, (previous_target + 1) % 4);
    }
    previous_target = target;
    last_block = target;
    ++fills;
  }
  EXPECT_EQ(fills, 9);  // the block before the first position, then one per block entered
}

TEST(FeederSleep, AtLeastOneMillisecondAndNeverPastTheNextBlock) {
  // At real time 176400 bytes a second: s ms play s * 176.4 bytes, and at speed v, v times
  // that. The sleep is the longest whole number of milliseconds that does not reach into the
  // next block, or 1 when less than that is left.
  const std::uint64_t starts[] = {0, 5 * kRingBytes + 3, k2To32 - kBlockBytes, 1ull << 40};
  const double speeds[] = {1.0, 4.0};
  for (double speed : speeds) {
    for (std::uint64_t start : starts) {
      for (std::uint64_t position = start; position < start + 2 * kBlockBytes; ++position) {
        const std::uint64_t left = kBlockBytes - position % kBlockBytes;
        const double sleep = FeederSleep(position, speed);
        ASSERT_GE(sleep, 1u) << "position " << position;
        if (sleep > 1) {
          ASSERT_LE(sleep * 176.4 * speed, left) << "position " << position << ", left " << left;
        }
        ASSERT_GT((sleep + 1) * 176.4 * speed, left) << "position " << position;
      }
    }
  }
  EXPECT_EQ(FeederSleep(0, 1.0), 45u);                 // a whole block: 45.35 ms
  EXPECT_EQ(FeederSleep(0, 4.0), 11u);                 // a device four times too fast: 11.3 ms
  EXPECT_EQ(FeederSleep(kBlockBytes - 530, 1.0), 3u);  // 530 bytes: 3.004 ms of sound left
}

TEST(DeviceSpeed, MeasuredAgainstRealTimeAndNeverBelowIt) {
  struct Case {
    std::uint64_t bytes;
    double seconds;
    double speed;
  };
  const Case cases[] = {
      {35280, 0.2, 1.0},   // exactly real time over the window
      {70560, 0.2, 2.0},   // twice as fast
      {141120, 0.2, 4.0},  // a capture into a file
      {17640, 0.2, 1.0},   // a device that fell behind is still polled as a real-time one
      {0, 0.2, 1.0},       // a device that stalled
      {8000, 0.0, 1.0},    // no time has passed
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(DeviceSpeed(c.bytes, c.seconds), c.speed)
        << c.bytes << " bytes in " << c.seconds << " s";
  }
}

// The real feeder thread against the fake's play position.
TEST(FeederThread, FillsEachBlockAsTheDevicePassesIt) {
  ResetProgramAndFake();
  for (int i = 0; i < kRingBytes; ++i) output_ring[i] = 0xA5;
  ASSERT_TRUE(OpenOutputStream());
  ASSERT_EQ(fake.ring.load(), output_ring.data());

  MoveAudioPosition(0);  // the device starts in block 0: block 3 is filled at once
  for (int i = 0; i < kBlockBytes; ++i) ASSERT_EQ(output_ring[3 * kBlockBytes + i], 0) << i;
  EXPECT_EQ(output_ring[0], 0xA5);

  for (int i = 0; i < kSampleCount; ++i) sample_buffer[i] = 0.5;
  sample_buffer[0] = 0.25;      // 8191: the first frame of the sound
  sample_buffer[2000] = -0.25;  // the first frame of the second block of it
  StartPlayback();
  MoveAudioPosition(8000);  // in block 1: block 0 gets samples 0..1999
  EXPECT_EQ(CurrentPlayState().play_cursor, 2000);
  EXPECT_EQ(output_ring[0] | output_ring[1] << 8, 8191);
  EXPECT_EQ(output_ring[4] | output_ring[5] << 8, 16383);

  MoveAudioPosition(k2To32);  // block 2 of the ring: block 1 gets samples 2000..3999
  EXPECT_EQ(CurrentPlayState().play_cursor, 4000);
  EXPECT_EQ(static_cast<std::int16_t>(output_ring[kBlockBytes] | output_ring[kBlockBytes + 1] << 8),
            -8191);
  MoveAudioPosition(k2To32 + 4);  // the same block again: nothing to do
  EXPECT_EQ(CurrentPlayState().play_cursor, 4000);

  // A late poll, two block ends at once (ring frame 5824 to 176 of the next pass: blocks 2 and
  // 3 left): both are refilled, in ring order, so neither plays its old samples again.
  sample_buffer[4000] = -0.5;
  sample_buffer[6000] = 0.125;
  MoveAudioPosition(k2To32 + 9408);
  EXPECT_EQ(CurrentPlayState().play_cursor, 8000);
  EXPECT_EQ(static_cast<std::int16_t>(output_ring[2 * kBlockBytes] |
                                      output_ring[2 * kBlockBytes + 1] << 8),
            -16383);
  EXPECT_EQ(output_ring[3 * kBlockBytes] | output_ring[3 * kBlockBytes + 1] << 8, 4095);

  // Three block ends at once (into block 3: blocks 0, 1 and 2 left): only the two behind the
  // device are filled. Block 0 comes next after block 3 and may already be being read.
  MoveAudioPosition(k2To32 + 9408 + 24000);
  EXPECT_EQ(CurrentPlayState().play_cursor, 12000);
  EXPECT_EQ(output_ring[0] | output_ring[1] << 8, 8191);  // still the first pass's samples
  CloseOutputStream();
}

// The feeder asks once, as it starts, to run ahead of ordinary work; refused, it feeds the
// device all the same.
TEST(FeederThread, AsksForPriorityOnceAndFeedsWhetherGrantedOrNot) {
  for (const bool granted : {true, false}) {
    ResetProgramAndFake();
    fake.priority_granted = granted;
    for (int i = 0; i < kRingBytes; ++i) output_ring[i] = 0xA5;
    ASSERT_TRUE(OpenOutputStream());
    MoveAudioPosition(0);
    MoveAudioPosition(kBlockBytes);
    EXPECT_EQ(fake.priority_raises.load(), 1) << "granted " << granted;
    EXPECT_EQ(output_ring[0], 0) << "granted " << granted;  // block 0 refilled after block 3
    CloseOutputStream();
  }
}

// Once a whole pass of silence has been fed after the sound, and nothing plays, the device is
// paused and the feeder stops polling. A Start then puts the sound's first blocks where the
// device reads next, the next block boundary, and wakes the device there; the refill rule
// carries on in the sound's order.
TEST(FeederThread, TheDeviceSleepsThroughSilenceAndWakesWithTheSoundInFront) {
  ResetProgramAndFake();
  for (int i = 0; i < kSampleCount; ++i) sample_buffer[i] = (i / kBlockFrames + 1) / 64.0;
  ASSERT_TRUE(OpenOutputStream());
  MoveAudioPosition(0);
  StartPlayback();
  for (int block = 1; block <= 23; ++block) MoveAudioPosition(block * kBlockBytes);
  EXPECT_FALSE(CurrentPlayState().playing);  // the 23rd fill carried the end
  // Seven silent fills after it: still awake, the device may be playing the sound's tail.
  for (int block = 24; block <= 30; ++block) MoveAudioPosition(block * kBlockBytes);
  EXPECT_FALSE(fake.audio_paused.load());
  MoveAudioPosition(31 * kBlockBytes);  // the eighth
  EXPECT_TRUE(fake.audio_paused.load());
  const int polls = fake.audio_polls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(fake.audio_polls.load(), polls + 1);  // asleep, not polling

  // Paused 2004 bytes into block 0 of the ring (byte count 32 * 8000 + 2004): the device
  // reads block 1 next, so blocks 1, 2, 3 and 0 take the sound's first four blocks, block 0
  // last: the device skips to block 1 and may take two blocks at its first request.
  fake.audio_position = 32 * kBlockBytes + 2004;
  output_ring.fill(0xA5);
  StartPlayback();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (CurrentPlayState().play_cursor < 4 * kBlockFrames &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(fake.audio_paused.load());
  EXPECT_EQ(fake.resumed_from.load(), 33u * kBlockBytes);
  const auto first_of = [](int b) {
    const std::uint8_t* at = &output_ring[static_cast<std::size_t>(b) * kBlockBytes];
    return at[0] | at[1] << 8;
  };
  for (int b = 0; b < kBlockCount; ++b) {
    const int fill = (b + 3) % kBlockCount;  // block 1 first
    EXPECT_EQ(first_of(b), (fill + 1) * 32766 / 64) << "block " << b;
  }
  EXPECT_EQ(CurrentPlayState().play_cursor, 4 * kBlockFrames);
  // The device takes blocks 1 and 2 at once: they get the fifth and sixth, in that order.
  MoveAudioPosition(35 * kBlockBytes);
  EXPECT_EQ(first_of(1), 5 * 32766 / 64);
  EXPECT_EQ(first_of(2), 6 * 32766 / 64);
  EXPECT_EQ(first_of(3), 3 * 32766 / 64);  // still the third, to be played next
  EXPECT_EQ(CurrentPlayState().play_cursor, 6 * kBlockFrames);
  CloseOutputStream();
}

// The command line's Play ends once the sound has been heard: the pass of silence after it fed,
// whether or not the device can pause; and not on a quiet pass before the Start.
TEST(FeederThread, PlayedOutOnlyAfterTheSilenceThatFollowsTheSound) {
  for (const bool pausable : {true, false}) {
    SCOPED_TRACE(pausable ? "a device that pauses" : "one that cannot");
    ResetProgramAndFake();
    fake.audio_pausable = pausable;
    ASSERT_TRUE(OpenOutputStream());
    for (int block = 0; block <= 9; ++block) MoveAudioPosition(block * kBlockBytes);
    EXPECT_TRUE(PlayedOut(StartCount())) << "no Start yet, and silence all along";
    StartPlayback();
    const std::uint64_t start = StartCount();
    EXPECT_FALSE(PlayedOut(start));
    // Block by block from wherever the Start left the device (a sleeping one skips ahead).
    while (fake.audio_resumes.load() == 0) std::this_thread::yield();
    std::uint64_t position = fake.audio_position.load();
    int fills_after_end = -1;
    for (int moves = 0; moves < 60 && !PlayedOut(start); ++moves) {
      position = (position / kBlockBytes + 1) * kBlockBytes;
      MoveAudioPosition(position);
      if (fills_after_end >= 0) {
        ++fills_after_end;
      } else if (!CurrentPlayState().playing) {
        fills_after_end = 0;  // this fill carried the sound's end
      }
      if (fills_after_end < 8) {
        EXPECT_FALSE(PlayedOut(start)) << fills_after_end;
      }
    }
    EXPECT_TRUE(PlayedOut(start));
    EXPECT_EQ(fills_after_end, 8);
    CloseOutputStream();
  }
}

// A device that will not pause goes on playing the ring, so the feeder goes on refilling it
// by the usual rule: a Start is fed at the next block the device leaves, not ahead of it.
TEST(FeederThread, ADeviceThatCannotPauseIsFedAsEver) {
  ResetProgramAndFake();
  fake.audio_pausable = false;
  ASSERT_TRUE(OpenOutputStream());
  for (int block = 0; block <= 12; ++block) MoveAudioPosition(block * kBlockBytes);
  EXPECT_GE(fake.audio_pauses.load(), 1);
  EXPECT_FALSE(fake.audio_paused.load());
  for (int i = 0; i < kSampleCount; ++i) sample_buffer[i] = 0.5;
  output_ring.fill(0xA5);
  StartPlayback();
  MoveAudioPosition(12 * kBlockBytes + 4);  // still in block 0: nothing new to fill
  EXPECT_EQ(CurrentPlayState().play_cursor, 0);
  MoveAudioPosition(13 * kBlockBytes);  // block 1: block 0, just left, gets the sound
  EXPECT_EQ(CurrentPlayState().play_cursor, kBlockFrames);
  EXPECT_EQ(output_ring[0] | output_ring[1] << 8, 16383);
  EXPECT_EQ(output_ring[kBlockBytes], 0xA5);
  EXPECT_EQ(fake.audio_resumes.load(), 1);  // for the Start: a lost device would come back
  CloseOutputStream();
}

// The feeder is joined before the device is closed, and once CloseOutputStream returns nothing
// touches the ring or asks for the position: the next start-up owns them alone.
TEST(FeederThread, StopsBeforeTheDeviceClosesAndLeavesTheRingAlone) {
  ResetProgramAndFake();
  ASSERT_TRUE(OpenOutputStream());
  MoveAudioPosition(0);
  CloseOutputStream();
  EXPECT_EQ(DeviceLog(),
            (std::vector<std::string>{"open scripted", "start scripted 0", "close scripted"}));
  EXPECT_FALSE(fake.audio_open);
  const int polls = fake.audio_polls.load();
  output_ring.fill(0xA5);
  StartPlayback();
  fake.audio_position = 8000;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(fake.audio_polls.load(), polls);
  EXPECT_EQ(output_ring[0], 0xA5);
  CloseOutputStream();  // a second close finds nothing open
  EXPECT_EQ(fake.devices[0].closes.load(), 1);

  // And it starts again from nothing, on a device already in block 2: block 1, the one it has
  // just left, gets the first samples.
  fake.audio_position = 16000;
  ASSERT_TRUE(OpenOutputStream());
  MoveAudioPosition(16000);
  EXPECT_EQ(CurrentPlayState().play_cursor, 2000);
  ResetProgramAndFake();
  EXPECT_FALSE(fake.audio_open);
  EXPECT_FALSE(CurrentPlayState().playing);
}

}  // namespace
