#include "synth/random_source.h"

RandomSource random_source;

void SeedRandom(std::uint32_t seed) { random_source.state = seed; }

int NextRandom() {
  // Unsigned arithmetic wraps modulo 2^32, which is exactly the generator's rule.
  random_source.state = random_source.state * 214013u + 2531011u;
  return static_cast<int>((random_source.state >> 16) & 0x7FFF);
}

double RandomBetween(double low, double high) {
  // 32767, not 32768: the largest draw must land exactly on `high`.
  return low + NextRandom() * (high - low) / 32767.0;
}
