// The skin from the program's own resources, and the file steps of a safe save.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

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

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool FinishFile(std::FILE* file) {
  const bool flushed = std::fflush(file) == 0;
  const bool synced = flushed && fsync(fileno(file)) == 0;
  const bool closed = std::fclose(file) == 0;
  return flushed && synced && closed;
}

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  // The new name lives in the folder: sync it too, or a crash could bring back the old file.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) {
    fsync(descriptor);
    close(descriptor);
  }
  return true;
}
