// The output: an AudioWorklet on the page reads the ring straight from the program's shared
// memory, 128 frames at a time at the audio context's 44.1 kHz, and adds what it took to the
// byte count in the shared record below, which is the play position. The context plays at
// 44100 frames a second itself, so the graph carries the ring's frames unchanged and the
// browser resamples only at its output, to whatever rate the system's device has.
//
// A browser lets a page sound only after the user has touched it: until the first press or key
// there is no context, and the "device" is a clock that plays silence, so the feeder fills its
// silent pass and pauses as it does everywhere. A Start always comes from a touch, which is
// when the page makes the context; the position then holds where the sound begins until the
// worklet takes over from it, so no frame of it is lost to the wait.
//
// Memory order: the worklet's every step is an atomic add to `position`, and the feeder's every
// read of it an atomic read-modify-write, so what the feeder wrote to a block before a read is
// seen by the worklet's steps after that read's value, three blocks before it reads the block.
#include <emscripten/emscripten.h>

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "ports/web/web_page.h"

namespace {

// Shared with the page and its worklet, which read it at these offsets: position at 0, run at
// 8, live at 12, sounding at 16.
struct alignas(8) WebAudioShared {
  std::atomic<std::int64_t> position{0};  // bytes played; only grows
  std::atomic<std::int32_t> run{0};       // 1 while the device should play the ring
  std::atomic<std::int32_t> live{0};      // the page sets it once its worklet is playing
  std::atomic<std::int32_t> sounding{0};  // the page's: its context runs, the worklet may play
};

static_assert(sizeof(std::atomic<std::int64_t>) == 8 && sizeof(std::atomic<std::int32_t>) == 4);

// Before the worklet plays, the feeder's own view of the silent device.
struct SilentClock {
  bool held = false;         // a Start is waiting for the worklet: the position holds
  std::int64_t base = 0;     // the position when the clock last started
  double since_ms = 0;       // and when, on the feeder's clock
  int bytes_per_second = 0;  // of the format opened
};

WebAudioShared shared;
SilentClock silent_clock;

void RaisePosition(std::int64_t to) {
  std::int64_t now = shared.position.load(std::memory_order_acquire);
  while (now < to && !shared.position.compare_exchange_weak(now, to, std::memory_order_acq_rel)) {
  }
}

void StartSilentClock() {
  silent_clock.base = shared.position.load(std::memory_order_acquire);
  silent_clock.since_ms = emscripten_get_now();
}

}  // namespace

bool OpenAudioOutput(const AudioFormat& format) {
  if (WebPageAudioAvailable() == 0) return false;
  silent_clock = SilentClock();
  silent_clock.bytes_per_second = format.frames_per_second * format.channels * 2;  // 16-bit
  shared.position = 0;
  shared.live = 0;
  shared.run = 0;
  return true;
}

void PlayLoopingBuffer(const std::uint8_t* ring, std::uint32_t bytes) {
  StartSilentClock();
  shared.run.store(1, std::memory_order_release);
  WebPageAudioStart(&shared, ring, bytes);
}

std::uint64_t AudioBytesPlayed() {
  if (shared.live.load(std::memory_order_acquire) != 0) {
    return static_cast<std::uint64_t>(shared.position.fetch_add(0, std::memory_order_acq_rel));
  }
  if (shared.run.load(std::memory_order_acquire) != 0 && !silent_clock.held) {
    const double elapsed_ms = emscripten_get_now() - silent_clock.since_ms;
    const auto bytes = static_cast<std::int64_t>(elapsed_ms * silent_clock.bytes_per_second / 1000);
    // Whole frames, as a device counts them.
    RaisePosition((silent_clock.base + bytes) / 4 * 4);
  }
  return static_cast<std::uint64_t>(shared.position.fetch_add(0, std::memory_order_acq_rel));
}

bool PauseAudioOutput() {
  shared.run.store(0, std::memory_order_release);
  if (shared.live.load(std::memory_order_acquire) != 0) WebPageAudioChanged();
  return true;
}

void ResumeAudioOutput(std::uint64_t from) {
  RaisePosition(static_cast<std::int64_t>(from));
  if (shared.live.load(std::memory_order_acquire) == 0) {
    // The touch that made this Start is making the context: wait for it where the sound begins.
    silent_clock.held = true;
  }
  shared.run.store(1, std::memory_order_release);
  WebPageAudioChanged();
}

void CloseAudioOutput() {
  shared.run.store(0, std::memory_order_release);
  WebPageAudioClose();
}

// The page's sound is made on the browser's own audio thread, which the browser schedules; the
// feeder is a worker the page cannot raise.
bool RaiseAudioThreadPriority() { return false; }
