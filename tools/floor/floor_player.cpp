// The floor for playing: a sine through the least a shared-mode WASAPI client needs, a client of
// the program's own kind (the default render endpoint, 44.1 kHz 16-bit stereo converted by the
// engine, a 60 ms buffer topped up from a thread of its own in the multithreaded apartment).
// Woken by the engine's event, or with `timer_driven` by a 20 ms timeout instead. Whatever this
// costs while it plays, no player of that kind can cost less on the same system.
#include "tools/floor/floor_player.h"

// After <windows.h>, which they need.
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr REFERENCE_TIME kBufferDuration = 600000;  // in 100 ns units, as the program's
constexpr DWORD kTimerWakeMs = 20;
constexpr WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};

struct Client {
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  UINT32 frames = 0;
  double phase = 0;
};

// A 440 Hz sine at a quarter of full scale into whatever room the buffer has.
bool Fill(Client& player) {
  UINT32 padding = 0;
  if (FAILED(player.client->GetCurrentPadding(&padding))) return false;
  const UINT32 room = player.frames - padding;
  if (room == 0) return true;
  BYTE* data = nullptr;
  if (FAILED(player.render->GetBuffer(room, &data))) return false;
  auto* samples = reinterpret_cast<std::int16_t*>(data);
  for (UINT32 i = 0; i < room; ++i) {
    const auto value = static_cast<std::int16_t>(8192 * std::sin(player.phase));
    samples[2 * i] = samples[2 * i + 1] = value;
    player.phase += 2 * 3.14159265358979 * 440 / kFormat.nSamplesPerSec;
  }
  return SUCCEEDED(player.render->ReleaseBuffer(room, 0));
}

IAudioClient* ActivateDefault() {
  IMMDeviceEnumerator* enumerator = nullptr;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(&enumerator)))) {
    return nullptr;
  }
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device))) {
    if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void**>(&client)))) {
      client = nullptr;
    }
    device->Release();
  }
  enumerator->Release();
  return client;
}

DWORD WINAPI PlayerThread(void* parameter) {
  const bool timer_driven = parameter != nullptr;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  Client player;
  player.client = ActivateDefault();
  if (player.client == nullptr) return 1;
  const DWORD flags = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY |
                      (timer_driven ? 0 : AUDCLNT_STREAMFLAGS_EVENTCALLBACK);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (FAILED(player.client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0,
                                       &kFormat, nullptr)) ||
      (!timer_driven && FAILED(player.client->SetEventHandle(event))) ||
      FAILED(player.client->GetBufferSize(&player.frames)) ||
      FAILED(player.client->GetService(__uuidof(IAudioRenderClient),
                                       reinterpret_cast<void**>(&player.render))) ||
      !Fill(player) || FAILED(player.client->Start())) {
    return 1;
  }
  // Plays until the process ends.
  for (;;) {
    WaitForSingleObject(event, timer_driven ? kTimerWakeMs : INFINITE);
    if (!Fill(player)) return 1;
  }
}

}  // namespace

void StartFloorPlayer(bool timer_driven) {
  HANDLE thread = CreateThread(nullptr, 0, PlayerThread,
                               timer_driven ? reinterpret_cast<void*>(1) : nullptr, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

// What the system answers a shared-mode client about its period, and whether it takes a
// client's own period (IAudioClient3), printed one answer a line.
int ProbeAudioPeriods() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  IAudioClient* client = ActivateDefault();
  if (client == nullptr) {
    std::printf("no default render endpoint\n");
    return 1;
  }
  REFERENCE_TIME default_period = 0, minimum_period = 0;
  const HRESULT periods = client->GetDevicePeriod(&default_period, &minimum_period);
  std::printf("GetDevicePeriod: 0x%08lx, default %lld, minimum %lld (100 ns)\n",
              static_cast<unsigned long>(periods), static_cast<long long>(default_period),
              static_cast<long long>(minimum_period));
  IAudioClient3* client3 = nullptr;
  if (FAILED(client->QueryInterface(__uuidof(IAudioClient3), reinterpret_cast<void**>(&client3)))) {
    std::printf("IAudioClient3: not offered\n");
  } else {
    UINT32 preferred = 0, fundamental = 0, least = 0, most = 0;
    const HRESULT engine =
        client3->GetSharedModeEnginePeriod(&kFormat, &preferred, &fundamental, &least, &most);
    std::printf("GetSharedModeEnginePeriod: 0x%08lx, default %u, unit %u, min %u, max %u frames\n",
                static_cast<unsigned long>(engine), preferred, fundamental, least, most);
    const HRESULT own = client3->InitializeSharedAudioStream(
        AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM, 4 * 441, &kFormat,
        nullptr);
    std::printf("InitializeSharedAudioStream(40 ms): 0x%08lx\n", static_cast<unsigned long>(own));
    client3->Release();
  }
  client->Release();
  std::fflush(stdout);
  return 0;
}
