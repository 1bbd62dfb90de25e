// The skin from the program's resources, and the C runtime's file calls on wide paths.
#include <io.h>

#include "ports/windows/win_backend.h"

namespace {
constexpr int kSkinResource = 101;  // the one bitmap in plinkbox.rc
}  // namespace

bool LoadSkinImage(Surface* skin) {
  HBITMAP bitmap = LoadBitmapW(backend.instance, MAKEINTRESOURCEW(kSkinResource));
  if (bitmap == nullptr) return false;
  BITMAP size = {};
  GetObjectW(bitmap, sizeof(size), &size);
  ResizeSurface(skin, size.bmWidth, size.bmHeight);

  // Read back as a 32-bit top-down DIB: exactly the Surface's 0x00RRGGBB rows.
  BITMAPINFO info = SurfaceBitmapInfo(size.bmWidth, size.bmHeight);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(size.bmHeight),
                             skin->pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(bitmap);
  // GetDIBits leaves the unused top byte as it finds it; the Surface wants it zero.
  for (Color& pixel : skin->pixels) pixel &= 0x00FFFFFF;
  return rows == size.bmHeight;
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
  return _wfopen(path.c_str(), Widen(mode).c_str());
}

bool FinishFile(std::FILE* file) {
  const bool flushed = std::fflush(file) == 0;
  const bool committed = flushed && _commit(_fileno(file)) == 0;
  const bool closed = std::fclose(file) == 0;
  return flushed && committed && closed;
}

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
