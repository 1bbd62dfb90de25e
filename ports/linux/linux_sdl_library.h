// SDL2 and ALSA, loaded the first time the SDL output is opened instead of when the program
// starts. Linked the usual way, SDL2 and the libraries it needs (ALSA, libdrm, libgbm,
// libdecor, wayland-server, libsamplerate, libXss) were mapped and relocated before main on
// every start: about 3.5 ms and 0.9 MB, for the fallback output that runs only where no sound
// server answers or when SDL_AUDIODRIVER asks for it.
//
// The functions are reached through this record, under names of our own, so a call site says
// that it goes through the loaded library: the program defines none of SDL's own symbols.
#pragma once

#include <SDL.h>
#include <alsa/asoundlib.h>

struct SdlLibrary {
  decltype(&SDL_SetHint) SetHint;
  decltype(&SDL_InitSubSystem) InitSubSystem;
  decltype(&SDL_QuitSubSystem) QuitSubSystem;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&SDL_LockAudioDevice) LockAudioDevice;
  decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
  // ALSA's, from the library SDL itself is linked against, so the handler reaches SDL's ALSA;
  // nullptr where ALSA is not installed.
  decltype(&snd_lib_error_set_handler) AlsaSetErrorHandler;
};

// SDL's functions, loaded once, whatever the thread; nullptr when the library or one of its
// functions cannot be found, and the program then stays silent and otherwise working. The
// library is never unloaded: SDL keeps threads and handlers of its own while the program runs.
const SdlLibrary* LoadSdlLibrary();
