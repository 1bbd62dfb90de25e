#include "synth/random_source.h"

#include <gtest/gtest.h>

TEST(RandomSource, placeholder) { SeedRandom(1); EXPECT_EQ(NextRandom(), 41); }
