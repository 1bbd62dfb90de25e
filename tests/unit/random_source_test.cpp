#include "synth/random_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// The state whose next draw is `draw`, found by walking seeds from 0. Each draw value turns up
// about once in 32768 seeds, so the walk is short.
std::uint32_t SeedBeforeDraw(int draw) {
  for (std::uint32_t seed = 0;; ++seed) {
    SeedRandom(seed);
    if (NextRandom() == draw) return seed;
  }
}

TEST(RandomSource, SequenceFromSeedOneAndFromTheUnseededState) {
  // The generator's published first draws from state 1, worked out by hand from
  // state = state * 214013 + 2531011, draw = (state >> 16) & 0x7FFF.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

  random_source = RandomSource();  // never seeded: holds 1
  for (int value : expected) EXPECT_EQ(NextRandom(), value);

  SeedRandom(1);
  for (int value : expected) EXPECT_EQ(NextRandom(), value);
}

TEST(RandomSource, StateWrapsModulo2To32AndDrawsKeep15Bits) {
  struct Case {
    std::uint32_t seed;
    std::uint32_t state_after;  // seed * 214013 + 2531011 mod 2^32, by hand
    int draw;                   // bits 16..30 of it
  };
  const Case cases[] = {
      {0u, 2531011u, 38},
      {0xFFFFFFFFu, 2316998u, 35},         // -214013 + 2531011
      {0x80000000u, 0x80269EC3u, 0x0026},  // bit 31 is set after the step and must not show
      {2u, 2959037u, 45},
  };
  for (const Case& c : cases) {
    SeedRandom(c.seed);
    EXPECT_EQ(NextRandom(), c.draw) << "seed " << c.seed;
    EXPECT_EQ(random_source.state, c.state_after) << "seed " << c.seed;
  }
}

TEST(RandomSource, RandomBetweenReachesBothEndsForEitherOrder) {
  const std::uint32_t seed_for_0 = SeedBeforeDraw(0);
  const std::uint32_t seed_for_max = SeedBeforeDraw(32767);
  struct Case {
    double low, high;
  };
  const Case cases[] = {{0, 1}, {1, 2}, {0, 10}, {50, 106}, {0.02, -0.02}, {3.5, -7.25}};
  for (const Case& c : cases) {
    SeedRandom(seed_for_0);
    EXPECT_EQ(RandomBetween(c.low, c.high), c.low) << c.low << ".." << c.high;
    SeedRandom(seed_for_max);
    EXPECT_EQ(RandomBetween(c.low, c.high), c.high) << c.low << ".." << c.high;
  }
  for (std::uint32_t seed : {1u, 12345u, seed_for_0, seed_for_max}) {
    SeedRandom(seed);
    EXPECT_EQ(RandomBetween(0.37, 0.37), 0.37);
  }
}

TEST(RandomSource, RandomBetweenDividesBy32767) {
  // Truncated, RandomBetween(0, 10) is 10 for the top draw only, and steps to 1 between 3276
  // and 3277: a divisor of 32768 would give 9 for the top draw.
  struct Case {
    int draw;
    int truncated;
  };
  const Case cases[] = {{0, 0},     {1, 0},     {3276, 0},  {3277, 1},
                        {16383, 4}, {16384, 5}, {32766, 9}, {32767, 10}};
  for (const Case& c : cases) {
    SeedRandom(SeedBeforeDraw(c.draw));
    EXPECT_EQ(static_cast<int>(RandomBetween(0, 10)), c.truncated) << "draw " << c.draw;
  }
  SeedRandom(SeedBeforeDraw(16384));
  EXPECT_EQ(RandomBetween(1, 2), 1 + 16384 / 32767.0);
}

}  // namespace
