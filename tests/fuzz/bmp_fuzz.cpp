// The BMP reader (DecodeBmp24), which reads the skin's file: any bytes are either refused with
// the surface untouched, or give a picture whose pixels fill exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ports/posix/posix_bmp_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Surface surface;
  surface.width = -7;
  surface.height = -9;
  surface.pixels.assign(3, 0xABCDEFu);
  if (!DecodeBmp24(data, size, &surface)) {
    if (surface.width != -7 || surface.height != -9 || surface.pixels.size() != 3 ||
        surface.pixels[0] != 0xABCDEFu) {
      std::abort();
    }
    return 0;
  }
  if (surface.width <= 0 || surface.height <= 0 ||
      surface.pixels.size() != static_cast<std::size_t>(surface.width) * surface.height) {
    std::abort();
  }
  for (const Color pixel : surface.pixels) {
    if ((pixel & 0xFF000000u) != 0) std::abort();
  }
  return 0;
}
