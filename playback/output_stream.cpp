#include "playback/output_stream.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "playback/play_state.h"
#include "synth/sample_buffer.h"

namespace {

constexpr AudioFormat kStreamFormat = {
    1,                         // PCM
    2,                         // stereo: the same value on both channels
    kSampleRate,               // frames per second
    kSampleRate* kFrameBytes,  // bytes per second
    kFrameBytes,               // bytes per frame
    16,                        // bits per sample
};

constexpr std::uint64_t kBytesPerSecond = kSampleRate * kFrameBytes;  // 176400

// How often the feeder measures the device's speed. Long enough that a device taking its data
// in steps (SDL pulls a few thousand bytes at a time) still measures close to real time.
constexpr auto kSpeedWindow = std::chrono::milliseconds(200);

// After a late poll the device has left more than one block since the last fill; each left
// unfilled would play its old samples again on the next pass. So the blocks passed are filled
// in ring order, but never more than the two behind the one being played: the device may
// already be reading ahead into the block after it, which is the third block behind.
void FillBlocksUpTo(int last_block, int target) {
  int block = (last_block + 1) % kBlockCount;
  const int count = (target - block + kBlockCount) % kBlockCount + 1;
  if (count > 2) block = (target + kBlockCount - 1) % kBlockCount;
  for (;; block = (block + 1) % kBlockCount) {
    FillBlock(block);
    if (block == target) return;
  }
}

// Runs for the life of the process; never allocates or blocks beyond its sleep.
void FeederThread() {
  int last_block = 0;
  double speed = 1.0;
  std::uint64_t window_position = AudioBytesPlayed();
  auto window_start = std::chrono::steady_clock::now();
  for (;;) {
    const std::uint64_t position = AudioBytesPlayed();
    const int target = FeederTarget(position, last_block);
    if (target >= 0) {
      FillBlocksUpTo(last_block, target);
      last_block = target;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - window_start >= kSpeedWindow) {
      speed = DeviceSpeed(position - window_position,
                          std::chrono::duration<double>(now - window_start).count());
      window_position = position;
      window_start = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(FeederSleep(position, speed)));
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

double DeviceSpeed(std::uint64_t bytes, double seconds) {
  if (seconds <= 0) return 1.0;
  const double speed = static_cast<double>(bytes) / (seconds * kBytesPerSecond);
  return speed > 1.0 ? speed : 1.0;
}

std::uint32_t FeederSleep(std::uint64_t position, double speed) {
  const std::uint64_t left_in_block = kBlockBytes - position % kBlockBytes;
  // 176.4 bytes a millisecond: rounding that down to 176 would let a sleep run past the block.
  const auto ms = static_cast<std::uint64_t>(left_in_block * 1000 / (kBytesPerSecond * speed));
  return ms < 1 ? 1 : static_cast<std::uint32_t>(ms);
}

bool OpenOutputStream() {
  if (!OpenAudioOutput(kStreamFormat)) return false;
  PlayLoopingBuffer(output_ring.data(), kRingBytes);
  std::thread(FeederThread).detach();
  return true;
}
