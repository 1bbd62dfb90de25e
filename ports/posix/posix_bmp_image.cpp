#include "ports/posix/posix_bmp_image.h"

namespace {

std::uint32_t Word(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace

// The fields read, at their offsets from the start of the file (little-endian):
//   0  2  "BM"
//  10  4  offset of the first pixel row
//  18  4  width (signed)
//  22  4  height (signed; a negative height, top-down rows, is not the skin's form)
//  28  2  bits per pixel: 24
//  30  4  compression: 0, none
bool DecodeBmp24(const std::uint8_t* bytes, std::size_t size, Surface* surface) {
  constexpr std::size_t kHeaderBytes = 54;
  if (size < kHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M') return false;
  if ((Word(bytes + 28) & 0xFFFF) != 24 || Word(bytes + 30) != 0) return false;
  const auto width = static_cast<std::int32_t>(Word(bytes + 18));
  const auto height = static_cast<std::int32_t>(Word(bytes + 22));
  const std::size_t offset = Word(bytes + 10);
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  if (offset > size || (size - offset) / stride < static_cast<std::size_t>(height)) return false;
  surface->width = width;
  surface->height = height;
  surface->pixels.assign(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bytes + offset + stride * static_cast<std::size_t>(height - 1 - y);
    Color* to = surface->pixels.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) to[x] = MakeColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
  return true;
}
