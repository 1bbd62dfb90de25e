// The skin from the program's own resources, and the door to the safe save.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/platform.h"
#include "ports/linux/linux_save_output.h"

namespace {
constexpr const char* kSkinResource = "/org/plinkbox/Plinkbox/skin.bmp";
}  // namespace

bool LoadSkinImage(Surface* skin) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(kSkinResource, nullptr);
  if (pixbuf == nullptr) return false;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  ResizeSurface(skin, width, height);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      skin->pixels[static_cast<std::size_t>(y) * width + x] = MakeColor(p[0], p[1], p[2]);
    }
  }
  g_object_unref(pixbuf);
  return true;
}

SaveOutput* OpenSaveOutput(const std::filesystem::path& target) {
  return PosixOpenSaveOutput(target, RandomPartialName);
}

bool WriteSaveOutput(SaveOutput* output, const std::uint8_t* bytes, std::size_t size) {
  return PosixWriteSaveOutput(output, bytes, size);
}

bool FinishSaveOutput(SaveOutput* output) { return PosixFinishSaveOutput(output); }

bool CommitSaveOutput(SaveOutput* output) { return PosixCommitSaveOutput(output); }

void AbandonSaveOutput(SaveOutput* output) { PosixAbandonSaveOutput(output); }
