#include "playback/audio_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "playback/output_stream.h"
#include "playback/play_state.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/sample_buffer.h"
#include "tests/unit/fresh_start.h"

namespace {

using Log = std::vector<std::string>;

constexpr AudioFormat kFormat = {44100, 2};
constexpr std::uint64_t kSecond = 1000000;  // on the audio clock
constexpr std::uint64_t kBytesPerSecond = 176400;

// The device layer alone, on the scripted clock: the tests step time and call it as the feeder
// would. Devices "w", "x", "y" and "z" are listed in that order.
class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramAndFake();
    UseAudioClock(ScriptedAudioClock);
    const char* names[] = {"w", "x", "y", "z"};
    for (int i = 0; i < kMostScriptedDevices; ++i) fake.devices[i].name = names[i];
    unsetenv("PLINKBOX_AUDIO");
  }
  void TearDown() override {
    CloseAudioOutput();
    unsetenv("PLINKBOX_AUDIO");
    ResetProgramAndFake();
  }
  static bool Open() { return OpenAudioOutput(kFormat, {output_ring.data(), kRingBytes}); }
  static void At(std::uint64_t microseconds) { scripted_audio_microseconds = microseconds; }
  // Devices on the clock at real time's pace, so a position says which one is counting.
  static void Clocked(int count) {
    fake.device_count = count;
    for (int i = 0; i < count; ++i) fake.devices[i].speed = 1;
  }
};

TEST_F(AudioOutputTest, TheFirstDeviceThatOpensInTheListsOrderOrTheOneNamed) {
  struct Case {
    const char* name;
    const char* wanted;      // PLINKBOX_AUDIO, or nullptr
    bool opens[4];           // w, x, y, z
    bool z_only_when_named;  // z is kept for being asked for
    Log log;                 // what the devices were asked
    bool reached;
  };
  const Case cases[] = {
      {"the best", nullptr, {true, true, true, true}, false, {"open w", "start w 0"}, true},
      {"the first that opens",
       nullptr,
       {false, false, true, true},
       false,
       {"open w", "open x", "open y", "start y 0"},
       true},
      {"none opens: the one kept for its name is not tried",
       nullptr,
       {false, false, false, true},
       true,
       {"open w", "open x", "open y"},
       false},
      {"an empty name is no name",
       "",
       {true, true, true, true},
       false,
       {"open w", "start w 0"},
       true},
      {"the one named alone", "y", {true, true, true, true}, false, {"open y", "start y 0"}, true},
      {"the one named, though kept for it",
       "z",
       {true, true, true, true},
       true,
       {"open z", "start z 0"},
       true},
      {"the one named does not open: silent",
       "x",
       {true, false, true, true},
       false,
       {"open x"},
       false},
      {"a name no device has: silent", "pulse", {true, true, true, true}, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Clocked(4);
    for (int i = 0; i < 4; ++i) fake.devices[i].opens = c.opens[i];
    fake.devices[3].only_when_named = c.z_only_when_named;
    if (c.wanted != nullptr) setenv("PLINKBOX_AUDIO", c.wanted, 1);
    EXPECT_EQ(Open(), c.reached);
    EXPECT_EQ(DeviceLog(), c.log);
    // Silent or not, the position moves at a device's pace.
    At(kSecond / 10);
    EXPECT_EQ(AudioOutputPosition(), kBytesPerSecond / 10);
    CloseAudioOutput();
    unsetenv("PLINKBOX_AUDIO");
  }
}

// A better device than the one in use is looked for at a Start, at most every 2 s; found, it
// goes on from the position the one before had reached.
TEST_F(AudioOutputTest, ABetterDeviceIsTriedAtAStartAtMostEvery2Seconds) {
  Clocked(2);
  fake.devices[0].opens = false;
  ASSERT_TRUE(Open());
  EXPECT_EQ(DeviceLog(), (Log{"open w", "open x", "start x 0"}));
  At(2 * kSecond - 1);
  StartAudioOutput(0);
  EXPECT_EQ(DeviceLog().size(), 4u) << "tried again within 2 s";
  At(2 * kSecond);
  StartAudioOutput(0);
  EXPECT_EQ(DeviceLog(),
            (Log{"open w", "open x", "start x 0", "start x 0", "open w", "start x 0"}));

  fake.devices[0].opens = true;  // w can be reached from now on
  At(3 * kSecond);
  StartAudioOutput(0);
  EXPECT_FALSE(fake.devices[0].is_open.load()) << "tried again 1 s after the last try";
  At(4 * kSecond);
  StartAudioOutput(0);
  const Log log = DeviceLog();
  const std::string at = std::to_string(4 * kBytesPerSecond);
  EXPECT_EQ(Log(log.end() - 4, log.end()),
            (Log{"open w", "close x", "start w " + at, "start w 0"}));
  At(4 * kSecond + kSecond / 10);
  EXPECT_EQ(AudioOutputPosition(), 4 * kBytesPerSecond + kBytesPerSecond / 10);
  // On the best device no Start looks any further.
  At(10 * kSecond);
  StartAudioOutput(0);
  EXPECT_EQ(DeviceLog().back(), "start w 0");
  EXPECT_EQ(fake.devices[1].open_tries.load(), 1);
}

// A device that goes away leaves the silent one in its place at the position it had reached;
// the next Start closes it and reaches it again at once, without waiting out the 2 s.
TEST_F(AudioOutputTest, ADeviceThatGoesAwayIsReachedAgainAtTheNextStart) {
  Clocked(1);
  ASSERT_TRUE(Open());
  At(kSecond / 2);
  EXPECT_EQ(AudioOutputPosition(), kBytesPerSecond / 2);
  fake.devices[0].gone = true;
  fake.devices[0].opens = false;  // and cannot be reached for now
  At(kSecond / 2 + kSecond / 10);
  EXPECT_EQ(AudioOutputPosition(), kBytesPerSecond / 2)
      << "the silent device starts where the lost one was";
  At(kSecond / 2 + 2 * kSecond / 10);
  EXPECT_EQ(AudioOutputPosition(), kBytesPerSecond / 2 + kBytesPerSecond / 10);
  EXPECT_TRUE(fake.devices[0].is_open.load()) << "closed only by a Start";
  EXPECT_TRUE(PauseAudioOutput());
  At(kSecond);
  EXPECT_EQ(AudioOutputPosition(), kBytesPerSecond / 2 + kBytesPerSecond / 10);

  StartAudioOutput(kBytesPerSecond);  // the lost one is tried at once; it does not open
  EXPECT_EQ(DeviceLog(), (Log{"open w", "start w 0", "close w", "open w"}));
  At(kSecond + kSecond / 10);
  EXPECT_EQ(AudioOutputPosition(), kBytesPerSecond + kBytesPerSecond / 10);
  StartAudioOutput(0);  // now the 2 s hold
  EXPECT_EQ(DeviceLog().size(), 4u);

  fake.devices[0].opens = true;  // it comes back
  At(3 * kSecond);
  StartAudioOutput(0);
  const std::string at = std::to_string(3 * kBytesPerSecond);
  EXPECT_EQ(DeviceLog(), (Log{"open w", "start w 0", "close w", "open w", "open w", "start w " + at,
                              "start w 0"}));
  EXPECT_EQ(fake.devices[0].closes.load(), 1);
}

// A device that cannot start is taken for one that went away.
TEST_F(AudioOutputTest, ADeviceThatCannotStartIsLeftForTheSilentOne) {
  Clocked(1);
  ASSERT_TRUE(Open());
  At(kSecond);
  fake.devices[0].starts = false;
  StartAudioOutput(kBytesPerSecond + 8000);
  At(kSecond + kSecond / 10);
  EXPECT_EQ(AudioOutputPosition(), kBytesPerSecond + 8000 + kBytesPerSecond / 10);
  fake.devices[0].starts = true;
  StartAudioOutput(0);
  const Log log = DeviceLog();
  EXPECT_EQ(Log(log.begin() + 3, log.end()),
            (Log{"close w", "open w", "start w " + std::to_string(kBytesPerSecond * 11 / 10 + 8000),
                 "start w 0"}));
}

// ---- The feeder on scripted devices, in real time -------------------------------------------

// The sound as the ring carries it: each sample on both channels.
std::vector<std::int16_t> ExpectedFrames() {
  std::vector<std::int16_t> frames;
  for (int i = 0; i < kSampleCount; ++i) {
    frames.push_back(static_cast<std::int16_t>(sample_buffer[i] * kPlaybackScale));
  }
  return frames;
}

// A sound no sample of which is zero, so its first frame says where it starts.
void MakeTestSound() {
  for (int i = 0; i < kSampleCount; ++i)
    sample_buffer[i] = 0.1 + 0.8 * ((i * 7919) % 1000) / 1000.0;
}

// Where the sound starts in what a device played, and whether all of it follows, whole.
::testing::AssertionResult HeardWhole(const std::vector<std::uint8_t>& heard) {
  const std::vector<std::int16_t> expected = ExpectedFrames();
  const std::size_t frames = heard.size() / 4;
  const auto left = [&](std::size_t f) {
    return static_cast<std::int16_t>(heard[4 * f] | heard[4 * f + 1] << 8);
  };
  const auto right = [&](std::size_t f) {
    return static_cast<std::int16_t>(heard[4 * f + 2] | heard[4 * f + 3] << 8);
  };
  std::size_t start = 0;
  while (start < frames && left(start) == 0) ++start;
  if (start == frames) return ::testing::AssertionFailure() << "nothing but silence";
  if (frames - start < expected.size()) {
    return ::testing::AssertionFailure()
           << "only " << frames - start << " frames from the sound's start";
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (left(start + i) != expected[i] || right(start + i) != expected[i]) {
      return ::testing::AssertionFailure() << "frame " << i << " of the sound differs";
    }
  }
  for (std::size_t f = start + expected.size(); f < frames; ++f) {
    if (left(f) != 0) return ::testing::AssertionFailure() << "sound again after the end";
  }
  return ::testing::AssertionSuccess();
}

// Waits, as --play does, for the sound of Start `starts` to have been played out.
bool WaitPlayedOut(std::uint64_t starts) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!PlayedOut(starts)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool WaitSettled() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!OutputStreamSettled()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A device at real time's pace and one six times as fast (a file behind the device, as under
// Wine's tests) both get the sound whole, from its first frame. Six times as fast, a block lasts
// 7.6 ms, and a feeder thread held up for three of them on a loaded machine lets the device play
// an old block, as it would a real one; so that pace has three tries. A feeder that did not
// follow the device's pace would lose every one.
TEST(FeederOnScriptedDevices, EveryPaceHearsTheSoundWhole) {
  for (const double speed : {1.0, 6.0}) {
    SCOPED_TRACE(speed);
    ::testing::AssertionResult heard = ::testing::AssertionFailure();
    for (int tries = speed > 1 ? 3 : 1; tries > 0 && !heard; --tries) {
      ResetProgramAndFake();
      fake.devices[0].speed = speed;
      MakeTestSound();
      ASSERT_TRUE(OpenOutputStream());
      ASSERT_TRUE(WaitSettled());
      StartPlayback();
      ASSERT_TRUE(WaitPlayedOut(StartCount()));
      CloseOutputStream();
      heard = HeardWhole(HeardBy(0));
    }
    EXPECT_TRUE(heard);
  }
  ResetProgramAndFake();
}

// A device that goes away in the middle of a sound: the sound plays out on the silent device,
// at a device's pace, so the command line's Play still ends; the next Start reaches the device
// again, and it plays that sound whole.
TEST(FeederOnScriptedDevices, ADeviceGoneDuringASoundIsBackForTheNext) {
  ResetProgramAndFake();
  fake.devices[0].speed = 1;
  MakeTestSound();
  ASSERT_TRUE(OpenOutputStream());
  StartPlayback();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fake.devices[0].gone = true;
  ASSERT_TRUE(WaitPlayedOut(StartCount()));
  EXPECT_EQ(fake.devices[0].closes.load(), 0);
  StartPlayback();
  ASSERT_TRUE(WaitPlayedOut(StartCount()));
  CloseOutputStream();
  EXPECT_EQ(fake.devices[0].open_tries.load(), 2);
  EXPECT_EQ(fake.devices[0].closes.load(), 2);
  EXPECT_TRUE(HeardWhole(HeardBy(0)));
  ResetProgramAndFake();
}

// A device whose position stops: the feeder goes on waking once a block, not spinning on a
// position that does not move, and a Start still reaches the device.
TEST(FeederOnScriptedDevices, ADeviceThatStallsIsNotPolledInALoop) {
  ResetProgramAndFake();
  fake.devices[0].speed = 1;
  MakeTestSound();
  ASSERT_TRUE(OpenOutputStream());
  StartPlayback();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fake.devices[0].stalled = true;
  const int polls = fake.audio_polls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // One a block would be 11; a spin thousands.
  EXPECT_LE(fake.audio_polls.load() - polls, 40);
  EXPECT_FALSE(PlayedOut(StartCount()));
  const std::size_t starts = DeviceLog().size();
  StartPlayback();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (DeviceLog().size() == starts && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(DeviceLog().back().rfind("start scripted", 0), 0u);
  CloseOutputStream();
  EXPECT_EQ(fake.devices[0].closes.load(), 1);
  ResetProgramAndFake();
}

}  // namespace
