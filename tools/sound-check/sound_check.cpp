// Prints, for a few seeds, a digest of the sound GenerateSound makes: built for Windows (run
// under Wine) and for the host, the two must print the same lines, bit for bit.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_generator.h"

namespace {

// Seeds as the tick count gives them: small, typical, and near the 32-bit wrap.
constexpr std::uint32_t kSeeds[] = {1, 2, 1000, 123456789, 0xFFFFFFFF};

std::uint64_t Bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}

}  // namespace

int main() {
  for (std::uint32_t seed : kSeeds) {
    SeedRandom(seed);
    GenerateSound();
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a over every sample's bits
    for (double sample : sample_buffer) {
      const std::uint64_t bits = Bits(sample);
      for (int byte = 0; byte < 8; ++byte) {
        digest = (digest ^ ((bits >> (8 * byte)) & 0xFF)) * 1099511628211ull;
      }
    }
    std::printf("seed %lu: %016llx, sample 1000 %016llx, next draw %d\n",
                static_cast<unsigned long>(seed), static_cast<unsigned long long>(digest),
                static_cast<unsigned long long>(Bits(sample_buffer[1000])), NextRandom());
  }
  return 0;
}
