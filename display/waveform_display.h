// Everything the user sees: the television skin with the current sound traced on its screen in
// shades of green that change every frame. Frames are composed off-screen and shown in one piece.
#pragma once

#include "display/surface.h"

constexpr int kTraceZeroY = 135;         // the screen's zero line
constexpr int kTracePixelsPerUnit = 60;  // positive samples are drawn downward
constexpr int kTracePoints = 441;        // samples 0, 100, ... 44000
constexpr int kTraceSampleStep = 100;
constexpr Color kBaselineColor = MakeColor(0, 78, 15);

struct DisplaySurfaces {
  bool ready = false;    // SetUpDisplay has run: frames before it show nothing
  int client_width = 0;  // read once from the window
  int client_height = 0;
  Surface skin;         // the skin picture, 400 x 273
  Surface back_buffer;  // the frame being composed, client size
};

extern DisplaySurfaces display;

// Reads the client size and makes the skin and back buffer surfaces; once, after the window
// has been shown.
void SetUpDisplay();

// Composes one frame in the back buffer and presents it: the skin, the baseline and the trace.
// Draws 1320 values from the random source. Does nothing before SetUpDisplay.
void RenderFrame();

// The composing part of RenderFrame, without presenting.
void ComposeFrame();
