// The floor's sound: see floor_player.cpp.
#pragma once

#include <windows.h>

// Starts a sine on the default output on a thread of its own, until the process ends.
void StartFloorPlayer(bool timer_driven);

// Prints what the system says of a shared-mode client's period; 0 when it could ask.
int ProbeAudioPeriods();
