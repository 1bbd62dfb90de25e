#include "display/waveform_display.h"

#include "platform/platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"

DisplaySurfaces display;

namespace {
int TraceY(double sample) { return static_cast<int>(sample * kTracePixelsPerUnit + kTraceZeroY); }
}  // namespace

void SetUpDisplay() {
  GetClientSize(&display.client_width, &display.client_height);
  ResizeSurface(&display.back_buffer, display.client_width, display.client_height);
  // Without a skin the frames still show the trace, on black: a black skin of the window's size
  // is copied under each frame, so no frame keeps the trace of the one before.
  if (!LoadSkinImage(&display.skin)) {
    ResizeSurface(&display.skin, display.client_width, display.client_height);
  }
  display.ready = true;
}

void ComposeFrame() {
  Surface* back = &display.back_buffer;
  // Rows below the skin lie outside the window's shape and are never seen.
  CopySurface(display.skin, back, 0, 0, display.client_width, display.client_height);

  MoveTo(back, 39, kTraceZeroY);
  LineTo(back, 274, kTraceZeroY, kBaselineColor);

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

void RenderFrame() {
  if (!display.ready) return;
  ComposeFrame();
  PresentFrame(display.back_buffer);
}
