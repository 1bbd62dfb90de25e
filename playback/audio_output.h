// The output the feeder plays the ring through: the best of the port's devices (AudioDevices)
// that answers, or, while none is reached, the core's silent device, which plays nowhere at a
// device's pace so the feeder keeps its rhythm and lets it sleep after a pass of silence.
//
// PLINKBOX_AUDIO names the one device to use, on every port; without it every device that is
// not kept for being named is tried, best first. A device that goes away is replaced by the
// silent one at the position it had got to, and a device that cannot start is taken for one
// that went away. A better device than the one in use is looked for at a Start: at once after
// one went away, else at most every 2 s. A device taken over goes on from the position where
// the one before left it.
//
// Open and close on the UI thread with no feeder running; the others on the feeder thread.
#pragma once

#include <cstdint>

#include "playback/audio_device.h"

// Opens the best device that answers for `format` and starts it on `ring` at 0; the silent
// device when none does. True when a real device was reached.
bool OpenAudioOutput(const AudioFormat& format, const AudioRing& ring);

// The bytes played since the output opened, never wrapping. A device that has gone away is
// left here for the silent one, which goes on from its position. Never blocks.
std::uint64_t AudioOutputPosition();

// Pauses the device in use: false when it cannot pause and goes on playing.
bool PauseAudioOutput();

// A Start, or the wake-up after a pause: looks for a better device as the rules above allow,
// then plays the ring from byte count `from` on (see AudioDevice::start).
void StartAudioOutput(std::uint64_t from);

// Closes whatever device is open. The output may be opened again.
void CloseAudioOutput();
