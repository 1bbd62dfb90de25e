#include "export/wav_encoder.h"

#include <cstring>

// The file, all integers little-endian:
//   offset size  content
//   0      4     "RIFF"
//   4      4     88236, the file length less 8
//   8      8     "WAVEfmt "
//   16     4     16, the length of the format chunk
//   20     2     1, PCM
//   22     2     1 channel
//   24     4     44100 samples per second
//   28     4     88200 bytes per second
//   32     2     2 bytes per sample frame
//   34     2     16 bits per sample
//   36     4     "data"
//   40     4     88200, the length of the sample data
//   44     88200 44100 signed 16-bit samples
// Every field is a constant: a file always holds exactly one second.

namespace {

std::uint8_t* PutText(std::uint8_t* at, const char* text) {
  const std::size_t length = std::strlen(text);
  std::memcpy(at, text, length);
  return at + length;
}

std::uint8_t* PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *at++ = static_cast<std::uint8_t>(value >> (8 * i));
  return at;
}

}  // namespace

std::int16_t ExportSample(double x) {
  if (x > 1) x = 1;
  if (x < -1) x = -1;
  // 32765, not 32767: the value stored for 1.0 stays clear of the 16-bit limit.
  return static_cast<std::int16_t>(x * kExportScale);
}

void EncodeWav(const SampleBuffer& samples, WavFile* file) {
  std::uint8_t* at = file->data();
  at = PutText(at, "RIFF");
  at = PutLittleEndian(at, kWavFileBytes - 8, 4);
  at = PutText(at, "WAVEfmt ");
  at = PutLittleEndian(at, 16, 4);
  at = PutLittleEndian(at, 1, 2);
  at = PutLittleEndian(at, 1, 2);
  at = PutLittleEndian(at, kSampleRate, 4);
  at = PutLittleEndian(at, kSampleRate * 2, 4);
  at = PutLittleEndian(at, 2, 2);
  at = PutLittleEndian(at, 16, 2);
  at = PutText(at, "data");
  at = PutLittleEndian(at, kWavDataBytes, 4);
  for (double x : samples) {
    at = PutLittleEndian(at, static_cast<std::uint16_t>(ExportSample(x)), 2);
  }
}
