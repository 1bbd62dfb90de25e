// Where every test of the program begins: nothing started, nothing recorded.
#pragma once

#include "app/program_state.h"
#include "ports/scripted/scripted_platform.h"

// The program first: its feeder thread stops before the fake's answers change under it.
inline void ResetProgramAndFake() {
  ResetProgramState();
  ResetFakePlatform();
}
