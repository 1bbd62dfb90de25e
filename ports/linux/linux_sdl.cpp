// The looping output on SDL2's audio: the ALSA-only systems' path, and the tests' disk capture
// when SDL_AUDIODRIVER asks for it. SDL's thread pulls from the ring through a callback, and
// the bytes it has taken are the play position. A paused SDL device still feeds its driver
// silence, so where a sound server runs the program goes to it through libpulse instead.
#include <atomic>
#include <cstring>

#include "ports/linux/linux_audio.h"
#include "ports/linux/linux_sdl_library.h"

namespace {

struct SdlOutput {
  const SdlLibrary* sdl = nullptr;                 // the loaded library, once opened
  SDL_AudioDeviceID device = 0;                    // 0 while closed
  std::atomic<const std::uint8_t*> ring{nullptr};  // the looping buffer, set by Open
  std::atomic<std::uint32_t> ring_bytes{0};
  std::atomic<std::uint64_t> bytes_played{0};  // everything SDL has taken from the ring
};

SdlOutput output;

// Runs on SDL's audio thread once Start has unpaused the device: no allocation, no lock, no
// I/O. Its acquire and release pair with the read-modify-write in Position, so the feeder's
// fill of a block happens before the block is read, and the read before its next fill.
void SDLCALL FillDevice(void*, Uint8* stream, int length) {
  const std::uint8_t* ring = output.ring.load(std::memory_order_acquire);
  const std::uint32_t ring_bytes = output.ring_bytes.load(std::memory_order_acquire);
  CopyRing({ring, ring_bytes}, output.bytes_played.load(std::memory_order_acquire), stream,
           static_cast<std::size_t>(length));
  output.bytes_played.fetch_add(static_cast<std::uint64_t>(length), std::memory_order_release);
}

// ALSA, which SDL falls back on when no sound server runs, reports a missing card on stderr; a
// program without a device is silent, in that too.
void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

bool Open(const AudioFormat& format, const AudioRing& ring) {
  const SdlLibrary* sdl = LoadSdlLibrary();
  if (sdl == nullptr) return false;
  // Without this SDL takes over SIGINT and SIGTERM and the program could no longer be stopped.
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Plinkbox");
  if (sdl->AlsaSetErrorHandler != nullptr) sdl->AlsaSetErrorHandler(DropAlsaMessage);
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted;
  std::memset(&wanted, 0, sizeof wanted);
  wanted.freq = format.frames_per_second;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = static_cast<Uint8>(format.channels);
  // 23 ms a pull, about half a block: SDL reads at most into the block after the one being
  // played, never into the blocks behind it that the feeder refills.
  wanted.samples = 1024;
  wanted.callback = FillDevice;
  SDL_AudioSpec obtained;
  // No changes allowed: SDL converts to whatever the device really takes. It opens paused.
  output.device = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (output.device == 0) {
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  output.sdl = sdl;
  output.ring_bytes.store(ring.size, std::memory_order_release);
  output.ring.store(ring.bytes, std::memory_order_release);
  output.bytes_played.store(0, std::memory_order_release);
  return true;
}

// A read-modify-write rather than a load: it publishes the feeder's earlier fills to the audio
// thread, which acquires the count before it reads the ring.
std::uint64_t Position() { return output.bytes_played.fetch_add(0, std::memory_order_acq_rel); }

// SDL keeps its thread waking while paused, but no longer reads the ring.
bool Pause() {
  output.sdl->PauseAudioDevice(output.device, 1);
  return true;
}

bool Start(std::uint64_t from) {
  // Under SDL's lock: no callback is under way while the count moves.
  output.sdl->LockAudioDevice(output.device);
  if (from > output.bytes_played.load(std::memory_order_relaxed)) {
    output.bytes_played.store(from, std::memory_order_release);
  }
  output.sdl->UnlockAudioDevice(output.device);
  output.sdl->PauseAudioDevice(output.device, 0);
  return true;
}

// SDL stops a device it has lost (unplugged, its server gone) for good.
bool Lost() { return output.sdl->GetAudioDeviceStatus(output.device) == SDL_AUDIO_STOPPED; }

void Close() {
  // Waits for a callback under way to finish: once this returns SDL no longer reads the ring.
  output.sdl->CloseAudioDevice(output.device);
  output.sdl->QuitSubSystem(SDL_INIT_AUDIO);
  output.device = 0;
  output.ring.store(nullptr, std::memory_order_release);
}

}  // namespace

const AudioDevice kSdlDevice = {"sdl", false, Open, Start, Pause, Position, Lost, Close};
