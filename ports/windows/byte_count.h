// The device's play position widened from waveOut's 32-bit byte count to a count that never
// wraps. Kept free of Windows headers so the host can test it.
#pragma once

#include <cstdint>

struct ByteCount {
  std::uint32_t last = 0;  // the 32-bit position read last
  std::uint64_t high = 0;  // 2^32 for every wrap seen so far
};

// Takes the newest 32-bit position and returns it widened. Positions only grow between reads
// (by far less than 2^32 bytes, which is 6 h 46 min of sound), so a smaller value is a wrap.
inline std::uint64_t WidenByteCount(ByteCount* count, std::uint32_t position) {
  if (position < count->last) count->high += std::uint64_t{1} << 32;
  count->last = position;
  return count->high | position;
}
