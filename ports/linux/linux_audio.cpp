// The looping output: straight on the user's sound server through libpulse where one runs, on
// SDL2's audio otherwise (ALSA alone) or when SDL_AUDIODRIVER names one of SDL's drivers, and
// nowhere, at a device's pace, while neither is reached. The device is chosen here and every
// door call goes through the choice (linux_audio_backend.h).
//
// A sound server can come after the program (a session whose server starts late, a server
// restarted): while the program is not on one, each Start tries to reach it again, on the
// feeder's thread and at most once every few seconds, and a device taken over keeps the
// position where the one before left it.
#include <chrono>
#include <cstdlib>

#include "platform/platform.h"
#include "ports/linux/linux_audio_backend.h"
#include "ports/linux/linux_realtime.h"

namespace {

using Clock = std::chrono::steady_clock;

// A failed try costs little (a socket that is not there), but a program clicked over and over
// while no server runs would make one a click.
constexpr auto kRetryInterval = std::chrono::seconds(2);

struct LinuxAudio {
  const LinuxAudioBackend* backend = &kNoDevice;  // the device in use
  const LinuxAudioBackend* lost = nullptr;        // a device gone away, not yet closed
  bool sdl_asked = false;              // SDL_AUDIODRIVER named a driver: SDL's, and only SDL's
  AudioFormat format{};                // to open a device again
  const std::uint8_t* ring = nullptr;  // the looping buffer, set once by PlayLoopingBuffer
  std::uint32_t ring_bytes = 0;
  Clock::time_point last_try{};  // when a better device was last looked for
};

LinuxAudio audio;

// The devices to try, best first.
int Candidates(const LinuxAudioBackend* (&list)[2]) {
  if (audio.sdl_asked) {
    list[0] = &kSdlBackend;
    return 1;
  }
  list[0] = &kPulseBackend;
  list[1] = &kSdlBackend;
  return 2;
}

// Whether the device in use is the best there can be: the sound server's, or SDL's driver
// when asked for by name.
bool OnBestDevice() {
  return audio.backend == (audio.sdl_asked ? &kSdlBackend : &kPulseBackend) &&
         !audio.backend->lost();
}

// A device gone away takes nothing more and its position stops: the sound goes nowhere from
// there, at a device's pace, so the feeder keeps filling and sleeps after a pass of silence
// instead of polling a position that never moves. Closing it may wait for its threads, so that
// is left to ReachDevice. Never blocks.
void LeaveLostDevice() {
  if (!audio.backend->lost()) return;
  const std::uint64_t position = audio.backend->position();
  audio.lost = audio.backend;
  audio.backend = &kNoDevice;
  kNoDevice.open(audio.format);
  if (audio.ring != nullptr) kNoDevice.play(audio.ring, audio.ring_bytes, position);
}

void CloseLostDevice() {
  if (audio.lost == nullptr) return;
  audio.lost->close();
  audio.lost = nullptr;
}

// Opens the first device of the list that answers and is better than the one in use, and
// hands it the ring at `from` (or where the one before had got to) once the ring is there.
void ReachDevice(std::uint64_t from) {
  LeaveLostDevice();
  CloseLostDevice();
  const LinuxAudioBackend* list[2];
  const int count = Candidates(list);
  for (int i = 0; i < count && list[i] != audio.backend; ++i) {
    if (!list[i]->open(audio.format)) continue;
    const std::uint64_t position = audio.backend->position();
    audio.backend->close();
    audio.backend = list[i];
    if (audio.ring != nullptr) {
      audio.backend->play(audio.ring, audio.ring_bytes, from > position ? from : position);
    }
    return;
  }
}

}  // namespace

bool OpenAudioOutput(const AudioFormat& format) {
  audio.format = format;
  // SDL_AUDIODRIVER is a request for SDL's driver of that name (the tests' disk capture).
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  audio.sdl_asked = driver != nullptr && *driver != '\0';
  audio.backend = &kNoDevice;
  kNoDevice.open(format);
  ReachDevice(0);
  audio.last_try = Clock::now();
  // A driver asked for by name that does not open stays so: there is nothing to wait for.
  // Without one the program waits, silent, for a sound server that may come.
  return !audio.sdl_asked || audio.backend != &kNoDevice;
}

void PlayLoopingBuffer(const std::uint8_t* ring, std::uint32_t bytes) {
  audio.ring = ring;
  audio.ring_bytes = bytes;
  audio.backend->play(ring, bytes, 0);
}

std::uint64_t AudioBytesPlayed() {
  LeaveLostDevice();
  return audio.backend->position();
}

bool PauseAudioOutput() { return audio.backend->pause(); }

void ResumeAudioOutput(std::uint64_t from) {
  if (!OnBestDevice()) {
    const auto now = Clock::now();
    if (audio.backend->lost() || audio.lost != nullptr || now - audio.last_try >= kRetryInterval) {
      audio.last_try = now;
      ReachDevice(from);
    }
  }
  audio.backend->resume(from);
}

void CloseAudioOutput() {
  CloseLostDevice();
  audio.backend->close();
  audio.backend = &kNoDevice;
  audio.ring = nullptr;
  audio.ring_bytes = 0;
}

bool RaiseAudioThreadPriority() {
  return MakeThreadRealtime(CurrentThreadId(), kFeederThreadPriority);
}
