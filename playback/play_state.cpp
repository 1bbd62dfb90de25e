#include "playback/play_state.h"

#include <mutex>

#include "synth/sample_buffer.h"

OutputRing output_ring;

namespace {
PlayState play_state;
// Held for each whole fill and by Start and Stop: a Start or Stop is never lost to a fill
// running at the same moment, and Stop returning means no fill is still copying samples.
// A fill takes a few microseconds, so the UI thread never waits long for it.
std::mutex play_lock;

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
}

void StopPlayback() {
  std::lock_guard<std::mutex> guard(play_lock);
  play_state.playing = false;
}

PlayState CurrentPlayState() {
  std::lock_guard<std::mutex> guard(play_lock);
  return play_state;
}

void ResetPlayback() {
  std::lock_guard<std::mutex> guard(play_lock);
  play_state = PlayState();
  output_ring.fill(0);
}
