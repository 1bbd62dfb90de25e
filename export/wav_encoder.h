// The WAV file the program writes: one second of 16-bit mono PCM at 44100 Hz.
#pragma once

#include <array>
#include <cstdint>

#include "synth/sample_buffer.h"

constexpr int kWavHeaderBytes = 44;
constexpr int kWavDataBytes = kSampleCount * 2;
constexpr int kWavFileBytes = kWavHeaderBytes + kWavDataBytes;  // 88244
constexpr int kExportScale = 32765;                             // applied after limiting to [-1, 1]

using WavFile = std::array<std::uint8_t, kWavFileBytes>;

// Encodes `samples` as the complete file, header and data, into `file`.
void EncodeWav(const SampleBuffer& samples, WavFile* file);

// The 16-bit value stored for one sample.
std::int16_t ExportSample(double x);
