// The output: an AudioWorklet on the page reads the ring straight from the program's shared
// memory, 128 frames at a time at the audio context's 44.1 kHz, and adds what it took to the
// byte count in the shared record below, which is the play position. The context plays at
// 44100 frames a second itself, so the graph carries the ring's frames unchanged and the
// browser resamples only at its output, to whatever rate the system's device has.
//
// A browser lets a page sound only after the user has touched it: until the first press or key
// there is no context, and the device plays silence on the core's silent clock, so the feeder
// fills its silent pass and pauses as it does everywhere. A Start always comes from a touch,
// which is when the page makes the context; the position then holds where the sound begins
// until the worklet takes over from it, so no frame of it is lost to the wait. A context that
// could not be made leaves the device lost: the next Start opens it again, and the touch after
// makes a new context.
//
// The worklet copies the ring in JavaScript, on the browser's audio thread: it reads the
// program's memory straight, and the core's copy could only run in the program's own threads.
//
// Memory order: the worklet's every step is an atomic add to `position`, and the feeder's every
// read of it an atomic read-modify-write, so what the feeder wrote to a block before a read is
// seen by the worklet's steps after that read's value, three blocks before it reads the block.
#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "playback/audio_device.h"
#include "ports/web/web_page.h"

namespace {

// Shared with the page and its worklet, which read it at these offsets: position at 0, run at
// 8, live at 12, sounding at 16, failed at 20.
struct alignas(8) WebAudioShared {
  std::atomic<std::int64_t> position{0};  // bytes played; only grows
  std::atomic<std::int32_t> run{0};       // 1 while the device should play the ring
  std::atomic<std::int32_t> live{0};      // the page sets it once its worklet is playing
  std::atomic<std::int32_t> sounding{0};  // the page's: its context runs, the worklet may play
  std::atomic<std::int32_t> failed{0};    // the page's: its context could not be made
};

static_assert(sizeof(std::atomic<std::int64_t>) == 8 && sizeof(std::atomic<std::int32_t>) == 4);

// Before the worklet plays, the feeder's own view of the device.
struct WebAudio {
  SilentClock silence;   // runs from the first start until the next pause
  bool started = false;  // the first start has been made
  bool held = false;     // a Start is waiting for the worklet: the position holds
};

WebAudioShared shared;
WebAudio web;

void RaisePosition(std::int64_t to) {
  std::int64_t now = shared.position.load(std::memory_order_acquire);
  while (now < to && !shared.position.compare_exchange_weak(now, to, std::memory_order_acq_rel)) {
  }
}

bool Live() { return shared.live.load(std::memory_order_acquire) != 0; }

bool Open(const AudioFormat& format, const AudioRing& ring) {
  if (WebPageAudioAvailable() == 0) return false;
  web = WebAudio();
  ResetSilentClock(&web.silence, format);
  shared.position = 0;
  shared.live = 0;
  shared.run = 0;
  shared.failed = 0;
  WebPageAudioStart(&shared, ring.bytes, ring.size);
  return true;
}

bool Start(std::uint64_t from) {
  RaisePosition(static_cast<std::int64_t>(from));
  if (!web.started) {
    web.started = true;
    StartSilentClock(&web.silence, from);
  } else if (!Live()) {
    // The touch that made this Start is making the context: wait for it where the sound begins.
    web.held = true;
  }
  shared.run.store(1, std::memory_order_release);
  WebPageAudioChanged();
  return true;
}

std::uint64_t Position() {
  if (!Live() && !web.held) {
    RaisePosition(static_cast<std::int64_t>(SilentClockPosition(web.silence)));
  }
  return static_cast<std::uint64_t>(shared.position.fetch_add(0, std::memory_order_acq_rel));
}

bool Pause() {
  PauseSilentClock(&web.silence);
  shared.run.store(0, std::memory_order_release);
  if (Live()) WebPageAudioChanged();
  return true;
}

bool Lost() { return shared.failed.load(std::memory_order_acquire) != 0; }

void Close() {
  shared.run.store(0, std::memory_order_release);
  WebPageAudioClose();
}

const AudioDevice kWebDevice = {"web", false, Open, Start, Pause, Position, Lost, Close};

}  // namespace

const AudioDevice* const* AudioDevices() {
  static const AudioDevice* const kDevices[] = {&kWebDevice, nullptr};
  return kDevices;
}

// The page's sound is made on the browser's own audio thread, which the browser schedules; the
// feeder is a worker the page cannot raise.
bool RaiseAudioThreadPriority() { return false; }
