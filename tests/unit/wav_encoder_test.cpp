/*
 * Encodes known sample buffers into an in-memory WAV file and checks the bytes. The header is read
 * back field by field at fixed offsets, and the samples as signed 16-bit values after it. The
 * helpers assemble numbers byte by byte, so the results don't depend on the byte order of the
 * machine running the tests.
 */
#include "export/wav_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Starts at the highest byte and shifts it up as lower ones join: bytes 03 80 give 0x80, then
// 0x8003. The size must be at most 4 to fit the result.
std::uint32_t LittleEndianAt(const WavFile& wav, int offset, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | wav[offset + i];
  return value;
}

std::int16_t SampleAt(const WavFile& wav, int i) {
  return static_cast<std::int16_t>(LittleEndianAt(wav, kWavHeaderBytes + 2 * i, 2));
}

TEST(WavEncoder, HeaderFieldByField) {
  auto samples = std::make_unique<SampleBuffer>();
  samples->fill(0.3);  // the header is the same whatever the sound
  auto wav = std::make_unique<WavFile>();
  // A non-zero filler, so a header byte the encoder leaves unwritten can't pass for a zero.
  wav->fill(0xEE);
  EncodeWav(*samples, wav.get());

  struct Text {
    int offset;
    const char* text;
  };
  for (const Text& field : {Text{0, "RIFF"}, Text{8, "WAVE"}, Text{12, "fmt "}, Text{36, "data"}}) {
    // The tags have no terminating NUL in the file, so the length of 4 is given explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&(*wav)[field.offset]), 4), field.text)
        << "offset " << field.offset;
  }
  struct Number {
    int offset, size;
    std::uint32_t value;
  };
  const Number numbers[] = {
      {4, 4, 88236},   // file length less 8
      {16, 4, 16},     // format chunk length
      {20, 2, 1},      // PCM
      {22, 2, 1},      // mono
      {24, 4, 44100},  // samples per second
      {28, 4, 88200},  // bytes per second
      {32, 2, 2},      // bytes per sample frame
      {34, 2, 16},     // bits per sample
      {40, 4, 88200},  // sample data length
  };
  for (const Number& field : numbers) {
    EXPECT_EQ(LittleEndianAt(*wav, field.offset, field.size), field.value)
        << "offset " << field.offset;
  }
  EXPECT_EQ(kWavFileBytes, 44 + 88200);
  // 0.3 * 32765 is 9829.5, cut to 9829.
  EXPECT_EQ(SampleAt(*wav, 44099), static_cast<std::int16_t>(0.3 * 32765));  // the last is written
}

TEST(WavEncoder, LimitsToOneThenScalesBy32765TowardZero) {
  struct Case {
    double sample;
    int stored;
  };
  // Halves show the rounding: 0.5 * 32765 is 16382.5 and becomes 16382, and the negative mirrors
  // it, where rounding down would give -16383.
  const Case cases[] = {
      {1.0, 32765},   {2.0, 32765},     {1e300, 32765},     {-1.0, -32765},
      {-2.0, -32765}, {-1e300, -32765}, {0.0, 0},           {-0.0, 0},
      {0.5, 16382},   {-0.5, -16382},   {1e-5, 0},          {-1e-5, 0},
      {0.42, 13761},  {-0.42, -13761},  {1.0000001, 32765},  // over 1: limited first, so no 16-bit
                                                             // overflow past 32767
  };
  constexpr int kCases = sizeof cases / sizeof cases[0];
  auto samples = std::make_unique<SampleBuffer>();
  samples->fill(0.0);
  for (int i = 0; i < kCases; ++i) (*samples)[i] = cases[i].sample;
  auto wav = std::make_unique<WavFile>();
  EncodeWav(*samples, wav.get());
  for (int i = 0; i < kCases; ++i) {
    // The conversion is checked both alone and through the encoded file.
    EXPECT_EQ(ExportSample(cases[i].sample), cases[i].stored) << cases[i].sample;
    EXPECT_EQ(SampleAt(*wav, i), cases[i].stored) << cases[i].sample;
  }
  // Little-endian on disk: -32765 is 0x8003.
  EXPECT_EQ((*wav)[kWavHeaderBytes + 2 * 3], 0x03);
  // Sample 3 is the -1.0 case, two bytes per sample after the header.
  EXPECT_EQ((*wav)[kWavHeaderBytes + 2 * 3 + 1], 0x80);
}

TEST(WavEncoder, SilenceIsAllZeroSampleBytes) {
  auto samples = std::make_unique<SampleBuffer>();
  samples->fill(0.0);
  auto wav = std::make_unique<WavFile>();
  wav->fill(0xEE);
  EncodeWav(*samples, wav.get());
  for (int i = kWavHeaderBytes; i < kWavFileBytes; ++i) ASSERT_EQ((*wav)[i], 0) << "byte " << i;
}

}  // namespace
