// Makes a new sound: a low sine tone (about 70 to 140 Hz) plus white noise at a random level,
// one second long, fading to silence over its last 100 samples.
#pragma once

// Overwrites every sample of `sample_buffer`; draws 44100 + 2 values from the random source.
// Playback must be stopped first: the feeder thread may not read the buffer meanwhile.
void GenerateSound();
