// Prints the window's shape as the core defines it at a scale (in 96ths, 96 if none is given):
// one line per row of device pixels of the 400 x 300 window, '1' for a pixel inside, '0'
// outside. The tests compare Wine's region, and the Linux program's outline, against it.
#include <cstdio>
#include <cstdlib>

#include "app/window_shape.h"

int main(int argc, char** argv) {
  const int scale = argc > 1 ? std::atoi(argv[1]) : kUnitScale;
  if (scale <= 0) return 2;
  for (int y = 0; y < ScaledLength(300, scale); ++y) {
    for (int x = 0; x < ScaledLength(400, scale); ++x) {
      std::putchar(InsideWindowShape(x, y, scale) ? '1' : '0');
    }
    std::putchar('\n');
  }
  return 0;
}
