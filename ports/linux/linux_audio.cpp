// The looping output: straight on the PulseAudio server where one runs, on SDL2's audio
// otherwise (ALSA alone) or when SDL_AUDIODRIVER names a driver. Either way the bytes taken
// from the ring are the play position.
//
// Measured: SDL's PulseAudio path wakes its thread ~343 times a second and keeps the server
// busy even while paused, as a paused SDL device still feeds silence; a corked libpulse stream
// costs the process nothing, and the server nothing once it suspends the unused sink (0.46 %
// of a core on a null sink that never suspends).
#include <SDL.h>
#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdlib>

#include "platform/platform.h"
#include "ports/linux/linux_pulse.h"

namespace {

struct LinuxAudio {
  bool pulse = false;                              // the output is the libpulse stream
  AudioFormat format{};                            // to open a lost SDL device again
  SDL_AudioDeviceID device = 0;                    // 0 until the SDL output is open
  std::atomic<const std::uint8_t*> ring{nullptr};  // the looping buffer, set once
  std::atomic<std::uint32_t> ring_bytes{0};
  std::atomic<std::uint64_t> bytes_played{0};  // everything SDL has taken from the ring
};

LinuxAudio audio;

// Runs on SDL's audio thread once PlayLoopingBuffer has handed over the ring: no allocation, no
// lock, no I/O. Its acquire and release pair with the read-modify-write in AudioBytesPlayed, so
// the feeder's fill of a block happens before the block is read, and the read before its next fill.
void SDLCALL FillDevice(void*, Uint8* stream, int length) {
  const std::uint8_t* ring = audio.ring.load(std::memory_order_acquire);
  const std::uint32_t ring_bytes = audio.ring_bytes.load(std::memory_order_acquire);
  const std::uint64_t played = audio.bytes_played.load(std::memory_order_acquire);
  std::uint32_t offset = static_cast<std::uint32_t>(played % ring_bytes);
  int done = 0;
  while (done < length) {
    const std::uint32_t left = static_cast<std::uint32_t>(length - done);
    const std::uint32_t piece = ring_bytes - offset < left ? ring_bytes - offset : left;
    SDL_memcpy(stream + done, ring + offset, piece);
    done += static_cast<int>(piece);
    offset = (offset + piece) % ring_bytes;
  }
  audio.bytes_played.fetch_add(static_cast<std::uint64_t>(length), std::memory_order_release);
}

// ALSA, which SDL falls back on when no sound server runs, reports a missing card on stderr; a
// program without a device is silent, in that too.
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

bool OpenSdlOutput(const AudioFormat& format) {
  // Without this SDL takes over SIGINT and SIGTERM and the program could no longer be stopped.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Plinkbox");
  snd_lib_error_set_handler(DropAlsaMessage);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted;
  SDL_zero(wanted);
  wanted.freq = format.frames_per_second;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = static_cast<Uint8>(format.channels);
  // 23 ms a pull, about half a block: SDL reads at most into the block after the one being
  // played, never into the blocks behind it that the feeder refills.
  wanted.samples = 1024;
  wanted.callback = FillDevice;
  SDL_AudioSpec obtained;
  // No changes allowed: SDL converts to whatever the device really takes.
  audio.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (audio.device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

void CloseSdlOutput() {
  if (audio.device == 0) return;
  // Waits for a callback under way to finish: once this returns SDL no longer reads the ring.
  SDL_CloseAudioDevice(audio.device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio.device = 0;
}

}  // namespace

bool OpenAudioOutput(const AudioFormat& format) {
  audio.format = format;
  // SDL_AUDIODRIVER is a request for SDL's driver of that name (the tests' disk capture).
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if ((driver == nullptr || *driver == '\0') && OpenPulseOutput(format)) {
    audio.pulse = true;
    return true;
  }
  return OpenSdlOutput(format);
}

void PlayLoopingBuffer(const std::uint8_t* ring, std::uint32_t bytes) {
  if (audio.pulse) {
    PlayPulseRing(ring, bytes);
    return;
  }
  if (audio.device == 0) return;
  audio.ring_bytes.store(bytes, std::memory_order_release);
  audio.ring.store(ring, std::memory_order_release);
  SDL_PauseAudioDevice(audio.device, 0);
}

// A read-modify-write rather than a load: it publishes the feeder's earlier fills to the audio
// thread, which acquires the count before it reads the ring.
std::uint64_t AudioBytesPlayed() {
  if (audio.pulse) return PulseBytesPlayed();
  return audio.bytes_played.fetch_add(0, std::memory_order_acq_rel);
}

// SDL keeps its thread waking while paused; it is still the ALSA-only systems' path.
bool PauseAudioOutput() {
  if (audio.pulse) {
    PausePulseOutput();
  } else if (audio.device != 0) {
    SDL_PauseAudioDevice(audio.device, 1);
  }
  return true;
}

void ResumeAudioOutput(std::uint64_t from) {
  if (audio.pulse) {
    ResumePulseOutput(from);
    return;
  }
  if (audio.ring.load(std::memory_order_acquire) == nullptr) return;
  // A device SDL reports lost (unplugged, its server gone) stays stopped: open it again.
  if (audio.device == 0 || SDL_GetAudioDeviceStatus(audio.device) == SDL_AUDIO_STOPPED) {
    CloseSdlOutput();
    if (!OpenSdlOutput(audio.format)) return;
  }
  SDL_LockAudioDevice(audio.device);
  if (from > audio.bytes_played.load(std::memory_order_relaxed)) {
    audio.bytes_played.store(from, std::memory_order_release);
  }
  SDL_UnlockAudioDevice(audio.device);
  SDL_PauseAudioDevice(audio.device, 0);
}

void CloseAudioOutput() {
  if (audio.pulse) {
    ClosePulseOutput();
  } else {
    CloseSdlOutput();
  }
  audio.pulse = false;
  audio.ring.store(nullptr, std::memory_order_release);
  audio.bytes_played.store(0, std::memory_order_release);
}
