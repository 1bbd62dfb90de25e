// The skin: the same BMP the other programs carry, built into the WebAssembly module for one
// device pixel a window pixel; the drawings for larger scales are the page's, which fetches one
// only when its screen needs it (the module stays small for the screens most people have).
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"
#include "ports/posix/posix_bmp_image.h"
#include "ports/web/web_page.h"
#include "ports/web/web_skin_data.h"

bool LoadSkinImage(int scale, Surface* skin) {
  if (scale > kUnitScale) {
    std::uint32_t size = 0;
    std::uint8_t* bmp = WebPageSkin(scale, &size);
    if (bmp != nullptr) {
      const bool decoded = DecodeBmp24(bmp, size, skin);
      std::free(bmp);
      if (decoded) return true;
    }
  }
  return DecodeBmp24(kSkinBmp, kSkinBmpSize, skin);
}
