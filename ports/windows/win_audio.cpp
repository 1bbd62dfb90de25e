// The Windows program's devices, best first: WASAPI, then waveOut where WASAPI cannot be
// opened. PLINKBOX_AUDIO=wasapi or =waveout asks for one of them alone: for tests, and for a
// user whose system plays one of them badly.
#include "ports/windows/win_audio_backend.h"

const AudioDevice* const* AudioDevices() {
  static const AudioDevice* const kDevices[] = {&kWasapiDevice, &kWaveOutDevice, nullptr};
  return kDevices;
}

namespace {

using SetThreadClass = HANDLE(WINAPI*)(LPCWSTR task_name, LPDWORD task_index);

}  // namespace

bool JoinProAudioClass() {
  static const SetThreadClass set_class = [] {
    // From the system's folder only, never one a file beside the program could take over.
    HMODULE avrt = LoadLibraryExW(L"avrt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return avrt == nullptr ? nullptr
                           : reinterpret_cast<SetThreadClass>(reinterpret_cast<void*>(
                                 GetProcAddress(avrt, "AvSetMmThreadCharacteristicsW")));
  }();
  DWORD task_index = 0;
  return set_class != nullptr && set_class(L"Pro Audio", &task_index) != nullptr;
}

bool RaiseAudioThreadPriority() { return JoinProAudioClass(); }
