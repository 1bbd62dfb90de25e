#include "playback/output_stream.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "playback/play_state.h"
#include "synth/sample_buffer.h"

namespace {

constexpr AudioFormat kStreamFormat = {
    1,                          // PCM
    2,                          // stereo: the same value on both channels
    kSampleRate,                // frames per second
    kSampleRate * kFrameBytes,  // bytes per second
    kFrameBytes,                // bytes per frame
    16,                         // bits per sample
};

constexpr std::uint64_t kBytesPerSecond = kSampleRate * kFrameBytes;  // 176400

// The longest the feeder sleeps between polls. Not every device plays in real time: one that
// takes its data in bursts, or faster than it plays (a capture into a file), can pass a block
// long before the real-time estimate says so. Polling at least this often still sees every
// block of such a device up to about ten times real speed, at a few hundred cheap wake-ups a
// second.
constexpr std::uint32_t kFeederLongestSleep = 4;

// Runs for the life of the process; never allocates or blocks beyond its sleep.
void FeederThread() {
  int last_block = 0;
  for (;;) {
    const std::uint64_t position = AudioBytesPlayed();
    const int target = FeederTarget(position, last_block);
    if (target >= 0) {
      FillBlock(target);
      last_block = target;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(FeederSleep(position)));
  }
}

}  // namespace

int FeederTarget(std::uint64_t position, int last_block) {
  // 64 bits all the way: a 32-bit count would wrap after 6 h 46 min, and since 2^30 frames is
  // not a whole number of rings the block computed after the wrap would be wrong.
  const std::uint64_t frame = position / kFrameBytes;
  const int current = static_cast<int>((frame % kRingFrames) / kBlockFrames);
  const int target = current == 0 ? kBlockCount - 1 : current - 1;
  return target == last_block ? -1 : target;
}

std::uint32_t FeederSleep(std::uint64_t position) {
  const std::uint64_t left_in_block = kBlockBytes - position % kBlockBytes;
  // 176.4 bytes a millisecond: rounding that down to 176 would let a sleep run past the block.
  const std::uint64_t ms = left_in_block * 1000 / kBytesPerSecond;
  if (ms < 1) return 1;
  return ms > kFeederLongestSleep ? kFeederLongestSleep : static_cast<std::uint32_t>(ms);
}

bool OpenOutputStream() {
  if (!OpenAudioOutput(kStreamFormat)) return false;
  PlayLoopingBuffer(output_ring.data(), kRingBytes);
  std::thread(FeederThread).detach();
  return true;
}
