// The current sound: one second of samples, nominally within [-1, 1].
#pragma once

#include <array>

constexpr int kSampleRate = 44100;   // samples per second
constexpr int kSampleCount = 44100;  // one second

using SampleBuffer = std::array<double, kSampleCount>;

// Written only by GenerateSound on the UI thread; read by the feeder thread only while a sound
// plays, and GenerateSound is only called once playback has been stopped.
extern SampleBuffer sample_buffer;

void ClearSampleBuffer();
