// The set on the page: a canvas of the frame's device pixels, transparent outside the shape,
// shown one canvas pixel to one device pixel, so the set is as sharp as the screen at any
// device pixel ratio.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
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
  int scale = kUnitScale;            // the scale `mask` and the frames are made for
  std::vector<WindowPoint> polygon;  // the shape's figures, kept to make it at any scale
  std::vector<WindowEllipse> ellipses;
  WindowShapeTest inside = nullptr;
  WindowProcedureFunction procedure = nullptr;  // the program's, behind WindowProcedure
  std::vector<std::uint8_t> mask;  // 1 inside the shape, device pixel after device pixel, row
                                   // after row; empty: no shape yet
};

WebWindow window;

// The page's scale, round(96 x devicePixelRatio), set from the browser's main thread once the
// page holds the skin for it: read here without a round trip to that thread, which may be busy
// loading the page just when the program starts.
std::atomic<int> page_scale{kUnitScale};

int DeviceWidth() { return ScaledLength(window.width, window.scale); }
int DeviceHeight() { return ScaledLength(window.height, window.scale); }

// Whether device pixel (x, y) is the set's (UI thread: the mask is remade there).
bool Inside(int x, int y) {
  if (x < 0 || y < 0 || x >= DeviceWidth() || y >= DeviceHeight()) return false;
  return window.mask.empty() || window.mask[y * DeviceWidth() + x] != 0;
}

// The shape at the window's scale, for the frames' transparency and the page's presses.
void MakeShape() {
  if (window.inside == nullptr) return;
  const int width = DeviceWidth(), height = DeviceHeight();
  window.mask.assign(static_cast<std::size_t>(width) * height, 0);
  FillShapeMask(window.polygon.data(), static_cast<int>(window.polygon.size()),
                window.ellipses.data(), static_cast<int>(window.ellipses.size()), window.inside,
                window.scale, width, height, window.mask.data(), width);
  // The page's own copy: this mask is remade at the next scale, maybe before the page reads it.
  auto* copy = static_cast<std::uint8_t*>(std::malloc(window.mask.size()));
  if (copy == nullptr) return;
  std::copy(window.mask.begin(), window.mask.end(), copy);
  WebPageSetShape(copy, width, height, window.scale);
}

// A scale change reaches the UI thread as a message: the shape and the frames follow it there,
// before the program makes its frame for the new scale.
bool WindowProcedure(const WindowMessage& message) {
  if (message.kind == WindowMessageKind::kScaleChanged) {
    const int scale = page_scale.load();
    if (scale == window.scale) return true;
    window.scale = scale;
    MakeShape();
  }
  return window.procedure(message);
}

}  // namespace

bool CreateMainWindow(const MainWindowSettings& settings) {
  window.width = settings.width;
  window.height = settings.height;
  window.scale = page_scale.load();
  window.procedure = settings.procedure;
  SetWindowProcedure(WindowProcedure);
  WebPageCreateWindow(settings.width, settings.height, settings.tooltips, settings.tooltip_count);
  return true;
}

void SetMainWindowShape(const WindowPoint* polygon, int polygon_points,
                        const WindowEllipse* ellipses, int ellipse_count, WindowShapeTest inside) {
  window.polygon.assign(polygon, polygon + polygon_points);
  window.ellipses.assign(ellipses, ellipses + ellipse_count);
  window.inside = inside;
  MakeShape();
}

void ShowMainWindow() {
  WebPageShowWindow();
  SendWindowMessage({WindowMessageKind::kPaint});
}

void GetClientSize(int* width, int* height) {
  *width = window.width;
  *height = window.height;
}

int GetWindowScale() { return window.scale; }

void PresentFrame(const Surface& frame, const FrameBox& changed) {
  if (changed.width <= 0 || changed.height <= 0) return;
  // A frame composed before the last scale change: the one for the new scale follows.
  if (frame.width != DeviceWidth() || frame.height != DeviceHeight()) return;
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
  WebPagePresent(rgba, changed.x, changed.y, changed.width, changed.height, window.scale);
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

// A press of the main button at window pixel (x, y) of the set, from the page, which has
// already left presses outside the shape to the page behind it, as the desktop behind a window
// would get them.
EMSCRIPTEN_KEEPALIVE void WebPostPress(int x, int y) {
  if (x < 0 || y < 0 || x >= window.width || y >= window.height) return;
  WindowMessage message{WindowMessageKind::kLeftButtonDown};
  message.position = {x, y};
  PostWindowMessage(message);
}

// The set's scale is `scale` from now on: the page holds the skin for it (or has given up on
// getting it). Before the program starts, only that; afterwards the program follows it.
EMSCRIPTEN_KEEPALIVE void WebSetScale(int scale) { page_scale.store(scale); }

EMSCRIPTEN_KEEPALIVE void WebPostScaleChanged(int scale) {
  page_scale.store(scale);
  PostWindowMessage({WindowMessageKind::kScaleChanged});
}

}  // extern "C"
