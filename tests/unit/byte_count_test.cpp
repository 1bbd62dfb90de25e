// The widening of waveOut's 32-bit play position, tested on the host: each row feeds a series of
// 32-bit readings and says what the 64-bit count must be after each one.
#include "ports/windows/byte_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::vector<std::uint32_t> readings;
  std::vector<std::uint64_t> expected;
};

constexpr std::uint64_t k4G = std::uint64_t{1} << 32;

const Case kCases[] = {
    {"grows without a wrap", {0, 176, 32000, 0xFFFFFFFF}, {0, 176, 32000, 0xFFFFFFFF}},
    {"the same reading twice is no wrap", {5000, 5000, 5001}, {5000, 5000, 5001}},
    {"a smaller reading is one wrap", {0xFFFFFF00, 0x100}, {0xFFFFFF00, k4G + 0x100}},
    {"wrapping to exactly zero", {0xFFFFFFFC, 0}, {0xFFFFFFFC, k4G}},
    {"wraps add up and later readings keep them",
     {0xF0000000, 0x10, 0x80000000, 0xF0000000, 0x20, 0x30},
     {0xF0000000, k4G + 0x10, k4G + 0x80000000, k4G + 0xF0000000, 2 * k4G + 0x20, 2 * k4G + 0x30}},
};

TEST(WidenByteCount, CountsEveryWrapOfThe32BitPosition) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.readings.size(), c.expected.size());
    ByteCount count;
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
      EXPECT_EQ(WidenByteCount(&count, c.readings[i]), c.expected[i])
          << "reading " << i << " (0x" << std::hex << c.readings[i] << ")";
    }
  }
}

}  // namespace
