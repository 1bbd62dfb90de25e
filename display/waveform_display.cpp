#include "display/waveform_display.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"

DisplaySurfaces display;

namespace {

int TraceY(double sample) { return static_cast<int>(sample * kTracePixelsPerUnit + kTraceZeroY); }

// Window pixels to the device pixel where they start, at the display's scale.
int Device(int window_pixels) { return ScaledLength(window_pixels, display.scale); }

RowSpan Join(const RowSpan& a, const RowSpan& b) {
  if (a.count == 0) return b;
  if (b.count == 0) return a;
  const int first = std::min(a.first, b.first);
  return {first, std::max(a.first + a.count, b.first + b.count) - first};
}

// Every segment lies between the rows of its two end points, so the lowest and highest point
// bound what the trace can touch, and the pen below them; the baseline adds its own row.
RowSpan TraceRows() {
  int top = kTraceZeroY, bottom = kTraceZeroY;
  for (int i = 0; i < kTracePoints; ++i) {
    const int y = TraceY(sample_buffer[kTraceSampleStep * i]);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  top = std::max(Device(top), 0);
  bottom = std::min(Device(bottom) + display.pen - 1, display.back_buffer.height - 1);
  if (bottom < top) return {};
  return {top, bottom - top + 1};
}

// The device columns the baseline and the trace can reach.
FrameBox TraceBox(const RowSpan& rows) {
  const int left = Device(kBaselineLeft);
  const int right = std::min(Device(kBaselineRight) + display.pen - 1, display.back_buffer.width);
  return {left, rows.first, std::max(right - left, 0), rows.count};
}

// The skin at the display's size, from the drawing made for the nearest scale.
void LoadSkin() {
  Surface loaded;
  if (!LoadSkinImage(display.scale, &loaded)) {
    // Without a skin the frames still show the trace, on black: a black skin of the window's
    // size is copied under each frame, so no frame keeps the trace of the one before.
    ResizeSurface(&display.skin, display.back_buffer.width, display.back_buffer.height);
    return;
  }
  const int width = Device(kSkinWidth), height = Device(kSkinHeight);
  if (loaded.width == width && loaded.height == height) {
    display.skin = std::move(loaded);
    return;
  }
  ResizeSurface(&display.skin, width, height);
  ResampleSurface(loaded, &display.skin);
}

void MakeSurfaces() {
  GetClientSize(&display.client_width, &display.client_height);
  display.scale = GetWindowScale();
  display.pen = TracePenWidth(display.scale);
  ResizeSurface(&display.back_buffer, Device(display.client_width), Device(display.client_height));
  LoadSkin();
  display.skin_laid = false;
  display.trace_rows = {};
  display.changed = {};
}

// The skin under `box`, as the whole-window copy would put it there: rows below the skin lie
// outside the window's shape, are never seen and are left alone.
void RestoreSkin(const FrameBox& box) {
  const Surface& skin = display.skin;
  Surface* back = &display.back_buffer;
  const int right = std::min({box.x + box.width, skin.width, back->width});
  const int end = std::min({box.y + box.height, skin.height, back->height});
  if (right <= box.x) return;
  for (int y = std::max(box.y, 0); y < end; ++y) {
    const Color* from = &skin.pixels[static_cast<std::size_t>(y) * skin.width + box.x];
    std::copy(from, from + (right - box.x),
              &back->pixels[static_cast<std::size_t>(y) * back->width + box.x]);
  }
}

FrameBox Unite(const FrameBox& a, const FrameBox& b) {
  if (a.width <= 0 || a.height <= 0) return b;
  if (b.width <= 0 || b.height <= 0) return a;
  const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

void FillBox(Surface* surface, int left, int top, int right, int bottom, Color color) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, surface->width);
  bottom = std::min(bottom, surface->height);
  for (int y = top; y < bottom; ++y) {
    Color* row = &surface->pixels[static_cast<std::size_t>(y) * surface->width];
    for (int x = left; x < right; ++x) row[x] = color;
  }
}

// A frame of kFocusRingWidth window pixels, inside the ring's box.
void DrawFocusRing() {
  const FrameBox ring = FocusRingBox(display.focus_box);
  if (ring.width <= 0 || ring.height <= 0) return;
  const int thick = std::max(1, ScaledLength(kFocusRingWidth, display.scale));
  Surface* back = &display.back_buffer;
  const int right = ring.x + ring.width, bottom = ring.y + ring.height;
  FillBox(back, ring.x, ring.y, right, ring.y + thick, kFocusRingColor);
  FillBox(back, ring.x, bottom - thick, right, bottom, kFocusRingColor);
  FillBox(back, ring.x, ring.y, ring.x + thick, bottom, kFocusRingColor);
  FillBox(back, right - thick, ring.y, right, bottom, kFocusRingColor);
}

}  // namespace

FrameBox FocusRingBox(const FrameBox& box) {
  if (box.width <= 2 * kFocusRingInset || box.height <= 2 * kFocusRingInset) return {};
  const int left = Device(box.x + kFocusRingInset), top = Device(box.y + kFocusRingInset);
  const int right = Device(box.x + box.width - kFocusRingInset);
  const int bottom = Device(box.y + box.height - kFocusRingInset);
  return {left, top, right - left, bottom - top};
}

void ShowFocusRing(const FrameBox& box) {
  const FrameBox old_ring = FocusRingBox(display.focus_box);
  display.focus_box = box;
  if (!display.ready || !display.skin_laid) return;
  // The controls, and so their rings, lie right of every column the trace can reach: the skin
  // put back under the old ring leaves the trace whole.
  RestoreSkin(old_ring);
  const FrameBox changed = Unite(old_ring, FocusRingBox(box));
  DrawFocusRing();
  PresentFrame(display.back_buffer, changed);
}

int TracePenWidth(int scale) { return std::max(1, (scale + kUnitScale / 2) / kUnitScale); }

void SetUpDisplay() {
  MakeSurfaces();
  display.ready = true;
}

void RescaleDisplay() {
  if (display.ready) MakeSurfaces();
}

void ComposeFrame() {
  Surface* back = &display.back_buffer;
  // Only the last trace's box differs from the skin: copying back just that keeps an idle
  // frame to a few dozen short rows instead of the whole picture.
  if (display.skin_laid) {
    RestoreSkin(TraceBox(display.trace_rows));
    const RowSpan drawn = TraceRows();
    display.changed = TraceBox(Join(display.trace_rows, drawn));
    display.trace_rows = drawn;
  } else {
    CopySurface(display.skin, back, 0, 0, back->width, back->height);
    display.skin_laid = true;
    display.changed = {0, 0, back->width, back->height};
    display.trace_rows = TraceRows();
  }

  const int pen = display.pen;
  MoveTo(back, Device(kBaselineLeft), Device(kTraceZeroY));
  LineTo(back, Device(kBaselineRight), Device(kTraceZeroY), kBaselineColor, pen);

  // The first segment runs leftward, from x 45 to x 43, where point 0 lies.
  MoveTo(back, Device(45), Device(TraceY(sample_buffer[0])));
  for (int i = 1; i < kTracePoints; ++i) {
    const int red = static_cast<int>(RandomBetween(0, 10));
    const int green = static_cast<int>(RandomBetween(50, 106));
    const int blue = static_cast<int>(RandomBetween(0, 30));
    const int y = TraceY(sample_buffer[kTraceSampleStep * i]);
    const int x = static_cast<int>(i * 0.5 + 43);
    LineTo(back, Device(x), Device(y), MakeColor(red, green, blue), pen);
  }
  // On every frame, as the skin under it may have been laid again: where it was not, these are
  // the pixels the window already shows.
  DrawFocusRing();
}

void RenderFrame(PresentedArea area) {
  if (!display.ready) return;
  ComposeFrame();
  const FrameBox whole = {0, 0, display.back_buffer.width, display.back_buffer.height};
  PresentFrame(display.back_buffer, area == PresentedArea::kAll ? whole : display.changed);
}
