// Renders one frame of the program, as the window would show it, to a PAM image on stdout:
// the skin from a BMP file, a sound made from a given seed and the trace over it, with the
// pixels outside the window's shape transparent. Used to make the README's picture; "first" in
// place of the seed renders the frame every program shows first, before any sound is made or
// the random source is seeded (the page's tests compare its first frame with it); a sound's
// code in its place renders the frame of that sound as the program first shows it. SCALE (in
// 96ths, 96 when left out) renders the frame a screen of that scale shows, in its device
// pixels, from a skin drawn for that scale or for a larger one (reduced as the program does).
//   render_frame SKIN.bmp SEED|CODE|first [SCALE] > frame.pam
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "app/window_shape.h"
#include "display/waveform_display.h"
#include "ports/posix/posix_bmp_image.h"
#include "synth/random_source.h"
#include "synth/sound_code.h"
#include "synth/sound_generator.h"

namespace {

bool ReadBmp24(const char* path, Surface* surface) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::vector<std::uint8_t> bytes;
  unsigned char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(file);
  return DecodeBmp24(bytes.data(), bytes.size(), surface);
}

}  // namespace

int main(int argc, char** argv) {
  Surface skin;
  const int scale = argc == 4 ? std::atoi(argv[3]) : kUnitScale;
  if (argc < 3 || argc > 4 || scale < kUnitScale || !ReadBmp24(argv[1], &skin)) {
    std::fprintf(stderr, "usage: render_frame SKIN.bmp SEED|CODE|first [SCALE] > frame.pam\n");
    return 2;
  }
  display.scale = scale;
  display.pen = TracePenWidth(scale);
  display.client_width = kSkinWidth;
  display.client_height = kSkinHeight;
  const int width = ScaledLength(kSkinWidth, scale), height = ScaledLength(kSkinHeight, scale);
  if (skin.width == width && skin.height == height) {
    display.skin = std::move(skin);
  } else {
    ResizeSurface(&display.skin, width, height);
    ResampleSurface(skin, &display.skin);
  }
  ResizeSurface(&display.back_buffer, width, height);
  if (std::strcmp(argv[2], "first") != 0) {
    const std::optional<std::uint32_t> code = SoundCodeState(argv[2]);
    SeedRandom(code ? *code : static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    GenerateSound();
  }
  ComposeFrame();

  const Surface& frame = display.back_buffer;
  std::printf("P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
              frame.width, frame.height);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Color c = PixelAt(frame, x, y);
      const unsigned char pixel[4] = {
          static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
          static_cast<unsigned char>(c),
          static_cast<unsigned char>(InsideWindowShape(x, y, scale) ? 255 : 0)};
      std::fwrite(pixel, 1, 4, stdout);
    }
  }
  return 0;
}
