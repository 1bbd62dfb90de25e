// Where the sound goes while no device is reached (no sound server yet, or it went away):
// nowhere, at the pace of a real device. The position moves as a device's would, so the feeder
// keeps its usual rhythm: it fills the blocks as they pass, and pauses this device once a pass
// of silence has gone by, instead of polling one whose position never moves. A Start then
// resumes it, which is when linux_audio.cpp tries to reach a real device again.
#include <chrono>

#include "ports/linux/linux_audio_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

// Touched on the feeder thread only, once play has run.
struct NoDevice {
  std::uint64_t bytes_per_second = 0;
  std::uint32_t frame_bytes = 4;
  std::uint64_t position = 0;  // the count when `since` began
  bool running = false;        // false while paused: the count holds
  Clock::time_point since{};
};

NoDevice nowhere;

bool Open(const AudioFormat& format) {
  nowhere.frame_bytes = static_cast<std::uint32_t>(format.channels) * 2;
  nowhere.bytes_per_second =
      static_cast<std::uint64_t>(format.frames_per_second) * nowhere.frame_bytes;
  nowhere.position = 0;
  nowhere.running = false;
  return true;
}

std::uint64_t Position() {
  if (!nowhere.running) return nowhere.position;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - nowhere.since);
  const std::uint64_t frames = static_cast<std::uint64_t>(elapsed.count()) *
                               (nowhere.bytes_per_second / nowhere.frame_bytes) / 1000000;
  return nowhere.position + frames * nowhere.frame_bytes;
}

void Resume(std::uint64_t from) {
  const std::uint64_t now = Position();
  nowhere.position = from > now ? from : now;
  nowhere.since = Clock::now();
  nowhere.running = true;
}

void Play(const std::uint8_t*, std::uint32_t, std::uint64_t from) { Resume(from); }

bool Pause() {
  nowhere.position = Position();
  nowhere.running = false;
  return true;
}

bool Lost() { return false; }

void Close() { nowhere.running = false; }

}  // namespace

const LinuxAudioBackend kNoDevice = {Open, Play, Position, Pause, Resume, Lost, Close};
