// The four controls painted on the skin, in client pixels, tested in table order.
#pragma once

enum class HitArea {
  CloseBox,    // close the program
  NextButton,  // make a new sound
  PlayButton,  // play the sound from its start
  SaveButton,  // save the sound as a WAV file
  Elsewhere,   // move the window
};

// The first area that contains (x, y), or Elsewhere.
HitArea FindHitArea(int x, int y);
