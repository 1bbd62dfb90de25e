// The Windows program's devices, best first: WASAPI, then waveOut where WASAPI cannot be
// opened. PLINKBOX_AUDIO=wasapi or =waveout asks for one of them alone: for tests, and for a
// user whose system plays one of them badly.
#include "ports/windows/win_audio_backend.h"

const AudioDevice* const* AudioDevices() {
  static const AudioDevice* const kDevices[] = {&kWasapiDevice, &kWaveOutDevice, nullptr};
  return kDevices;
}
