// The four controls painted on the skin, in client pixels, tested in table order.
#pragma once

enum class HitArea {
  CloseBox,    // close the program
  NextButton,  // make a new sound
  PlayButton,  // play the sound from its start
  SaveButton,  // save the sound as a WAV file
  Elsewhere,   // move the window
};

// The areas that are controls, in table order: all but Elsewhere.
constexpr HitArea kControlAreas[] = {HitArea::CloseBox, HitArea::NextButton, HitArea::PlayButton,
                                     HitArea::SaveButton};

// The first area that contains (x, y), or Elsewhere.
HitArea FindHitArea(int x, int y);

struct HitBox {
  int left, top, right, bottom;  // the pixels with left <= x < right and top <= y < bottom
};

// The pixels of a control's area, for what the system shows over it (its tooltip). The areas
// do not overlap, so every pixel of the box finds the area. Not for Elsewhere.
HitBox HitAreaBox(HitArea area);
