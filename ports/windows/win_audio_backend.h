// The two ways the Windows program reaches a sound device, in one shape: WASAPI, the system's
// own audio interface, and waveOut, the older multimedia calls layered over it, kept for a system
// where WASAPI cannot be opened. win_audio.cpp chooses one when the output opens and calls
// through it; each operation means what the door's function of the same part says.
#pragma once

#include <cstdint>

#include "platform/platform.h"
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

struct AudioBackend {
  const char* name;                                             // as PLINKBOX_AUDIO names it
  bool (*open)(const AudioFormat& format);                      // OpenAudioOutput
  void (*play)(const std::uint8_t* ring, std::uint32_t bytes);  // PlayLoopingBuffer
  std::uint64_t (*position)();                                  // AudioBytesPlayed (feeder thread)
  bool (*pause)();                                              // PauseAudioOutput (feeder thread)
  void (*resume)(std::uint64_t from);                           // ResumeAudioOutput (feeder thread)
  void (*close)();                                              // CloseAudioOutput
};

// Puts the calling thread in the system's "Pro Audio" class (the Multimedia Class Scheduler),
// which runs it ahead of ordinary work while it feeds the device. avrt.dll is loaded when first
// needed, as systems before Vista have none. False when the system refuses.
bool JoinProAudioClass();

extern const AudioBackend kWasapiBackend;   // win_wasapi.cpp
extern const AudioBackend kWaveOutBackend;  // win_waveout.cpp
