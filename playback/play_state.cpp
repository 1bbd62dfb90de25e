#include "playback/play_state.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "synth/sample_buffer.h"

OutputRing output_ring;

namespace {
PlayState play_state;
// Held for each whole fill and by Start and Stop: a Start or Stop is never lost to a fill
// running at the same moment, and Stop returning means no fill is still copying samples.
// A fill takes a few microseconds, so the UI thread never waits long for it.
std::mutex play_lock;
// Under play_lock: lets a feeder whose device sleeps wait for a Start without polling.
std::condition_variable play_started;
std::uint64_t start_count = 0;
bool start_waits_cancelled = false;

void PutSample(std::uint8_t* at, int value) {
  const auto bits = static_cast<std::uint16_t>(value);
  at[0] = static_cast<std::uint8_t>(bits & 0xFF);
  at[1] = static_cast<std::uint8_t>(bits >> 8);
}
}  // namespace

void FillBlock(int block) {
  std::lock_guard<std::mutex> guard(play_lock);
  std::uint8_t* frame = &output_ring[static_cast<std::size_t>(block) * kBlockBytes];
  for (int j = 0; j < kBlockFrames; ++j, frame += kFrameBytes) {
    double x = 0.0;
    if (play_state.playing && play_state.play_cursor < kSampleCount) {
      x = sample_buffer[play_state.play_cursor];
      ++play_state.play_cursor;
    } else {
      play_state.playing = false;
      play_state.play_cursor = 0;
    }
    // Limiting before the truncation gives the same value as truncating and then limiting,
    // without converting an out-of-range double to int.
    double v = x * kPlaybackScale;
    if (v > kPlaybackScale) v = kPlaybackScale;
    if (v < -kPlaybackScale) v = -kPlaybackScale;
    PutSample(frame, static_cast<int>(v));
    PutSample(frame + 2, static_cast<int>(v));
  }
}

void StartPlayback() {
  std::lock_guard<std::mutex> guard(play_lock);
  play_state.play_cursor = 0;
  play_state.playing = true;
  ++start_count;
  play_started.notify_all();
}

void StopPlayback() {
  std::lock_guard<std::mutex> guard(play_lock);
  play_state.playing = false;
}

PlayState CurrentPlayState() {
  std::lock_guard<std::mutex> guard(play_lock);
  return play_state;
}

std::uint64_t StartCount() {
  std::lock_guard<std::mutex> guard(play_lock);
  return start_count;
}

std::uint64_t WaitForStart(std::uint64_t seen, int timeout_ms) {
  std::unique_lock<std::mutex> lock(play_lock);
  const auto woken = [seen] { return start_count > seen || start_waits_cancelled; };
  if (timeout_ms < 0) {
    play_started.wait(lock, woken);
  } else {
    play_started.wait_for(lock, std::chrono::milliseconds(timeout_ms), woken);
  }
  return start_count;
}

void CancelStartWaits(bool cancel) {
  std::lock_guard<std::mutex> guard(play_lock);
  start_waits_cancelled = cancel;
  play_started.notify_all();
}

void ResetPlayback() {
  std::lock_guard<std::mutex> guard(play_lock);
  play_state = PlayState();
  start_count = 0;
  output_ring.fill(0);
}
