// The sounds Next! has made, remembered by the random-source state each was made from: a sound
// is wholly determined by that state, so stepping back regenerates it bit for bit.
#pragma once

#include <array>
#include <cstdint>

constexpr int kHistoryLength = 1000;  // the oldest sound drops off when one more is made

struct SoundHistory {
  std::array<std::uint32_t, kHistoryLength> states{};  // a ring; `first` is the oldest
  int first = 0;                                       // ring index of the oldest remembered sound
  int count = 0;                                       // sounds remembered, at most kHistoryLength
  int shown = -1;  // 0 for the oldest .. count - 1 for the newest; -1 before any sound
};

extern SoundHistory sound_history;

// Adds the sound made from `state` at the end and makes it the one shown.
void RememberSound(std::uint32_t state);

// The state of the sound shown, in `state`. False, with nothing set, before the first sound.
bool ShownSound(std::uint32_t* state);

// Moves to the sound before (or after) the one shown and puts its state in `state`. False, with
// nothing moved, at the oldest (or the newest) sound or when there is none.
bool StepBackInHistory(std::uint32_t* state);
bool StepForwardInHistory(std::uint32_t* state);
