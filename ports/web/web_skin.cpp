// The skin is the same BMP the other programs carry, built into the WebAssembly module.
#include "platform/platform.h"
#include "ports/posix/posix_bmp_image.h"
#include "ports/web/web_skin_data.h"

// The page carries the skin at one scale only: it draws at that one (GetWindowScale).
bool LoadSkinImage(int, Surface* skin) { return DecodeBmp24(kSkinBmp, kSkinBmpSize, skin); }
