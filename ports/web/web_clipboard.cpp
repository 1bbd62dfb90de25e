// The clipboard and the console. A page may write the clipboard from a key press, but reading
// it asks the user's leave; the paste the browser hands a page with Ctrl+V needs none. So the
// page takes Ctrl+V as a paste: it passes the pasted text here first, then the key, and
// RequestClipboardText answers with that text at once.
#include <emscripten/emscripten.h>

#include <mutex>
#include <random>
#include <string>

#include "platform/platform.h"
#include "ports/web/web_messages.h"
#include "ports/web/web_page.h"

namespace {

struct PastedText {
  std::mutex lock;   // the page writes it on the browser's main thread
  std::string text;  // what the last paste carried, UTF-8
};

PastedText pasted;

}  // namespace

void CopyTextToClipboard(const char* text) { WebPageCopyText(WebPageString(text)); }

void RequestClipboardText(std::uint32_t request) {
  std::string text;
  {
    std::lock_guard<std::mutex> hold(pasted.lock);
    text = pasted.text;
  }
  WindowMessage message = {WindowMessageKind::kClipboardText};
  message.request = request;
  message.text = text;
  SendWindowMessage(message);
}

bool WriteConsoleLine(ConsoleStream stream, const char* line) {
  WebPageConsoleLine(stream == ConsoleStream::kError ? 1 : 0, WebPageString(line));
  return true;
}

bool CloseConsoleOutput() { return true; }

std::uint32_t RandomSeed() { return std::random_device()(); }

// A page's program is never asked to stop between files: it writes none.
bool StopAsked() { return false; }

extern "C" {

// What a paste on the page carried (UTF-8), just before it posts Ctrl+V.
EMSCRIPTEN_KEEPALIVE void WebPasted(const char* text) {
  std::lock_guard<std::mutex> hold(pasted.lock);
  pasted.text = text != nullptr ? text : "";
}

}  // extern "C"
