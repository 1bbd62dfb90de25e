// The looping output over WASAPI, the system's own audio interface: the default render
// endpoint in shared mode, woken by the audio engine once a period (about 10 ms), and released
// while the program is silent, so that neither the process nor a sound server wakes for it.
//
// One thread of this file's own owns every COM object: it joins the multithreaded apartment,
// so the window's thread keeps the apartment its dialogs want, and the callers (the window's
// thread to open, play and close, the feeder to pause and resume) hand it a command and wait
// for its answer. The position is the count of bytes copied from the ring into the engine's
// buffer: the device has read them, so the feeder may refill every block behind it. The
// buffer holds at most kBufferDuration, far less than a block, so the device never reads into
// the blocks behind the one being played.
//
// A device that stops answering (unplugged, its service or sound server gone) is lost, and the
// core plays on without it until a Start reaches the default device again. A Start while the
// device is awake replaces the client when it has stalled or the default device has changed.
#include "ports/windows/win_audio_backend.h"

// After <windows.h>, which they need.
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The engine's buffer, kept full while sounding, some 60 ms ahead of what is heard: a wake-up of
// this thread late by most of that still finds data. A Start fills all of it at once. It stays
// under two blocks, so one top-up never passes a block the feeder has yet to refill; what it
// holds is also what a restart waits behind, on top of the ring.
constexpr REFERENCE_TIME kBufferDuration = 600000;  // in 100 ns units

// Silence a new client plays before the ring: a sink that has mixed ahead takes back that much
// to mix the new stream in, and what its monitor had already passed on stays silence.
constexpr UINT32 kLeadInFrames = 441;  // 10 ms

// Woken by the engine's event once a period (10 ms; Wine takes no other period in shared mode),
// not on a timer of this thread's own, so a device faster than real time is topped up as often
// as it takes data. A running device that brings no wake-up in this long is looked at: a device
// that fails its calls is lost.
constexpr DWORD kStallCheckMs = 200;

// A running device whose position has not moved for this long when a Start comes is taken for
// lost: some drivers stop calling back without failing a call.
constexpr ULONGLONG kStalledMs = 500;

enum class Command { kNone, kStart, kPause, kClose };

// Only flags a change of the default output; the device thread acts on it at the next Start.
// COM wants an object with these methods; the one instance lives as long as the program.
class DefaultDeviceWatch : public IMMNotificationClient {
 public:
  std::atomic<bool> changed{false};  // the default render device changed since it was last used

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == __uuidof(IUnknown) || id == __uuidof(IMMNotificationClient)) {
      *object = static_cast<IMMNotificationClient*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Never freed: the count has nothing to do.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
    if (flow == eRender && role == eConsole) changed.store(true, std::memory_order_release);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override {
    return S_OK;
  }
};

struct WasapiOutput {
  std::thread thread;              // the device thread, from WasapiOpen to WasapiClose
  HANDLE buffer_event = nullptr;   // set by the engine when its buffer has room
  HANDLE command_event = nullptr;  // set by a caller once `command` is written
  HANDLE done_event = nullptr;     // set by the device thread once `command_result` is written
  std::mutex callers;              // one command at a time
  Command command = Command::kNone;
  std::uint64_t command_from = 0;  // kStart's byte count
  bool command_result = false;
  WAVEFORMATEX format = {};  // the stream's format, as the door asked for it

  // The device thread's own.
  IMMDeviceEnumerator* enumerator = nullptr;
  IAudioClient* client = nullptr;  // nullptr while no device could be opened
  IAudioRenderClient* render = nullptr;
  UINT32 buffer_frames = 0;
  bool watching = false;        // `watch` is registered with the enumerator
  bool running = false;         // asked to play: between a start and a pause
  ULONGLONG last_progress = 0;  // when the position last moved, or the device started

  std::atomic<bool> lost{false};  // the client failed a call, or none could be made
  std::atomic<const std::uint8_t*> ring{nullptr};  // set by WasapiOpen
  std::atomic<std::uint32_t> ring_bytes{0};
  std::atomic<std::uint64_t> bytes_played{0};  // bytes copied into the engine's buffer
};

WasapiOutput wasapi;
DefaultDeviceWatch watch;

template <typename Interface>
void ReleaseInterface(Interface** object) {
  if (*object != nullptr) (*object)->Release();
  *object = nullptr;
}

void ReleaseClient() {
  if (wasapi.client != nullptr) wasapi.client->Stop();
  ReleaseInterface(&wasapi.render);
  ReleaseInterface(&wasapi.client);
}

// Activates and initialises a client on the endpoint, in the stream's format: converted by the
// engine where it offers that (AUTOCONVERTPCM), else as it stands, which engines whose mix
// format it is, and Wine's, take. False, with no client left, when neither is accepted.
bool InitializeClient(IMMDevice* device, DWORD flags) {
  if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                              reinterpret_cast<void**>(&wasapi.client)))) {
    wasapi.client = nullptr;
    return false;
  }
  if (SUCCEEDED(wasapi.client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0,
                                          &wasapi.format, nullptr))) {
    return true;
  }
  ReleaseInterface(&wasapi.client);
  return false;
}

bool MakeClient() {
  IMMDevice* device = nullptr;
  if (FAILED(wasapi.enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device))) {
    return false;
  }
  const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
  const bool made = InitializeClient(device, flags | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                                 AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY) ||
                    InitializeClient(device, flags);
  device->Release();
  if (!made) return false;
  if (SUCCEEDED(wasapi.client->SetEventHandle(wasapi.buffer_event)) &&
      SUCCEEDED(wasapi.client->GetBufferSize(&wasapi.buffer_frames)) &&
      SUCCEEDED(wasapi.client->GetService(__uuidof(IAudioRenderClient),
                                          reinterpret_cast<void**>(&wasapi.render)))) {
    return true;
  }
  wasapi.render = nullptr;
  ReleaseClient();
  return false;
}

void MarkLost() { wasapi.lost = true; }

// Tops the engine's buffer up from the ring at the position, after `silent_frames` of
// silence. No allocation, no lock: the engine waits for it. The release of
// the count pairs with the feeder's read of the position, so the copy is done before the feeder
// refills the block; the acquire makes the feeder's last fill of the block visible before it is
// copied.
bool FillBuffer(UINT32 silent_frames = 0) {
  UINT32 padding = 0;
  if (FAILED(wasapi.client->GetCurrentPadding(&padding))) {
    MarkLost();
    return false;
  }
  if (padding >= wasapi.buffer_frames) return true;
  const UINT32 room = wasapi.buffer_frames - padding;
  silent_frames = silent_frames < room ? silent_frames : room / 2;
  const UINT32 frames = room - silent_frames;
  BYTE* data = nullptr;
  if (FAILED(wasapi.render->GetBuffer(room, &data))) {
    MarkLost();
    return false;
  }
  const std::uint8_t* ring = wasapi.ring.load(std::memory_order_acquire);
  const std::uint32_t ring_bytes = wasapi.ring_bytes.load(std::memory_order_acquire);
  const std::uint64_t played = wasapi.bytes_played.load(std::memory_order_acquire);
  const std::uint32_t lead = silent_frames * wasapi.format.nBlockAlign;
  const std::uint32_t length = frames * wasapi.format.nBlockAlign;
  std::memset(data, 0, lead);
  CopyRing({ring, ring_bytes}, played, data + lead, length);
  if (FAILED(wasapi.render->ReleaseBuffer(room, 0))) {
    MarkLost();
    return false;
  }
  wasapi.bytes_played.fetch_add(length, std::memory_order_release);
  wasapi.last_progress = GetTickCount64();
  return true;
}

// Starts a new client with its buffer full from the position, after the lead-in, so the first
// bytes of the ring the engine takes are those the feeder put there.
void StartDevice() {
  wasapi.running = true;
  wasapi.last_progress = GetTickCount64();
  if (wasapi.lost) return;
  if (!FillBuffer(kLeadInFrames) || FAILED(wasapi.client->Start())) MarkLost();
}

// A Start: a sleeping device is made anew on whatever is the default device now (the first
// Start uses the client the open made) and goes on at `from`, skipping the silence in between;
// an awake one is replaced by the default device when it has stalled or is no longer the
// default. False when it could not start: the device is lost.
bool StartOrResumeDevice(std::uint64_t from) {
  if (wasapi.lost) return false;
  if (wasapi.running) {
    const bool stalled = GetTickCount64() - wasapi.last_progress > kStalledMs;
    const bool changed = watch.changed.exchange(false);
    if (!stalled && !changed) return true;
    ReleaseClient();
  } else {
    watch.changed = false;
    if (from > wasapi.bytes_played.load(std::memory_order_relaxed)) {
      wasapi.bytes_played.store(from, std::memory_order_release);
    }
  }
  if (wasapi.client == nullptr && !MakeClient()) MarkLost();
  StartDevice();
  return !wasapi.lost;
}

// Carries out the command waiting; false once it was to close.
bool RunCommand() {
  bool result = true;
  const Command command = wasapi.command;
  switch (command) {
    case Command::kStart: result = StartOrResumeDevice(wasapi.command_from); break;
    case Command::kPause:
      // Released, not only stopped: Wine keeps a stopped client's timer running, 100 wake-ups
      // a second in the process and its sound server's. A new one is made at the next Start.
      ReleaseClient();
      wasapi.running = false;
      break;
    case Command::kClose:
    case Command::kNone: break;
  }
  wasapi.command_result = result;
  SetEvent(wasapi.done_event);
  return command != Command::kClose;
}

// Waits for the engine or a command. Asleep or lost, only a command wakes it.
void RunDevice() {
  for (;;) {
    const bool pulling = wasapi.running && !wasapi.lost;
    const HANDLE handles[] = {wasapi.command_event, wasapi.buffer_event};
    const DWORD woken =
        WaitForMultipleObjects(pulling ? 2 : 1, handles, FALSE, pulling ? kStallCheckMs : INFINITE);
    if (woken == WAIT_OBJECT_0) {
      if (!RunCommand()) return;
    } else if (pulling) {
      FillBuffer();
    }
  }
}

void DeviceThread() {
  JoinProAudioClass();
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  bool opened = com && SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                                  __uuidof(IMMDeviceEnumerator),
                                                  reinterpret_cast<void**>(&wasapi.enumerator)));
  if (!opened) wasapi.enumerator = nullptr;
  opened = opened && MakeClient();
  if (opened) {
    wasapi.watching = SUCCEEDED(wasapi.enumerator->RegisterEndpointNotificationCallback(&watch));
  }
  wasapi.command_result = opened;
  SetEvent(wasapi.done_event);
  if (opened) RunDevice();
  ReleaseClient();
  if (wasapi.watching) wasapi.enumerator->UnregisterEndpointNotificationCallback(&watch);
  wasapi.watching = false;
  ReleaseInterface(&wasapi.enumerator);
  if (com) CoUninitialize();
}

bool Send(Command command, std::uint64_t from = 0) {
  std::lock_guard<std::mutex> one_at_a_time(wasapi.callers);
  wasapi.command = command;
  wasapi.command_from = from;
  SetEvent(wasapi.command_event);
  WaitForSingleObject(wasapi.done_event, INFINITE);
  return wasapi.command_result;
}

void CloseEvents() {
  for (HANDLE* event : {&wasapi.buffer_event, &wasapi.command_event, &wasapi.done_event}) {
    if (*event != nullptr) CloseHandle(*event);
    *event = nullptr;
  }
}

bool WasapiOpen(const AudioFormat& format, const AudioRing& ring) {
  wasapi.format = StreamWaveFormat(format);
  wasapi.ring_bytes.store(ring.size, std::memory_order_release);
  wasapi.ring.store(ring.bytes, std::memory_order_release);
  wasapi.bytes_played = 0;
  wasapi.running = false;
  wasapi.lost = false;
  watch.changed = false;
  // Auto-reset: each wakes one wait.
  wasapi.buffer_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  wasapi.command_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  wasapi.done_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wasapi.buffer_event == nullptr || wasapi.command_event == nullptr ||
      wasapi.done_event == nullptr) {
    CloseEvents();
    return false;
  }
  wasapi.thread = std::thread(DeviceThread);
  WaitForSingleObject(wasapi.done_event, INFINITE);
  if (wasapi.command_result) return true;
  wasapi.thread.join();
  CloseEvents();
  return false;
}

bool WasapiStart(std::uint64_t from) { return Send(Command::kStart, from); }

std::uint64_t WasapiPosition() {
  return wasapi.bytes_played.fetch_add(0, std::memory_order_acq_rel);
}

bool WasapiPause() { return Send(Command::kPause); }

bool WasapiLost() { return wasapi.lost.load(); }

void WasapiClose() {
  if (!wasapi.thread.joinable()) return;
  Send(Command::kClose);
  wasapi.thread.join();
  CloseEvents();
  wasapi.ring = nullptr;
  wasapi.ring_bytes = 0;
  wasapi.bytes_played = 0;
}

}  // namespace

const AudioDevice kWasapiDevice = {
    "wasapi", false, WasapiOpen, WasapiStart, WasapiPause, WasapiPosition, WasapiLost, WasapiClose,
};
