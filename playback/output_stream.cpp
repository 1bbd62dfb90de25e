#include "playback/output_stream.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "playback/audio_output.h"
#include "playback/play_state.h"
#include "synth/sample_buffer.h"

namespace {

constexpr int kBytesPerSecond = kSampleRate * kFrameBytes;  // 176400

constexpr AudioFormat kStreamFormat = {
    kSampleRate,  // frames per second
    2,            // stereo: the same value on both channels
};

// How far past the next block boundary the feeder sleeps. The block the device has just left
// is read again only three blocks later, so a fill that late is still in time; and a device
// whose position moves in steps (a sound server's requests, SDL's pulls) reaches the boundary a
// little before or after the clock says, so a wake-up aimed at the boundary itself would find
// it short and sleep again. One wake-up a block.
constexpr std::uint64_t kFillLatenessBytes = kBlockBytes / 4;

// How often the feeder measures the device's speed. Long enough that a device taking its data
// in steps (SDL pulls a few thousand bytes at a time) still measures close to real time.
constexpr auto kSpeedWindow = std::chrono::milliseconds(200);

// After a late poll the device has left more than one block since the last fill; each left
// unfilled would play its old samples again on the next pass. So the blocks passed are filled
// in ring order, but never more than the two behind the one being played: the device may
// already be reading ahead into the block after it, which is the third block behind.
// Returns how many blocks were filled.
int FillBlocksUpTo(int last_block, int target) {
  int block = (last_block + 1) % kBlockCount;
  int count = (target - block + kBlockCount) % kBlockCount + 1;
  if (count > 2) {
    block = (target + kBlockCount - 1) % kBlockCount;
    count = 2;
  }
  for (;; block = (block + 1) % kBlockCount) {
    FillBlock(block);
    if (block == target) return count;
  }
}

struct FeederControl {
  std::thread thread;             // joinable while a stream is open
  std::atomic<bool> stop{false};  // asks the feeder to return at its next wake-up
  // The Starts the feeder had seen when the silence after them had been played: see PlayedOut.
  std::atomic<std::uint64_t> quiet_after_starts{0};
  // The feeder knows the device's pace: see OutputStreamSettled.
  std::atomic<bool> settled{false};
};

FeederControl feeder;

// A whole pass of silence has been fed after the last sound, and the device has played the
// pass before it: whatever a device or sound server still holds ahead of the ring is silence.
constexpr int kSilentFillsBeforeSleep = 2 * kBlockCount;

// Where the device reads next once it wakes: the first block boundary at or after `position`.
std::uint64_t NextBlockStart(std::uint64_t position) {
  return (position + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
}

// The device sleeps: wakes it for a Start with the sound's first blocks where it reads next,
// so the first sample leaves as soon as the device is running again. Returns the block filled
// last, for the refill rule to carry on from, and the position after the wake-up.
int WakeDeviceForStart(std::uint64_t* position) {
  const std::uint64_t from = NextBlockStart(AudioOutputPosition());
  const int first = static_cast<int>(from / kFrameBytes % kRingFrames / kBlockFrames);
  for (int i = 0; i < kBlockCount - 1; ++i) FillBlock((first + i) % kBlockCount);
  StartAudioOutput(from);
  const int before_first = (first + kBlockCount - 1) % kBlockCount;
  *position = AudioOutputPosition();
  if (*position < from) {
    // The device could not skip: it first plays out the silent rest of the block before, which
    // the refill rule fills once the device has left it.
    return (first + kBlockCount - 2) % kBlockCount;
  }
  // It skipped, and may take its first two blocks in one go (a sound server's first request):
  // the block after them must already hold what follows, or the rule, seeing two blocks left
  // at once, would fill those two and never this one.
  FillBlock(before_first);
  return before_first;
}

// What the feeder carries from one wake-up to the next.
struct FeederState {
  int last_block = 0;             // the block the refill rule filled last
  int silent_fills = 0;           // blocks filled with silence since the sound last played
  bool device_awake = true;       // false once the device has been paused
  std::uint64_t starts_seen = 0;  // the Start count the feeder has answered
  double speed = 1.0;             // the device's speed over the last window, at least 1
  // The window the speed is measured over. It opens at the first poll: the feeder polls only
  // where the refill rule needs the position, and the scripted device's handshake counts them.
  bool window_open = false;
  std::uint64_t window_position = 0;
  std::chrono::steady_clock::time_point window_start;
};

// The device sleeps: waits for a Start alone, then wakes the device with the sound in front.
void WakeForStart(FeederState* state) {
  const std::uint64_t starts = WaitForStart(state->starts_seen, -1);
  if (starts == state->starts_seen) return;  // cancelled: stop is set
  state->starts_seen = starts;
  state->last_block = WakeDeviceForStart(&state->window_position);
  state->device_awake = true;
  state->silent_fills = 0;
  state->window_start = std::chrono::steady_clock::now();
}

// The device's speed over the window up to `now`; a new window opens there.
void TakeSpeed(FeederState* state, std::uint64_t position,
               std::chrono::steady_clock::time_point now) {
  state->speed = DeviceSpeed(position - state->window_position,
                             std::chrono::duration<double>(now - state->window_start).count());
  state->window_position = position;
  state->window_start = now;
  feeder.settled.store(true, std::memory_order_release);
}

// Measures the device's speed once a window has passed, so the sleeps follow a fast device.
void Measure(FeederState* state, std::uint64_t position) {
  const auto now = std::chrono::steady_clock::now();
  if (now - state->window_start < kSpeedWindow) return;
  TakeSpeed(state, position, now);
}

// Fills the blocks the device has left since the last poll, at `position`, and pauses the
// device once it has had enough silence. False when it did pause.
bool Poll(FeederState* state, std::uint64_t position) {
  if (!state->window_open) {
    state->window_open = true;
    state->window_position = position;
  }
  const int target = FeederTarget(position, state->last_block);
  if (target < 0) return true;
  const bool sounding = CurrentPlayState().playing;
  const int filled = FillBlocksUpTo(state->last_block, target);
  state->last_block = target;
  state->silent_fills = sounding || CurrentPlayState().playing ? 0 : state->silent_fills + filled;
  if (state->silent_fills < kSilentFillsBeforeSleep) return true;
  feeder.quiet_after_starts.store(state->starts_seen, std::memory_order_release);
  // A device that ran through its silence within the first window still has its pace taken,
  // over the part of the window it ran: woken for a Start, the feeder would otherwise sleep at
  // real time's pace while a device six times as fast (the file Wine's tests play into) went
  // round the ring ahead of the fills, playing a pass of old blocks in the sound's place.
  if (!feeder.settled.load(std::memory_order_acquire)) {
    TakeSpeed(state, position, std::chrono::steady_clock::now());
  }
  if (!PauseAudioOutput()) return true;
  state->device_awake = false;
  return false;
}

// Sleeps until just past the next block boundary, or until a Start.
void WaitForBlockOrStart(FeederState* state, std::uint64_t position) {
  const auto lateness =
      static_cast<std::uint32_t>(kFillLatenessBytes * 1000 / (kBytesPerSecond * state->speed));
  const std::uint64_t starts = WaitForStart(
      state->starts_seen, static_cast<int>(FeederSleep(position, state->speed) + lateness));
  if (starts == state->starts_seen) return;
  state->starts_seen = starts;
  // A device lost since the last Start is opened again here, off the window's thread.
  StartAudioOutput(position);
  state->silent_fills = 0;
}

// Runs until CloseOutputStream; never allocates. Between polls it waits for the next block or
// a Start; while the device sleeps it waits for a Start alone.
void FeederThread() {
  RaiseAudioThreadPriority();
  FeederState state;
  state.starts_seen = StartCount();
  state.window_start = std::chrono::steady_clock::now();
  while (!feeder.stop.load(std::memory_order_acquire)) {
    if (!state.device_awake) {
      WakeForStart(&state);
      continue;
    }
    const std::uint64_t position = AudioOutputPosition();
    if (!Poll(&state, position)) continue;
    Measure(&state, position);
    WaitForBlockOrStart(&state, position);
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
  const bool reached = OpenAudioOutput(kStreamFormat, {output_ring.data(), kRingBytes});
  feeder.stop = false;
  feeder.quiet_after_starts = 0;
  feeder.settled = false;
  feeder.thread = std::thread(FeederThread);
  return reached;
}

void CloseOutputStream() {
  if (!feeder.thread.joinable()) return;
  feeder.stop = true;
  CancelStartWaits(true);
  feeder.thread.join();
  CancelStartWaits(false);
  // Only now: the device must not stop under a feeder still asking for its position.
  CloseAudioOutput();
}

bool PlayedOut(std::uint64_t starts) {
  return feeder.quiet_after_starts.load(std::memory_order_acquire) >= starts;
}

bool OutputStreamSettled() { return feeder.settled.load(std::memory_order_acquire); }
