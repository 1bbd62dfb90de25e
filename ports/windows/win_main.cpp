// The Windows GUI entry point: keeps what the window needs and runs the program, or the command
// its arguments ask for.
#include <cstdlib>
#include <vector>

#include "app/command_line.h"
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

std::string Narrow(const wchar_t* utf16) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16, -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(length - 1));
  return narrow;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_mode) {
  backend.instance = instance;
  backend.show_mode = show_mode;
  // The runtime has split the command line as Windows programs do; the core takes UTF-8.
  std::vector<std::string> arguments;
  for (int i = 1; i < __argc; ++i) arguments.push_back(Narrow(__wargv[i]));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  int exit_code = 0;
  std::optional<std::uint32_t> first_sound;
  if (RunCommandLine(static_cast<int>(pointers.size()), pointers.data(), &exit_code,
                     &first_sound)) {
    return exit_code;
  }
  return PlinkboxMain(first_sound);
}
