// Software drawing surfaces: the few GDI-like operations the display needs, done in memory so
// that every pixel of every frame can be checked by a test.
#pragma once

#include <cstdint>
#include <vector>

// A colour as 0x00RRGGBB. This is the layout of a 32-bit Windows DIB and of cairo's RGB24, so
// both backends can show a surface without converting it.
using Color = std::uint32_t;

constexpr Color MakeColor(int red, int green, int blue) {
  return (static_cast<Color>(red & 0xFF) << 16) | (static_cast<Color>(green & 0xFF) << 8) |
         static_cast<Color>(blue & 0xFF);
}

struct Surface {
  int width = 0;              // pixels per row
  int height = 0;             // rows
  std::vector<Color> pixels;  // row after row from the top, width * height entries
  int current_x = 0;          // the pen position that MoveTo sets and LineTo moves
  int current_y = 0;
};

// Gives `surface` a `width` x `height` bitmap, all black.
void ResizeSurface(Surface* surface, int width, int height);

// A plain copy (SRCCOPY) of the `width` x `height` block at (0, 0) of `from` to (x, y) of `to`;
// whatever falls outside either surface is left out.
void CopySurface(const Surface& from, Surface* to, int x, int y, int width, int height);

// Sets the current point without drawing.
void MoveTo(Surface* surface, int x, int y);

// Draws a solid line in `pen` from the current point up to, but not including, (x, y), and
// leaves the current point there: the end point belongs to the next segment. The line is the
// one-pixel line's pixels, each the top left of a `width` x `width` square, so a line drawn
// at twice the coordinates with a pen 2 wide covers what the one-pixel line covers, doubled.
void LineTo(Surface* surface, int x, int y, Color pen, int width = 1);

// Fits `from` to `to`'s size: a smaller `to` gets the average of the part of `from` each of its
// pixels covers, exactly weighted (a box filter), a larger one the nearest pixel.
void ResampleSurface(const Surface& from, Surface* to);

// The pixel at (x, y); 0 (black) outside the surface.
Color PixelAt(const Surface& surface, int x, int y);
