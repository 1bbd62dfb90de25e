// Writes what the device is handed for one Play of a sound, as raw 16-bit little-endian stereo
// on stdout: the frames FillBlock puts into the ring, block after block, from the first frame
// of the sound to its last, with nothing after it. The page's tests compare what its audio
// worklet played with it. The sound is named by its code, or by the state it is made from.
//   render_playback CODE|STATE > sound.s16
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "playback/play_state.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_code.h"
#include "synth/sound_generator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_playback CODE|STATE > sound.s16\n");
    return 2;
  }
  const std::optional<std::uint32_t> code = SoundCodeState(argv[1]);
  SeedRandom(code ? *code : static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)));
  GenerateSound();
  StartPlayback();
  int left = kSampleCount;
  for (int block = 0; left > 0; block = (block + 1) % kBlockCount) {
    FillBlock(block);
    const int frames = left < kBlockFrames ? left : kBlockFrames;
    std::fwrite(&output_ring[static_cast<std::size_t>(block) * kBlockBytes], kFrameBytes,
                static_cast<std::size_t>(frames), stdout);
    left -= frames;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
