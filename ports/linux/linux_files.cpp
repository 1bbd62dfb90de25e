// The skin from the program's own resources, and the door to the safe save.
#include <gio/gio.h>

#include <cstdint>
#include <iterator>

#include "platform/platform.h"
#include "ports/posix/posix_bmp_image.h"
#include "ports/posix/posix_save_output.h"

namespace {

// The skin's drawings, by the scale each was made for, ascending.
struct SkinDrawing {
  int scale;
  const char* resource;
};
constexpr SkinDrawing kSkins[] = {
    {kUnitScale, "/org/plinkbox/Plinkbox/skin.bmp"},
    {2 * kUnitScale, "/org/plinkbox/Plinkbox/skin-192.bmp"},
    {3 * kUnitScale, "/org/plinkbox/Plinkbox/skin-288.bmp"},
};

const char* SkinFor(int scale) {
  for (const SkinDrawing& skin : kSkins) {
    if (skin.scale >= scale) return skin.resource;
  }
  return kSkins[std::size(kSkins) - 1].resource;
}

}  // namespace

// Decoded here rather than by the image loader, which would first read the list of its
// modules, load the one for BMP and read the system's MIME database to recognise the file: all
// before the first frame can be shown.
bool LoadSkinImage(int scale, Surface* skin) {
  GBytes* bmp = g_resources_lookup_data(SkinFor(scale), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bmp == nullptr) return false;
  gsize size = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(bmp, &size));
  const bool decoded = DecodeBmp24(bytes, size, skin);
  g_bytes_unref(bmp);
  return decoded;
}

std::string RefusedFileName(const std::filesystem::path&) { return {}; }

SaveOutput* OpenSaveOutput(const std::filesystem::path& target) {
  return PosixOpenSaveOutput(target, RandomPartialName);
}

bool WriteSaveOutput(SaveOutput* output, const std::uint8_t* bytes, std::size_t size) {
  return PosixWriteSaveOutput(output, bytes, size);
}

bool FinishSaveOutput(SaveOutput* output) { return PosixFinishSaveOutput(output); }

bool CommitSaveOutput(SaveOutput* output) { return PosixCommitSaveOutput(output); }

void AbandonSaveOutput(SaveOutput* output) { PosixAbandonSaveOutput(output); }
