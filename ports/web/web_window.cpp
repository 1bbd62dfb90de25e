// The set on the page: a canvas the size of the window, transparent outside the shape, sharp at
// any device pixel ratio (the page scales it by whole device pixels, nearest neighbour).
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "ports/posix/posix_shape_mask.h"
#include "ports/web/web_messages.h"
#include "ports/web/web_page.h"

namespace {

struct WebWindow {
  int width = 0;  // the client area, in window pixels
  int height = 0;
  std::vector<std::uint8_t> mask;  // 1 inside the shape, row after row; empty: no shape yet
};

WebWindow window;

bool Inside(int x, int y) {
  if (x < 0 || y < 0 || x >= window.width || y >= window.height) return false;
  return window.mask.empty() || window.mask[y * window.width + x] != 0;
}

}  // namespace

bool CreateMainWindow(const MainWindowSettings& settings) {
  window.width = settings.width;
  window.height = settings.height;
  SetWindowProcedure(settings.procedure);
  WebPageCreateWindow(settings.width, settings.height, settings.tooltips, settings.tooltip_count);
  return true;
}

void SetMainWindowShape(const WindowPoint* polygon, int polygon_points,
                        const WindowEllipse* ellipses, int ellipse_count, WindowShapeTest inside) {
  window.mask.assign(static_cast<std::size_t>(window.width) * window.height, 0);
  FillShapeMask(polygon, polygon_points, ellipses, ellipse_count, inside, kUnitScale, window.width,
                window.height, window.mask.data(), window.width);
  WebPageSetShape(window.mask.data(), window.width, window.height);
}

void ShowMainWindow() {
  WebPageShowWindow();
  SendWindowMessage({WindowMessageKind::kPaint});
}

void GetClientSize(int* width, int* height) {
  *width = window.width;
  *height = window.height;
}

// The program draws its frames at one device pixel a window pixel; the page puts each on the
// screen scaled by whole device pixels, nearest neighbour, so the set is sharp at any ratio.
int GetWindowScale() { return kUnitScale; }

void PresentFrame(const Surface& frame, const FrameBox& changed) {
  if (changed.width <= 0 || changed.height <= 0) return;
  // A copy of its own for each frame: the page takes it when its thread comes to it, by which
  // time the next frame may already be composing in the back buffer.
  auto* rgba = static_cast<std::uint8_t*>(
      std::malloc(static_cast<std::size_t>(changed.width) * changed.height * 4));
  if (rgba == nullptr) return;
  std::uint8_t* out = rgba;
  for (int y = changed.y; y < changed.y + changed.height; ++y) {
    for (int x = changed.x; x < changed.x + changed.width; ++x) {
      const Color c = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
      *out++ = static_cast<std::uint8_t>(c >> 16);
      *out++ = static_cast<std::uint8_t>(c >> 8);
      *out++ = static_cast<std::uint8_t>(c);
      *out++ = Inside(x, y) ? 255 : 0;
    }
  }
  WebPagePresent(rgba, changed.x, changed.y, changed.width, changed.height);
}

void BeginWindowMove() { WebPageBeginMove(); }

// The screen's tooltip names the sound shown ("Sound CODE (...)"): the page's address follows
// it, so it always names the sound on the set. It is the one place the window learns of a new
// sound.
void SetTooltipText(int index, const char* text) {
  WebPageSetTooltip(index, WebPageString(text));
  const std::string_view tip = text;
  constexpr std::string_view kSound = "Sound ";
  if (tip.substr(0, kSound.size()) != kSound) return;
  const std::string_view rest = tip.substr(kSound.size());
  const std::string code(rest.substr(0, rest.find(' ')));
  WebPageShowCode(WebPageString(code.c_str()));
}

void CloseMainWindow() {
  WebPageCloseWindow();
  SendWindowMessage({WindowMessageKind::kDestroy});
}

extern "C" {

// A press of the main button at (x, y) of the set, from the page. Presses outside the shape
// belong to the page behind it, as they would to the desktop behind a window.
EMSCRIPTEN_KEEPALIVE void WebPostPress(int x, int y) {
  if (!Inside(x, y)) return;
  WindowMessage message{WindowMessageKind::kLeftButtonDown};
  message.position = {x, y};
  PostWindowMessage(message);
}

}  // extern "C"
