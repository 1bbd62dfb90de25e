// The program's one pseudo-random generator. Its sequence is fixed here, not taken from the C
// runtime, so a given state makes the same sound and the same colours on every platform.
// Only the UI thread draws from it.
#pragma once

#include <cstdint>

struct RandomSource {
  std::uint32_t state = 1;  // the whole generator; 1 before any seeding
};

extern RandomSource random_source;

void SeedRandom(std::uint32_t seed);

// The next integer from 0 to 32767 inclusive.
int NextRandom();

// low + r * (high - low) / 32767 for the next draw r: both ends included. `high` may be below
// `low`.
double RandomBetween(double low, double high);
