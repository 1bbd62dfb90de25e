// The program's return to the state it starts in.
#pragma once

// Stops what start-up set running (the feeder thread and the audio output) and puts every
// process-wide record back as it is before start-up, so a new start-up in the same process (a
// test, a tool) begins from nothing left by the last.
void ResetProgramState();
