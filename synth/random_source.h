// The program's one pseudo-random generator. Its sequence is fixed here, not taken from the C
// runtime, so a given state makes the same sound and the same colours on every platform.
// Only the UI thread draws from it; a caller with a RandomSource of its own draws from that one
// on any thread.
#pragma once

#include <cstdint>

struct RandomSource {
  std::uint32_t state = 1;  // the whole generator; 1 before any seeding
};

extern RandomSource random_source;

void SeedRandom(std::uint32_t seed);

// The next integer from 0 to 32767 inclusive from `source`. Inline: the sound draws once per
// sample.
inline int NextRandom(RandomSource* source) {
  // Unsigned arithmetic wraps modulo 2^32, which is exactly the generator's rule.
  source->state = source->state * 214013u + 2531011u;
  return static_cast<int>((source->state >> 16) & 0x7FFF);
}

inline int NextRandom() { return NextRandom(&random_source); }

// low + r * (high - low) / 32767 for the next draw r from `source`: both ends included. `high`
// may be below `low`.
inline double RandomBetween(RandomSource* source, double low, double high) {
  // 32767, not 32768: the largest draw must land exactly on `high`.
  return low + NextRandom(source) * (high - low) / 32767.0;
}

inline double RandomBetween(double low, double high) {
  return RandomBetween(&random_source, low, high);
}
