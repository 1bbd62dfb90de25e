#include "synth/sound_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "export/wav_encoder.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sine.h"

namespace {

// The sound written out step by step from its recipe, with the draws taken from a copy of the
// generator's state: the parameters first, then one draw per sample before anything else of
// that sample, then the fade.
std::unique_ptr<SampleBuffer> ExpectedSound(std::uint32_t state) {
  RandomSource saved = random_source;
  random_source.state = state;
  const double f = 1 + NextRandom() / 32767.0;
  const double a = NextRandom() / 32767.0;
  auto sound = std::make_unique<SampleBuffer>();
  for (int i = 0; i < kSampleCount; ++i) {
    const double noise = 0.02 - NextRandom() * 0.04 / 32767;
    (*sound)[i] = 0.4 * Sine((f * 0.01) * i) + a * noise;
  }
  for (int k = 0; k < 100; ++k) (*sound)[44099 - k] *= k * 0.01;
  random_source = saved;
  return sound;
}

// Seeds whose second draw, the noise level, is the largest (A = 1) or nothing (A = 0).
std::uint32_t SeedWithNoiseLevelDraw(int draw) {
  for (std::uint32_t seed = 0;; ++seed) {
    SeedRandom(seed);
    NextRandom();
    if (NextRandom() == draw) return seed;
  }
}

TEST(SoundGenerator, FollowsTheRecipeSampleForSample) {
  for (std::uint32_t seed : {1u, 2u, 977u, 0xDEADBEEFu, SeedWithNoiseLevelDraw(32767)}) {
    const std::unique_ptr<SampleBuffer> expected = ExpectedSound(seed);
    SeedRandom(seed);
    GenerateSound();
    int mismatches = 0;
    for (int i = 0; i < kSampleCount && mismatches < 5; ++i) {
      if (sample_buffer[i] != (*expected)[i]) ++mismatches;
      EXPECT_EQ(sample_buffer[i], (*expected)[i]) << "seed " << seed << ", sample " << i;
    }
  }
}

TEST(SoundGenerator, AfterSeedOneUsesTheFirstDrawsAndEndsInSilence) {
  SeedRandom(1);
  GenerateSound();
  // The draws from state 1 are 41, 18467, 6334, 26500, 19169: f = 1 + 41/32767 and
  // A = 18467/32767, then one noise draw per sample. Sample 0 is A * noise_0 alone, since the
  // sine is zero there.
  const double f = 1 + 41 / 32767.0;
  const double a = 18467 / 32767.0;
  EXPECT_EQ(sample_buffer[0], a * (0.02 - 6334 * 0.04 / 32767));
  EXPECT_EQ(sample_buffer[1], 0.4 * Sine((f * 0.01) * 1) + a * (0.02 - 26500 * 0.04 / 32767));
  EXPECT_EQ(sample_buffer[2], 0.4 * Sine((f * 0.01) * 2) + a * (0.02 - 19169 * 0.04 / 32767));
  EXPECT_EQ(sample_buffer[44099], 0.0);
  EXPECT_NE(sample_buffer[44098], 0.0);

  // 44100 + 2 draws in all.
  SeedRandom(1);
  for (int i = 0; i < 44102; ++i) NextRandom();
  const std::uint32_t after_sound = random_source.state;
  SeedRandom(1);
  GenerateSound();
  EXPECT_EQ(random_source.state, after_sound);
}

TEST(SoundGenerator, StaysWithinPlusMinus042AndDependsOnlyOnTheState) {
  const std::uint32_t loudest_noise = SeedWithNoiseLevelDraw(32767);
  const std::uint32_t seeds[] = {1, 42, 31337, 0x80000000u, 0xFFFFFFFFu, loudest_noise};
  for (std::uint32_t seed : seeds) {
    SeedRandom(seed);
    GenerateSound();
    const SampleBuffer first = sample_buffer;
    double peak = 0;
    for (double x : first) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, 0.42) << "seed " << seed;
    EXPECT_GT(peak, 0.38) << "seed " << seed;  // the tone's 0.4 is really there

    sample_buffer.fill(0.5);  // whatever was there before must not matter
    SeedRandom(seed);
    GenerateSound();
    EXPECT_TRUE(sample_buffer == first) << "seed " << seed;
  }
  SeedRandom(43);
  GenerateSound();
  const SampleBuffer other = sample_buffer;
  SeedRandom(42);
  GenerateSound();
  EXPECT_FALSE(sample_buffer == other);
}

// FNV-1a over the 16-bit little-endian samples of the WAV file made from a fixed seed. This is
// the figure every platform must reproduce: it is what proves that the Windows build, with
// its own runtime, makes the very same sound. If the sound is changed on purpose, take the new
// value from this test's failure message and say why in the commit.
TEST(SoundGenerator, GoldenSoundForSeed20240601) {
  constexpr std::uint64_t kGoldenHash = 0x87728D0755292BCAull;
  SeedRandom(20240601);
  GenerateSound();
  auto wav = std::make_unique<WavFile>();
  EncodeWav(sample_buffer, wav.get());
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (int i = kWavHeaderBytes; i < kWavFileBytes; ++i) {
    hash = (hash ^ (*wav)[i]) * 0x100000001B3ull;
  }
  EXPECT_EQ(hash, kGoldenHash) << std::hex << "hash 0x" << hash;
}

}  // namespace
