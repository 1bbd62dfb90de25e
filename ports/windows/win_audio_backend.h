// The two ways the Windows program reaches a sound device: WASAPI, the system's own audio
// interface, and waveOut, the older multimedia calls layered over it, kept for a system where
// WASAPI cannot be opened.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "playback/audio_device.h"
#include "ports/windows/win_backend.h"

// After <windows.h>, which it needs.
#include <mmreg.h>

// The stream's format as both interfaces take it: 16-bit PCM.
inline WAVEFORMATEX StreamWaveFormat(const AudioFormat& format) {
  WAVEFORMATEX wave_format = {};
  wave_format.wFormatTag = WAVE_FORMAT_PCM;
  wave_format.nChannels = static_cast<WORD>(format.channels);
  wave_format.nSamplesPerSec = static_cast<DWORD>(format.frames_per_second);
  wave_format.wBitsPerSample = 16;
  wave_format.nBlockAlign = static_cast<WORD>(format.channels * 2);
  wave_format.nAvgBytesPerSec = wave_format.nSamplesPerSec * wave_format.nBlockAlign;
  wave_format.cbSize = 0;
  return wave_format;
}

// Puts the calling thread in the system's "Pro Audio" class (the Multimedia Class Scheduler),
// which runs it ahead of ordinary work while it feeds the device. avrt.dll is loaded when first
// needed, as systems before Vista have none. False when the system refuses.
bool JoinProAudioClass();

extern const AudioDevice kWasapiDevice;   // win_wasapi.cpp
extern const AudioDevice kWaveOutDevice;  // win_waveout.cpp
