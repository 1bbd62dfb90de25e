// The looping output: WASAPI where it opens, waveOut otherwise, chosen once when the output
// opens and called through from then on. PLINKBOX_AUDIO=wasapi or =waveout asks for one of
// them alone, as SDL_AUDIODRIVER does for the Linux program: for tests, and for a user whose
// system plays one of them badly.
#include <cstdlib>
#include <cstring>

#include "ports/windows/win_audio_backend.h"

namespace {

// In the order they are tried.
const AudioBackend* const kBackends[] = {&kWasapiBackend, &kWaveOutBackend};

struct WindowsAudio {
  const AudioBackend* backend = nullptr;  // the one that opened, until CloseAudioOutput
};

WindowsAudio audio;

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

bool OpenAudioOutput(const AudioFormat& format) {
  const char* wanted = std::getenv("PLINKBOX_AUDIO");
  for (const AudioBackend* backend : kBackends) {
    if (wanted != nullptr && *wanted != '\0' && std::strcmp(wanted, backend->name) != 0) continue;
    if (backend->open(format)) {
      audio.backend = backend;
      return true;
    }
  }
  return false;
}

void PlayLoopingBuffer(const std::uint8_t* ring, std::uint32_t bytes) {
  if (audio.backend != nullptr) audio.backend->play(ring, bytes);
}

std::uint64_t AudioBytesPlayed() {
  return audio.backend != nullptr ? audio.backend->position() : 0;
}

bool PauseAudioOutput() { return audio.backend != nullptr && audio.backend->pause(); }

void ResumeAudioOutput(std::uint64_t from) {
  if (audio.backend != nullptr) audio.backend->resume(from);
}

void CloseAudioOutput() {
  if (audio.backend == nullptr) return;
  audio.backend->close();
  audio.backend = nullptr;
}

bool RaiseAudioThreadPriority() { return JoinProAudioClass(); }
