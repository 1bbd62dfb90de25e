// The Linux program's devices, best first: the sound server's own protocol where one runs,
// SDL2's audio otherwise. Without PLINKBOX_AUDIO, SDL_AUDIODRIVER naming one of SDL's drivers
// asks for SDL's, and only SDL's, as PLINKBOX_AUDIO=sdl does: the tests' disk capture is one.
#include "ports/linux/linux_audio.h"

#include <cstdlib>

#include "platform/platform.h"
#include "ports/linux/linux_realtime.h"

const AudioDevice* const* AudioDevices() {
  static const AudioDevice* const kBoth[] = {&kPulseDevice, &kSdlDevice, nullptr};
  static const AudioDevice* const kSdlOnly[] = {&kSdlDevice, nullptr};
  const char* wanted = std::getenv("PLINKBOX_AUDIO");
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  const bool named = wanted != nullptr && *wanted != '\0';
  return !named && driver != nullptr && *driver != '\0' ? kSdlOnly : kBoth;
}

bool RaiseAudioThreadPriority() {
  return MakeThreadRealtime(CurrentThreadId(), kFeederThreadPriority);
}
