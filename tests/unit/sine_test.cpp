#include "synth/sine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Distance in units in the last place between two doubles of the same sign; the order of the
// bit patterns of positive doubles is the order of their values.
std::int64_t UlpDistance(double a, double b) {
  if (std::signbit(a) != std::signbit(b)) {
    return std::numeric_limits<std::int64_t>::max();
  }
  std::int64_t ia, ib;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  return ia > ib ? ia - ib : ib - ia;
}

// Close to glibc's correctly rounded sin: within 2 ulps, or within 1e-15 where the result is
// so near zero that a sign or an ulp means nothing for a 16-bit sample.
::testing::AssertionResult CloseToStdSin(double x) {
  const double ours = Sine(x);
  const double reference = std::sin(x);
  if (std::fabs(ours - reference) <= 1e-15 && std::fabs(reference) < 1e-6) {
    return ::testing::AssertionSuccess();
  }
  if (UlpDistance(ours, reference) <= 2) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "Sine(" << x << ") = " << ours << ", std::sin gives " << reference << " ("
         << UlpDistance(ours, reference) << " ulps)";
}

// Every argument the generator uses lies in [0, 0.02 * 44100]; the steps below are those of
// the lowest, a middle and the highest pitch factor, then an odd step that lands everywhere.
TEST(Sine, MatchesStdSinOverTheGeneratorsRange) {
  const double steps[] = {0.01, 0.01 * (1 + 12345 / 32767.0), 0.02, 0.0007};
  for (double step : steps) {
    int failures = 0;
    for (int i = 0; i * step <= 0.02 * 44100 && failures < 5; ++i) {
      const ::testing::AssertionResult close = CloseToStdSin(step * i);
      if (!close) ++failures;
      EXPECT_TRUE(close) << "step " << step << ", i " << i;
    }
  }
}

// Each quadrant boundary k * pi/2 and each octant midpoint, and one ulp either side of both:
// a reduction that picks the wrong quadrant or loses the remainder's sign shows here first.
TEST(Sine, QuadrantsAndTheirBoundaries) {
  for (int k = -8; k <= 1124; ++k) {  // up to 882, the generator's largest argument
    const double centre = k * (M_PI / 4);
    for (double x : {std::nextafter(centre, -1e9), centre, std::nextafter(centre, 1e9)}) {
      EXPECT_TRUE(CloseToStdSin(x)) << "k " << k;
    }
  }
  struct Case {
    double x;
    double value;
  };
  // The sign of each quadrant, well inside it, and the peaks, which must be exact.
  const Case exact[] = {{0.0, 0.0},           {M_PI / 2, 1.0},     {-M_PI / 2, -1.0},
                        {3 * M_PI / 2, -1.0}, {5 * M_PI / 2, 1.0}, {281 * M_PI / 2, 1.0}};
  for (const Case& c : exact) EXPECT_EQ(Sine(c.x), c.value) << c.x;
  const double quadrant_signs[] = {1, 1, -1, -1};
  for (int q = 0; q < 8; ++q) {
    const double x = (q + 0.5) * (M_PI / 2);
    EXPECT_EQ(std::copysign(1.0, Sine(x)), quadrant_signs[q % 4]) << "quadrant " << q;
    EXPECT_EQ(std::copysign(1.0, Sine(-x)), -quadrant_signs[q % 4]) << "quadrant " << -q - 1;
  }
}

}  // namespace
