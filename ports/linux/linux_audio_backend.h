// The ways the Linux program reaches a sound device, all in one shape: libpulse straight on
// the user's sound server (linux_pulse.cpp), SDL2's audio (linux_sdl.cpp) where no server
// answers or when SDL_AUDIODRIVER names a driver, and no device at all (linux_no_device.cpp)
// while neither is reached. linux_audio.cpp chooses one and calls through it; nothing else
// asks which one it has.
//
// Each operation keeps the promise of the door's call it serves (platform/platform.h), on the
// same thread: open and close on the UI thread (or on the feeder thread when the choice
// changes, with nothing else calling), the others on the feeder thread once `play` has run.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct LinuxAudioBackend {
  // Reaches the device for `format`, paused, taking nothing yet. False, with nothing left
  // open, when it cannot.
  bool (*open)(const AudioFormat& format);
  // Hands over the looping `ring` of `bytes` and starts taking it at byte count `from`: the
  // position continues from there, so a device taken over from another keeps its count.
  void (*play)(const std::uint8_t* ring, std::uint32_t bytes, std::uint64_t from);
  // The bytes taken from the ring so far; never blocks or allocates.
  std::uint64_t (*position)();
  // Stops taking the ring until `resume`. False when the device goes on taking it.
  bool (*pause)();
  // Takes the ring again at byte count `from` (never below the position).
  void (*resume)(std::uint64_t from);
  // Whether the device has gone away (its server quit, unplugged): it takes nothing more and
  // must be closed and reached again. Never blocks.
  bool (*lost)();
  // Stops the device; it no longer reads the ring once this returns.
  void (*close)();
};

extern const LinuxAudioBackend kPulseBackend;
extern const LinuxAudioBackend kSdlBackend;
extern const LinuxAudioBackend kNoDevice;
