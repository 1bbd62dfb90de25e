#include "ports/posix/posix_bmp_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/surface.h"

namespace {

void PutWord(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 3 x 2 picture as a 24-bit BMP: rows of 9 bytes padded to 12 and stored bottom row first,
// each pixel as blue, green, red. No two pixels alike, and none the same read either way round,
// so a flipped row order, a missed padding or swapped red and blue all show.
std::vector<std::uint8_t> SmallBmp() {
  std::vector<std::uint8_t> bytes(54, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  PutWord(&bytes, 10, 54);
  PutWord(&bytes, 14, 40);
  PutWord(&bytes, 18, 3);
  PutWord(&bytes, 22, 2);
  bytes[26] = 1;
  bytes[28] = 24;
  const std::uint8_t bottom[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                 0x07, 0x08, 0x09, 0xEE, 0xEE, 0xEE};
  const std::uint8_t top[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60,
                              0x70, 0x80, 0x90, 0xEE, 0xEE, 0xEE};
  bytes.insert(bytes.end(), bottom, bottom + sizeof bottom);
  bytes.insert(bytes.end(), top, top + sizeof top);
  PutWord(&bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

TEST(BmpImage, DecodesRowsTopDownAsRgb) {
  const std::vector<std::uint8_t> bytes = SmallBmp();
  Surface surface;
  ASSERT_TRUE(DecodeBmp24(bytes.data(), bytes.size(), &surface));
  ASSERT_EQ(surface.width, 3);
  ASSERT_EQ(surface.height, 2);
  EXPECT_EQ(surface.pixels, (std::vector<Color>{0x302010, 0x605040, 0x908070,  // top row
                                                0x030201, 0x060504, 0x090807}));
}

TEST(BmpImage, RefusesWhatIsNotTheSkinsForm) {
  struct Case {
    const char* why;
    std::size_t at;       // the byte changed
    std::uint32_t value;  // its new 32-bit value, or a length for `cut`
    bool cut;             // the file is cut to `value` bytes instead
  };
  const Case cases[] = {
      {"not a BMP", 0, 'X' | 'M' << 8 | 0x4000 << 16, false},
      {"32 bits per pixel", 28, 32, false},
      {"run-length compressed", 30, 1, false},
      {"top-down rows (negative height)", 22, static_cast<std::uint32_t>(-2), false},
      {"no width", 18, 0, false},
      {"pixels said to start past the end", 10, 1000, false},
      {"the last row one byte short", 0, 54 + 12 + 11, true},
      {"the header cut short", 0, 53, true},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = SmallBmp();
    if (c.cut) {
      bytes.resize(c.value);
    } else {
      PutWord(&bytes, c.at, c.value);
    }
    Surface surface;
    ResizeSurface(&surface, 1, 1);
    EXPECT_FALSE(DecodeBmp24(bytes.data(), bytes.size(), &surface)) << c.why;
    EXPECT_EQ(surface.width, 1) << c.why << ": the surface was changed";
  }
}

}  // namespace
