// What a screen reader finds on the page: a real button over each control the program draws,
// the canvas as an image named for the sound, and a polite live region for what is said. The
// browser moves the focus between the buttons itself and says where it went; the program
// draws the ring.
#include <emscripten/emscripten.h>

#include <atomic>

#include "platform/platform.h"
#include "ports/web/web_messages.h"
#include "ports/web/web_page.h"

namespace {

// The page's prefers-reduced-motion, set from the browser's main thread.
std::atomic<bool> motion_reduced{false};

}  // namespace

void SetAccessibleParts(const AccessiblePart* parts, int count) {
  // Sync: the page reads the texts before this returns.
  WebPageSetParts(parts, count);
}

void SetAccessiblePartText(int index, const char* name, const char* description) {
  WebPageSetPartText(index, WebPageString(name), WebPageString(description));
}

void SetAccessibleFocus(int index) { WebPageFocusPart(index); }

void Announce(const char* text) { WebPageAnnounce(WebPageString(text)); }

bool MotionReduced() { return motion_reduced.load(); }

extern "C" {

// A button's activation that was not a press on the set (Enter, Space, a reader's click).
EMSCRIPTEN_KEEPALIVE void WebPostPartPressed(int part) {
  WindowMessage message{WindowMessageKind::kPartPressed};
  message.part = part;
  PostWindowMessage(message);
}

EMSCRIPTEN_KEEPALIVE void WebPostPartFocused(int part, int by_keyboard) {
  WindowMessage message{WindowMessageKind::kPartFocused};
  message.part = part;
  message.by_keyboard = by_keyboard != 0;
  PostWindowMessage(message);
}

// Before the program starts, only the setting; afterwards the program follows it.
EMSCRIPTEN_KEEPALIVE void WebSetMotionReduced(int reduced, int started) {
  motion_reduced.store(reduced != 0);
  if (started != 0) PostWindowMessage({WindowMessageKind::kMotionChanged});
}

}  // extern "C"
