// The looping output straight on a PulseAudio server (PipeWire serves the same protocol): a
// playback stream fed from the ring by libpulse's own thread, corked while the program is silent
// so that the process does not wake for it, and the server only at the sink's latency.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Connects to the user's sound server and makes the stream, corked. False, with nothing left
// behind, when no server answers.
bool OpenPulseOutput(const AudioFormat& format);
void PlayPulseRing(const std::uint8_t* ring, std::uint32_t bytes);
std::uint64_t PulseBytesPlayed();
void PausePulseOutput();
void ResumePulseOutput(std::uint64_t from);
void ClosePulseOutput();
