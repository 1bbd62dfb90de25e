// SDL2 and ALSA, loaded the first time the program calls them instead of when it starts.
//
// Linked the usual way, SDL2 and the libraries it needs (ALSA, libdrm, libgbm, libdecor,
// wayland-server, libsamplerate, libXss) were mapped and relocated before main on every start:
// about 3.5 ms and 0.9 MB, for the fallback output that runs only where no sound server
// answers or when SDL_AUDIODRIVER asks for it. The program calls the functions below by their
// own names, declared by SDL's and ALSA's headers, and each one here forwards to the library's.
// When a library cannot be loaded every call fails as its own would without a device, and the
// program stays silent and otherwise working.
#include <SDL.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cstring>

namespace {

// The libraries' run-time names, as the packages install them.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
constexpr const char* kAlsaLibrary = "libasound.so.2";

// Loaded once, whatever the thread; nullptr when the library is not there. Never closed: SDL
// keeps threads and handlers of its own while the program runs.
void* Sdl() {
  static void* const library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  return library;
}

void* Alsa() {
  static void* const library = dlopen(kAlsaLibrary, RTLD_NOW | RTLD_LOCAL);
  return library;
}

template <typename Function>
Function Find(void* library, const char* name) {
  return library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// The function `name` of `library`, looked up once, with the type of the declaration `self`.
#define PLINKBOX_FORWARD(library, self) \
  static const auto real = Find<decltype(&self)>(library(), #self)

}  // namespace

SDL_bool SDL_SetHint(const char* name, const char* value) {
  PLINKBOX_FORWARD(Sdl, SDL_SetHint);
  return real != nullptr ? real(name, value) : SDL_FALSE;
}

int SDL_InitSubSystem(Uint32 flags) {
  PLINKBOX_FORWARD(Sdl, SDL_InitSubSystem);
  return real != nullptr ? real(flags) : -1;
}

void SDL_QuitSubSystem(Uint32 flags) {
  PLINKBOX_FORWARD(Sdl, SDL_QuitSubSystem);
  if (real != nullptr) real(flags);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture,
                                      const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int allowed_changes) {
  PLINKBOX_FORWARD(Sdl, SDL_OpenAudioDevice);
  return real != nullptr ? real(device, iscapture, desired, obtained, allowed_changes) : 0;
}

SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID dev) {
  PLINKBOX_FORWARD(Sdl, SDL_GetAudioDeviceStatus);
  return real != nullptr ? real(dev) : SDL_AUDIO_STOPPED;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
  PLINKBOX_FORWARD(Sdl, SDL_PauseAudioDevice);
  if (real != nullptr) real(dev, pause_on);
}

void SDL_LockAudioDevice(SDL_AudioDeviceID dev) {
  PLINKBOX_FORWARD(Sdl, SDL_LockAudioDevice);
  if (real != nullptr) real(dev);
}

void SDL_UnlockAudioDevice(SDL_AudioDeviceID dev) {
  PLINKBOX_FORWARD(Sdl, SDL_UnlockAudioDevice);
  if (real != nullptr) real(dev);
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) {
  PLINKBOX_FORWARD(Sdl, SDL_CloseAudioDevice);
  if (real != nullptr) real(dev);
}

// SDL's own copies of the C library's: nothing to load for them. The copy runs on SDL's audio
// thread, in its callback.
void* SDL_memcpy(void* dst, const void* src, size_t len) { return std::memcpy(dst, src, len); }

void* SDL_memset(void* dst, int c, size_t len) { return std::memset(dst, c, len); }

// Loading ALSA here loads the library SDL is linked against, so the handler reaches SDL's ALSA.
int snd_lib_error_set_handler(snd_lib_error_handler_t handler) {
  PLINKBOX_FORWARD(Alsa, snd_lib_error_set_handler);
  return real != nullptr ? real(handler) : -ENOENT;
}
