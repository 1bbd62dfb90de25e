// The skin is the same BMP the other programs carry, built into the WebAssembly module.
#include "platform/platform.h"
#include "ports/posix/posix_bmp_image.h"
#include "ports/web/web_skin_data.h"

bool LoadSkinImage(Surface* skin) { return DecodeBmp24(kSkinBmp, kSkinBmpSize, skin); }
