// The Windows GUI entry point: keeps what the window needs and runs the program.
#include "app/main_window.h"
#include "ports/windows/win_backend.h"

WindowsBackend backend;

std::wstring Widen(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length - 1));  // the count included the terminator
  return wide;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_mode) {
  backend.instance = instance;
  backend.show_mode = show_mode;
  return PlinkboxMain();
}
