// The skin from the program's resources, and the safe save on Win32's own file calls.
#include <random>
#include <string>

#include "ports/windows/win_backend.h"
// After <windows.h>, which it needs.
#include <wincodec.h>

namespace {

// The skin's drawings in plinkbox.rc by the scale each was drawn for, ascending: 101, the
// bitmap at 100 %, then 1000 and the scale above it, PNG files (RCDATA) of the same pixels: as
// bitmaps the six would take 8.5 MB of the program, as PNG 0.6 MB.
struct SkinDrawing {
  int scale;
  int resource;
};
constexpr SkinDrawing kSkins[] = {{96, 101},   {120, 1120}, {144, 1144}, {168, 1168},
                                  {192, 1192}, {240, 1240}, {288, 1288}};
constexpr int kSkinBitmap = 101;

int SkinFor(int scale) {
  for (const SkinDrawing& skin : kSkins) {
    if (skin.scale >= scale) return skin.resource;
  }
  return kSkins[sizeof(kSkins) / sizeof(kSkins[0]) - 1].resource;
}

bool LoadSkinBitmap(Surface* skin) {
  HBITMAP bitmap = LoadBitmapW(backend.instance, MAKEINTRESOURCEW(kSkinBitmap));
  if (bitmap == nullptr) return false;
  BITMAP size = {};
  GetObjectW(bitmap, sizeof(size), &size);
  skin->width = size.bmWidth;
  skin->height = size.bmHeight;
  skin->pixels.assign(static_cast<std::size_t>(size.bmWidth) * size.bmHeight, 0);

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

// Releases a COM interface at the end of its scope.
template <typename T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p != nullptr) p->Release();
  }
};

// Decodes a PNG with the Windows Imaging Component, which every Windows since Vista carries:
// lossless, so the pixels are the drawing's own. 32bppBGR is B, G, R, X in memory, the
// Surface's 0x00RRGGBB words once X is cleared.
bool DecodePng(IWICImagingFactory* factory, const void* bytes, DWORD size, Surface* skin) {
  Held<IWICStream> stream;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  Held<IWICFormatConverter> converter;
  UINT width = 0, height = 0;
  if (FAILED(factory->CreateStream(&stream.p)) ||
      FAILED(stream.p->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), size)) ||
      FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                              &decoder.p)) ||
      FAILED(decoder.p->GetFrame(0, &frame.p)) ||
      FAILED(factory->CreateFormatConverter(&converter.p)) ||
      FAILED(converter.p->Initialize(frame.p, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                                     nullptr, 0, WICBitmapPaletteTypeCustom)) ||
      FAILED(converter.p->GetSize(&width, &height)) || width == 0 || height == 0 ||
      width > 0x4000 || height > 0x4000) {
    return false;
  }
  skin->width = static_cast<int>(width);
  skin->height = static_cast<int>(height);
  skin->pixels.assign(static_cast<std::size_t>(width) * height, 0);
  const UINT stride = width * sizeof(Color);
  if (FAILED(converter.p->CopyPixels(nullptr, stride, stride * height,
                                     reinterpret_cast<BYTE*>(skin->pixels.data())))) {
    return false;
  }
  for (Color& pixel : skin->pixels) pixel &= 0x00FFFFFF;
  return true;
}

// A scaled drawing, from its PNG resource. The calling thread takes part in COM for the
// while: it is the UI thread, which keeps no COM object of its own.
bool LoadSkinPng(int resource, Surface* skin) {
  HRSRC found = FindResourceW(backend.instance, MAKEINTRESOURCEW(resource), RT_RCDATA);
  HGLOBAL loaded = found != nullptr ? LoadResource(backend.instance, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = found != nullptr ? SizeofResource(backend.instance, found) : 0;
  if (bytes == nullptr || size == 0) return false;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool decoded = false;
  {
    Held<IWICImagingFactory> factory;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p)))) {
      decoded = DecodePng(factory.p, bytes, size, skin);
    }
  }
  // A thread already in COM (RPC_E_CHANGED_MODE) stays as it was.
  if (SUCCEEDED(com)) CoUninitialize();
  return decoded;
}

}  // namespace

// A scaled drawing that cannot be decoded leaves the 100 % one, which the display then resizes:
// softer, but the set is all there.
bool LoadSkinImage(int scale, Surface* skin) {
  const int resource = SkinFor(scale);
  if (resource != kSkinBitmap && LoadSkinPng(resource, skin)) return true;
  return LoadSkinBitmap(skin);
}

struct SaveOutput {
  std::filesystem::path target;   // the file the sound is for
  std::filesystem::path partial;  // the partial file beside it
  HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

constexpr int kPartialAttempts = 100;  // names tried before giving up: a clash is rare

// Short and unrelated to the target's name, so a target name the dialog accepts leaves room.
std::filesystem::path RandomPartialPath(const std::filesystem::path& target) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string name = "plinkbox-";
  for (int i = 0; i < 6; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
  name += ".partial";
  return std::filesystem::path(target).replace_filename(name);
}

void Release(SaveOutput* output) {
  if (output->file != INVALID_HANDLE_VALUE) CloseHandle(output->file);
  delete output;
}

void DropPartial(SaveOutput* output) {
  if (output->file != INVALID_HANDLE_VALUE) CloseHandle(output->file);
  output->file = INVALID_HANDLE_VALUE;
  DeleteFileW(output->partial.c_str());
}

// A plain write would have been refused for a read-only or locked file; the replace alone would
// not ask, so ask first.
bool MayWrite(const std::filesystem::path& target) {
  HANDLE existing = CreateFileW(target.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  CloseHandle(existing);
  return true;
}

}  // namespace

// CREATE_NEW never opens what is there, and with FILE_FLAG_OPEN_REPARSE_POINT a planted link
// is not followed either: a taken name is passed over for another.
SaveOutput* OpenSaveOutput(const std::filesystem::path& target) {
  if (!target.has_filename() || !MayWrite(target)) return nullptr;
  auto* output = new SaveOutput;
  output->target = target;
  for (int attempt = 0; attempt < kPartialAttempts; ++attempt) {
    output->partial = RandomPartialPath(target);
    output->file = CreateFileW(output->partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (output->file != INVALID_HANDLE_VALUE) return output;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  Release(output);
  return nullptr;
}

bool WriteSaveOutput(SaveOutput* output, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(output->file, bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool FinishSaveOutput(SaveOutput* output) {
  const bool flushed = FlushFileBuffers(output->file) != 0;
  const bool closed = CloseHandle(output->file) != 0;
  output->file = INVALID_HANDLE_VALUE;
  return flushed && closed;
}

// ReplaceFileW keeps the replaced file's attributes and security on Windows. Wine's moves the
// new file over the old and keeps neither, so the attributes a user sets are given to the new
// file first; on Windows that changes nothing.
bool CommitSaveOutput(SaveOutput* output) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD old = GetFileAttributesW(output->target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & kKept) != 0) {
    SetFileAttributesW(output->partial.c_str(), old & kKept);
  }
  // No flags: REPLACEFILE_WRITE_THROUGH is documented as unsupported, and merge errors must
  // fail the replace rather than lose what the old file had.
  bool replaced = ReplaceFileW(output->target.c_str(), output->partial.c_str(), nullptr, 0, nullptr,
                               nullptr) != 0;
  if (!replaced) {
    // No file to replace, or one that ReplaceFileW has already removed without moving the new
    // one in: a plain move puts it there.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
      replaced =
          MoveFileExW(output->partial.c_str(), output->target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
  }
  if (!replaced) DropPartial(output);
  Release(output);
  return replaced;
}

void AbandonSaveOutput(SaveOutput* output) {
  DropPartial(output);
  Release(output);
}

// A name in a folder is a file or a folder (which CreateFileW does not open without backup
// semantics); a link may still lead to a pipe or a device, which GetFileType tells apart.
bool ReadFileOfSize(const std::filesystem::path& path, std::size_t size,
                    std::vector<std::uint8_t>* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length = {};
  bool whole = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &length) &&
               static_cast<std::uint64_t>(length.QuadPart) == size;
  if (whole) {
    bytes->resize(size);
    std::size_t got = 0;
    while (got < size) {
      const std::size_t left = size - got;
      const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
      DWORD read = 0;
      if (!ReadFile(file, bytes->data() + got, chunk, &read, nullptr) || read == 0) break;
      got += read;
    }
    whole = got == size;
  }
  CloseHandle(file);
  return whole;
}
