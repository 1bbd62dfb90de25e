#include "synth/sine.h"

#include <cmath>

namespace {

// pi/2 split in three: the first two have 33 significant bits, so n * part is exact for the
// quadrant counts |n| < 2^20 that arguments below 10^5 give, and the reduction loses nothing.
constexpr double kHalfPi1 = 1.5707963267341256;
constexpr double kHalfPi2 = 6.077100506303966e-11;
constexpr double kHalfPi3 = 2.0222662487959506e-21;
constexpr double kTwoOverPi = 0.6366197723675814;

// Taylor series to the 19th and 20th power: on |r| <= pi/4 the first term left out is below
// 10^-19, far under the rounding of the sum.
double SineKernel(double r) {
  const double r2 = r * r;
  double sum = 1.0 / 121645100408832000.0;  // 1/19!
  sum = sum * r2 - 1.0 / 355687428096000.0;
  sum = sum * r2 + 1.0 / 1307674368000.0;
  sum = sum * r2 - 1.0 / 6227020800.0;
  sum = sum * r2 + 1.0 / 39916800.0;
  sum = sum * r2 - 1.0 / 362880.0;
  sum = sum * r2 + 1.0 / 5040.0;
  sum = sum * r2 - 1.0 / 120.0;
  sum = sum * r2 + 1.0 / 6.0;
  return r - r * r2 * sum;
}

double CosineKernel(double r) {
  const double r2 = r * r;
  double sum = 1.0 / 2432902008176640000.0;  // 1/20!
  sum = sum * r2 - 1.0 / 6402373705728000.0;
  sum = sum * r2 + 1.0 / 20922789888000.0;
  sum = sum * r2 - 1.0 / 87178291200.0;
  sum = sum * r2 + 1.0 / 479001600.0;
  sum = sum * r2 - 1.0 / 3628800.0;
  sum = sum * r2 + 1.0 / 40320.0;
  sum = sum * r2 - 1.0 / 720.0;
  sum = sum * r2 + 1.0 / 24.0;
  sum = sum * r2 - 0.5;
  return 1.0 + r2 * sum;
}

}  // namespace

double Sine(double x) {
  const double n = std::floor(x * kTwoOverPi + 0.5);
  const double r = ((x - n * kHalfPi1) - n * kHalfPi2) - n * kHalfPi3;
  switch (static_cast<long long>(n) & 3) {
    case 0: return SineKernel(r);
    case 1: return CosineKernel(r);
    case 2: return -SineKernel(r);
    default: return -CosineKernel(r);
  }
}
