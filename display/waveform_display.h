// Everything the user sees: the television skin with the current sound traced on its screen in
// shades of green that change every frame. Frames are composed off-screen and shown in one piece.
#pragma once

#include "display/surface.h"
#include "platform/platform.h"

constexpr int kTraceZeroY = 135;         // the screen's zero line
constexpr int kTracePixelsPerUnit = 60;  // positive samples are drawn downward
constexpr int kTracePoints = 441;        // samples 0, 100, ... 44000
constexpr int kTraceSampleStep = 100;
constexpr Color kBaselineColor = MakeColor(0, 78, 15);
// The baseline runs from x 39 up to x 274, which it stops short of; every point of the trace
// lies between them, so these columns are all a frame's trace can change.
constexpr int kBaselineLeft = 39;
constexpr int kBaselineRight = 274;
constexpr int kSkinWidth = 400;  // the skin picture, in window pixels
constexpr int kSkinHeight = 273;

// A band of whole rows: `first` and the `count` rows below it; empty when `count` is 0.
struct RowSpan {
  int first = 0;
  int count = 0;
};

// Everything is drawn in the screen's own pixels: at a scale s the skin is the picture drawn
// for that size, and the trace runs through the same points at s times their coordinates
// with a pen about s pixels wide. At scale 1 that is the one-pixel picture, pixel for pixel.
struct DisplaySurfaces {
  bool ready = false;    // SetUpDisplay has run: frames before it show nothing
  int client_width = 0;  // read from the window, in window pixels
  int client_height = 0;
  int scale = kUnitScale;  // the window's scale when the surfaces were made
  int pen = 1;             // the trace's and the baseline's width, in device pixels
  Surface skin;            // the skin picture, 400 x 273 window pixels at `scale`
  Surface back_buffer;     // the frame being composed, client size at `scale`
  bool skin_laid = false;  // the back buffer holds the skin everywhere but under the last trace
  RowSpan trace_rows;      // the device rows the last baseline and trace may have drawn on
  FrameBox changed;        // where the last composed frame may differ from the one before it,
                           // in device pixels
  FrameBox focus_box;      // the focused control's box in window pixels; empty: no ring drawn
};

extern DisplaySurfaces display;

// The trace's and the baseline's width at `scale`, in device pixels: about s pixels, at 125 %
// still one, at 150 % two.
int TracePenWidth(int scale);

// Reads the client size and the scale and makes the skin and back buffer surfaces; once, after
// the window has been shown.
void SetUpDisplay();

// Makes the surfaces again at the window's new scale; nothing before SetUpDisplay. Draws
// nothing from the random source: the sounds do not depend on the screen.
void RescaleDisplay();

// How much of a frame RenderFrame hands to the window.
enum class PresentedArea {
  kChanged,  // what differs from the frame before: the window still shows the rest
  kAll,      // all of it: the window has lost its picture (a paint request)
};

// Composes one frame in the back buffer and presents it: the skin, the baseline and the trace.
// Draws 1320 values from the random source. Does nothing before SetUpDisplay.
void RenderFrame(PresentedArea area = PresentedArea::kChanged);

// The composing part of RenderFrame, without presenting.
void ComposeFrame();

constexpr Color kFocusRingColor = MakeColor(255, 214, 0);  // bright on the skin's greens
constexpr int kFocusRingInset = 2;  // window pixels between a control's box and its ring,
                                    // which keeps the ring inside the window's shape
constexpr int kFocusRingWidth = 2;  // window pixels

// The device pixels the ring of `box` (window pixels) covers, at the display's scale.
FrameBox FocusRingBox(const FrameBox& box);

// Draws the focus ring around `box` (window pixels; an empty box for none) from now on, and
// presents the old ring's place and the new one's at once, the trace as it is: a frame drawn
// only for the focus would change the trace's colours. Before SetUpDisplay it only notes it.
void ShowFocusRing(const FrameBox& box);
