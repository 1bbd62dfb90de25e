// Prints the text on Wine's clipboard (CF_UNICODETEXT) as UTF-8 on one line, or nothing when
// it holds no text: the tests read what the Windows side of the clipboard holds, after Wine has
// taken in what an X program put there.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  std::string text;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(nullptr)) {
    HANDLE memory = GetClipboardData(CF_UNICODETEXT);
    const auto* wide =
        memory != nullptr ? static_cast<const wchar_t*>(GlobalLock(memory)) : nullptr;
    if (wide != nullptr) {
      const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
      if (length > 1) {
        text.resize(static_cast<std::size_t>(length - 1));
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
      }
      GlobalUnlock(memory);
    }
    CloseClipboard();
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
