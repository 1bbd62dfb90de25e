// The clipboard over USER32, as Unicode text (CF_UNICODETEXT), which every Windows program
// pastes; the system makes the other text formats from it.
#include <cstring>

#include "ports/windows/win_backend.h"

namespace {

// Another program may hold the clipboard open for a moment, as clipboard managers do after
// every change: a copy or a paste then waits a little for it instead of being lost.
bool OpenClipboardPatiently() {
  constexpr int kTries = 25;
  constexpr DWORD kPauseMs = 10;
  for (int i = 0; i < kTries; ++i) {
    if (OpenClipboard(backend.window)) return true;
    Sleep(kPauseMs);
  }
  return false;
}

}  // namespace

void CopyTextToClipboard(const char* text) {
  const std::wstring wide = Widen(text);
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return;
  void* at = GlobalLock(memory);
  if (at == nullptr) {
    GlobalFree(memory);
    return;
  }
  std::memcpy(at, wide.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboardPatiently()) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  // Once set, the memory is the system's; only a refusal leaves it ours to free.
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  CloseClipboard();
}

// The system hands the text over at once, so the answer goes to the window before this returns.
void RequestClipboardText(std::uint32_t request) {
  std::string text;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboardPatiently()) {
    HANDLE memory = GetClipboardData(CF_UNICODETEXT);
    if (memory != nullptr) {
      // Another program's data: read no further than its block, terminated or not. What the
      // text is made of is the core's to judge (PastedSoundCode), as on every system.
      const auto* at = static_cast<const wchar_t*>(GlobalLock(memory));
      if (at != nullptr) {
        const std::size_t limit = GlobalSize(memory) / sizeof(wchar_t);
        std::wstring wide(at, at + wcsnlen(at, limit));
        text = Narrow(wide.c_str());
        GlobalUnlock(memory);
      }
    }
    CloseClipboard();
  }
  WindowMessage message = {WindowMessageKind::kClipboardText};
  message.request = request;
  message.text = text;
  if (backend.procedure != nullptr) backend.procedure(message);
}
