// Turns the current sound into what the device plays: 16-bit stereo frames, one block of 2000
// frames at a time, in the looping OutputRing. One pass through the sound, then silence.
#pragma once

#include <array>
#include <cstdint>

constexpr int kBlockFrames = 2000;  // frames per block: 45.35 ms
constexpr int kBlockCount = 4;      // blocks in the ring
constexpr int kRingFrames = kBlockFrames * kBlockCount;
constexpr int kFrameBytes = 4;  // left, then right, 16-bit little-endian
constexpr int kBlockBytes = kBlockFrames * kFrameBytes;
constexpr int kRingBytes = kRingFrames * kFrameBytes;  // 32000
constexpr int kPlaybackScale = 32766;                  // also the limit, both ways

struct PlayState {
  bool playing = false;  // true from a Start until the sound has been fed or stopped
  int play_cursor = 0;   // index of the next sample to feed
};

// The device reads this for the life of the process; only FillBlock writes it.
using OutputRing = std::array<std::uint8_t, kRingBytes>;
extern OutputRing output_ring;

// Writes the 2000 frames of `block` (0..3) and advances the play state. Runs on the feeder
// thread: it takes the play lock for the whole fill, and allocates nothing.
void FillBlock(int block);

// Plays the sound from sample 0 at the next fill (UI thread).
void StartPlayback();

// Stops feeding the sound. Once this returns no fill reads the sample buffer until the next
// Start, so the sound may be rewritten (UI thread).
void StopPlayback();

// A copy of the play state, taken under the lock.
PlayState CurrentPlayState();
