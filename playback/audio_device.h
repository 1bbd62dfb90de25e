// The shape every port's sound device takes, and what they all share: the ring's copy and the
// clock of a device that plays nowhere. Each port lists its devices, best first, through the
// door (AudioDevices); the core chooses one and calls through it (playback/audio_output.h), so
// no port asks which device it has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// The looping buffer a device replays: it lives as long as the process.
struct AudioRing {
  const std::uint8_t* bytes;  // the ring's first byte
  std::uint32_t size;         // its length, a whole number of frames
};

// One way of reaching a sound device. Open and close run on the UI thread, or on the feeder
// thread when the core changes devices with nothing else calling; the others on the feeder
// thread. The device reads the ring on a thread of its own while the feeder writes it: a
// position returned must be read with acquire ordering against the device's release, and the
// device must see the feeder's writes to a block before it comes round to that block again (a
// device thread that takes a lock or an atomic to read the ring does; each device says how).
struct AudioDevice {
  const char* name;      // as PLINKBOX_AUDIO names it
  bool only_when_named;  // tried only when PLINKBOX_AUDIO names it
  // Reaches the device for `format`, taking nothing from `ring` yet. False, with nothing left
  // open, when it cannot. The position starts at 0.
  bool (*open)(const AudioFormat& format, const AudioRing& ring);
  // Plays the ring from byte count `from` on (never below the position: the device skips the
  // bytes in between, which are silence, or goes on from where it is when it cannot skip). On
  // a device already playing it only raises the position. It may take as long as reaching the
  // device takes, but no longer. False when the device cannot play: it is then lost.
  bool (*start)(std::uint64_t from);
  // Stops taking the ring: the position holds, and neither the process nor a sound server
  // wakes for it. False when this device cannot pause: it goes on playing the ring.
  bool (*pause)();
  // The bytes taken from the ring so far, never wrapping. Never blocks or allocates.
  std::uint64_t (*position)();
  // Whether the device has gone away (unplugged, its server gone): it takes nothing more and
  // must be closed and reached again. Never blocks.
  bool (*lost)();
  // Stops the device; it no longer reads the ring once this returns.
  void (*close)();
};

// Copies `length` bytes of `ring` from byte count `position` on into `out`, from the ring's
// start again past its end. For the device's own thread: no lock, no allocation.
void CopyRing(const AudioRing& ring, std::uint64_t position, std::uint8_t* out, std::size_t length);

// Microseconds on the clock the device layer keeps time by: the steady clock, or the one
// UseAudioClock put in its place. Any thread.
std::uint64_t AudioClockMicroseconds();

// Puts `clock` in the steady clock's place (nullptr puts it back), for tests that step time on
// their own. Only while no output is open.
void UseAudioClock(std::uint64_t (*clock)());

// A device that plays nowhere at a real one's pace: the position moves with the clock while
// it runs and holds while it is paused. The core's silent device is one; a port whose device
// is silent for a while of its own (the page before its audio context runs) keeps another.
struct SilentClock {
  std::uint64_t frames_per_second = 0;
  std::uint32_t frame_bytes = 4;
  std::uint64_t position = 0;  // the count when `since` began, or where it holds
  std::uint64_t since = 0;     // on AudioClockMicroseconds
  bool running = false;
};

// Paused at 0, for `format`.
void ResetSilentClock(SilentClock* clock, const AudioFormat& format);
// Runs on from `from`, or from the position when that is further.
void StartSilentClock(SilentClock* clock, std::uint64_t from);
// Holds the position where it has got to.
void PauseSilentClock(SilentClock* clock);
// The bytes played so far, in whole frames.
std::uint64_t SilentClockPosition(const SilentClock& clock);
