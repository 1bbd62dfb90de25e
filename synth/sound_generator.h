// Makes a new sound: a low sine tone (about 70 to 140 Hz) plus white noise at a random level,
// one second long, fading to silence over its last 100 samples.
#pragma once

#include "synth/random_source.h"
#include "synth/sample_buffer.h"

// The draws GenerateSound takes from the random source for one sound.
constexpr int kSoundDraws = kSampleCount + 2;

// Overwrites every sample of `samples` with the sound made from `source`, which it advances
// by kSoundDraws draws. Touches nothing else, so callers with sources and buffers of their own
// may call it on several threads at once.
void GenerateSound(RandomSource* source, SampleBuffer* samples);

// Overwrites every sample of `sample_buffer` with the sound made from the program's random
// source. Playback must be stopped first: the feeder thread may not read the buffer meanwhile.
inline void GenerateSound() { GenerateSound(&random_source, &sample_buffer); }
