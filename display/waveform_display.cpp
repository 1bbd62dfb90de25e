#include "display/waveform_display.h"

#include <algorithm>

#include "platform/platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"

DisplaySurfaces display;

namespace {

int TraceY(double sample) { return static_cast<int>(sample * kTracePixelsPerUnit + kTraceZeroY); }

RowSpan Join(const RowSpan& a, const RowSpan& b) {
  if (a.count == 0) return b;
  if (b.count == 0) return a;
  const int first = std::min(a.first, b.first);
  return {first, std::max(a.first + a.count, b.first + b.count) - first};
}

// Every segment lies between the rows of its two end points, so the lowest and highest point
// bound what the trace can touch; the baseline adds its own row.
RowSpan TraceRows() {
  int top = kTraceZeroY, bottom = kTraceZeroY;
  for (int i = 0; i < kTracePoints; ++i) {
    const int y = TraceY(sample_buffer[kTraceSampleStep * i]);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  top = std::max(top, 0);
  bottom = std::min(bottom, display.client_height - 1);
  if (bottom < top) return {};
  return {top, bottom - top + 1};
}

// The columns of the window the baseline and the trace can reach.
FrameBox TraceBox(const RowSpan& rows) {
  const int right = std::min(kBaselineRight, display.client_width);
  return {kBaselineLeft, rows.first, std::max(right - kBaselineLeft, 0), rows.count};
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

}  // namespace

void SetUpDisplay() {
  GetClientSize(&display.client_width, &display.client_height);
  ResizeSurface(&display.back_buffer, display.client_width, display.client_height);
  // Without a skin the frames still show the trace, on black: a black skin of the window's size
  // is copied under each frame, so no frame keeps the trace of the one before.
  if (!LoadSkinImage(&display.skin)) {
    ResizeSurface(&display.skin, display.client_width, display.client_height);
  }
  display.skin_laid = false;
  display.trace_rows = {};
  display.changed = {};
  display.ready = true;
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
    CopySurface(display.skin, back, 0, 0, display.client_width, display.client_height);
    display.skin_laid = true;
    display.changed = {0, 0, display.client_width, display.client_height};
    display.trace_rows = TraceRows();
  }

  MoveTo(back, kBaselineLeft, kTraceZeroY);
  LineTo(back, kBaselineRight, kTraceZeroY, kBaselineColor);

  // The first segment runs leftward, from x 45 to x 43, where point 0 lies.
  MoveTo(back, 45, TraceY(sample_buffer[0]));
  for (int i = 1; i < kTracePoints; ++i) {
    const int red = static_cast<int>(RandomBetween(0, 10));
    const int green = static_cast<int>(RandomBetween(50, 106));
    const int blue = static_cast<int>(RandomBetween(0, 30));
    const int y = TraceY(sample_buffer[kTraceSampleStep * i]);
    const int x = static_cast<int>(i * 0.5 + 43);
    LineTo(back, x, y, MakeColor(red, green, blue));
  }
}

void RenderFrame(PresentedArea area) {
  if (!display.ready) return;
  ComposeFrame();
  const FrameBox whole = {0, 0, display.client_width, display.client_height};
  PresentFrame(display.back_buffer, area == PresentedArea::kAll ? whole : display.changed);
}
