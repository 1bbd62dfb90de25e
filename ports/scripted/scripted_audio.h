// The scripted backend's sound devices: up to four, listed in order, each answering from its
// record. One whose position is moved by hand (the test's MoveAudioPosition) stands for any
// device in the feeder's tests; one on the audio clock plays at a chosen multiple of real time
// and keeps what it played, so a test hears what a device would have.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

constexpr int kMostScriptedDevices = 4;

struct ScriptedDevice {
  std::string name = "scripted";     // set while no output is open
  bool only_when_named = false;      // likewise
  double speed = 0;                  // 0: the position is the fake's audio_position, set by
                                     // the test alone; else times real time on the audio clock
  std::atomic<bool> opens{true};     // open's answer
  std::atomic<bool> starts{true};    // start's answer
  std::atomic<bool> gone{false};     // lost's answer: it went away
  std::atomic<bool> stalled{false};  // a clocked position stops where it is
  std::atomic<int> open_tries{0};    // opens asked for, answered or not
  std::atomic<int> closes{0};
  std::atomic<bool> is_open{false};
  std::atomic<std::uint64_t> started_from{0};  // the last start's `from`

  // The clocked device's own, on whichever thread calls it (one at a time, as the core does).
  std::uint64_t clock_position = 0;  // the count when `clock_since` began
  std::uint64_t clock_since = 0;     // on AudioClockMicroseconds
  bool running = false;
  std::uint64_t heard_up_to = 0;  // the count up to which it has played the ring into `heard`

  std::mutex heard_lock;
  std::vector<std::uint8_t> heard;  // what a clocked device took from the ring, in order
};

// What the clocked device `index` has played so far.
std::vector<std::uint8_t> HeardBy(int index);

// Microseconds on the scripted audio clock, which tests step; UseAudioClock(ScriptedAudioClock)
// puts it in the steady clock's place.
extern std::atomic<std::uint64_t> scripted_audio_microseconds;
std::uint64_t ScriptedAudioClock();

// Everything the devices were asked, in order: "open a", "start a 8000", "pause a", "close a".
std::vector<std::string> DeviceLog();

// Puts every device back to its first state: one hand-moved device, "scripted".
void ResetScriptedDevices();
