// The skin's picture file: an uncompressed 24-bit BMP, as Windows keeps it as a bitmap resource.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Decodes the `size` bytes of a BMP file into `surface`. Reads the skin's own form only:
// uncompressed, 24 bits per pixel, rows bottom-up and padded to 4 bytes. False, with `surface`
// untouched, for anything else or for a file cut short.
bool DecodeBmp24(const std::uint8_t* bytes, std::size_t size, Surface* surface);
