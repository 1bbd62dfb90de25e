// The ways the Linux program reaches a sound device: libpulse straight on the user's sound
// server (linux_pulse.cpp) and SDL2's audio (linux_sdl.cpp), for ALSA alone or a driver SDL
// is asked for by name.
#pragma once

#include "playback/audio_device.h"

extern const AudioDevice kPulseDevice;
extern const AudioDevice kSdlDevice;
