// Prints the window's shape as the core defines it: one line per row of the 400 x 300 window,
// '1' for a pixel inside, '0' outside. The tests compare Wine's region against it.
#include <cstdio>

#include "app/window_shape.h"

int main() {
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) std::putchar(InsideWindowShape(x, y) ? '1' : '0');
    std::putchar('\n');
  }
  return 0;
}
