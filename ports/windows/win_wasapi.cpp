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
// A device that stops answering (unplugged, its service or sound server gone) is lost: the
// position then moves on with the clock, as if the sound went to no device at all, so the
// feeder plays the sound out and lets the device sleep, and the next Start opens whatever is
// the default device by then. A Start while the device is awake replaces it when it was lost,
// has stalled, or the default device has changed.
#include "ports/windows/win_audio_backend.h"

// After <windows.h>, which they need.
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The engine's buffer, kept full while sounding: some 60 ms ahead of what is heard, so a
// wake-up of this thread late by most of that still finds data (with 30 ms, a loaded machine
// let Wine's stream run dry in the middle of a sound; at four times more work than cores it
// still runs dry now and then, with 80 ms and with waveOut alike, as Wine's own thread that
// feeds PulseAudio is late). A Start fills all of it at once: what follows the sound's first
// bytes does not delay them. It stays under two blocks, so one top-up never passes a block the
// feeder has yet to refill. What it holds is also what a restart waits behind, on top of the
// ring.
constexpr REFERENCE_TIME kBufferDuration = 600000;  // in 100 ns units

// Silence a new client plays before the ring. Started into a sink that has already mixed ahead
// (by its latency, some 5 ms on PulseAudio's null sink under Wine), the stream's first bytes
// are mixed in by taking back what the sink had mixed; what the sink's monitor had already
// passed on is lost to a recorder, and without this it was the sound's first 220 frames.
constexpr UINT32 kLeadInFrames = 441;  // 10 ms

// How often a lost device's position moves on.
constexpr DWORD kLostTickMs = 20;

// Woken by the engine's event once a period (10 ms; Wine takes no other period in shared mode),
// not on a timer of this thread's own: topped up every 20 ms instead, a device that takes its
// data faster than real time (the file Wine's tests play into) ran through the buffer between
// top-ups and left gaps in the sound, and under Wine the 50 fewer wake-ups a second saved only
// some 0.1-0.2 % of a core beside the 1.7-2 % of Wine's own two threads.
//
// A running device that brings no wake-up in this long is looked at: a device that fails its
// calls is lost.
constexpr DWORD kStallCheckMs = 200;

// A running device whose position has not moved for this long when a Start comes is taken for
// lost: some drivers stop calling back without failing a call.
constexpr ULONGLONG kStalledMs = 500;

enum class Command { kNone, kPlay, kPause, kResume, kClose };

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
  std::uint64_t command_from = 0;  // kResume's byte count
  bool command_result = false;
  WAVEFORMATEX format = {};  // the stream's format, as the door asked for it

  // The device thread's own.
  IMMDeviceEnumerator* enumerator = nullptr;
  IAudioClient* client = nullptr;  // nullptr while no device could be opened
  IAudioRenderClient* render = nullptr;
  UINT32 buffer_frames = 0;
  bool watching = false;            // `watch` is registered with the enumerator
  bool running = false;             // asked to play: between a play or resume and a pause
  bool lost = false;                // the client failed a call, or none could be made
  ULONGLONG lost_since = 0;         // when the lost position last started from `lost_position`
  std::uint64_t lost_position = 0;  // the position then
  ULONGLONG last_progress = 0;      // when the position last moved, or the device started

  std::atomic<const std::uint8_t*> ring{nullptr};  // set before the play command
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

void MarkLost() {
  wasapi.lost = true;
  wasapi.lost_since = GetTickCount64();
  wasapi.lost_position = wasapi.bytes_played.load(std::memory_order_relaxed);
}

// The bytes a lost device would have played since it was lost, in whole frames.
void AdvanceLostPosition() {
  const ULONGLONG elapsed = GetTickCount64() - wasapi.lost_since;
  const std::uint64_t frames = elapsed * wasapi.format.nSamplesPerSec / 1000;
  wasapi.bytes_played.store(wasapi.lost_position + frames * wasapi.format.nBlockAlign,
                            std::memory_order_release);
}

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
  std::uint32_t offset = static_cast<std::uint32_t>(played % ring_bytes);
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t piece =
        ring_bytes - offset < length - done ? ring_bytes - offset : length - done;
    std::memcpy(data + lead + done, ring + offset, piece);
    done += piece;
    offset = (offset + piece) % ring_bytes;
  }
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
  if (!wasapi.lost) {
    if (FillBuffer(kLeadInFrames) && SUCCEEDED(wasapi.client->Start())) {
      return;
    }
    if (!wasapi.lost) MarkLost();
  }
  wasapi.lost_since = GetTickCount64();
  wasapi.lost_position = wasapi.bytes_played.load(std::memory_order_relaxed);
}

// A Start: a sleeping device is made anew on whatever is the default device now and goes on at
// `from`, skipping the silence in between; an awake one is replaced by the default device when
// it was lost, has stalled, or is no longer the default.
void ResumeDevice(std::uint64_t from) {
  if (wasapi.running) {
    const bool stalled = !wasapi.lost && GetTickCount64() - wasapi.last_progress > kStalledMs;
    const bool changed = watch.changed.exchange(false);
    if (!wasapi.lost && !stalled && !changed) return;
    ReleaseClient();
  } else {
    watch.changed = false;
    if (from > wasapi.bytes_played.load(std::memory_order_relaxed)) {
      wasapi.bytes_played.store(from, std::memory_order_release);
    }
  }
  wasapi.lost = !MakeClient();
  StartDevice();
}

// Carries out the command waiting; false once it was to close.
bool RunCommand() {
  bool result = true;
  const Command command = wasapi.command;
  switch (command) {
    case Command::kPlay: StartDevice(); break;
    case Command::kPause:
      // Released, not only stopped: Wine keeps a stopped client's timer running, 100 wake-ups
      // a second in the process and its sound server's. A new one is made at the next Start.
      ReleaseClient();
      wasapi.running = false;
      wasapi.lost = false;
      break;
    case Command::kResume: ResumeDevice(wasapi.command_from); break;
    case Command::kClose:
    case Command::kNone: break;
  }
  wasapi.command_result = result;
  SetEvent(wasapi.done_event);
  return command != Command::kClose;
}

// Waits for the engine or a command. Asleep, or lost and not asked to play, only a command
// wakes it.
void RunDevice() {
  for (;;) {
    const bool pulling = wasapi.running && !wasapi.lost;
    const HANDLE handles[] = {wasapi.command_event, wasapi.buffer_event};
    DWORD timeout = INFINITE;
    if (pulling) timeout = kStallCheckMs;
    if (wasapi.running && wasapi.lost) timeout = kLostTickMs;
    const DWORD woken = WaitForMultipleObjects(pulling ? 2 : 1, handles, FALSE, timeout);
    if (woken == WAIT_OBJECT_0) {
      if (!RunCommand()) return;
    } else if (woken == WAIT_OBJECT_0 + 1 || (woken == WAIT_TIMEOUT && pulling)) {
      FillBuffer();
    } else if (woken == WAIT_TIMEOUT) {
      AdvanceLostPosition();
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

bool WasapiOpen(const AudioFormat& format) {
  wasapi.format = StreamWaveFormat(format);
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

void WasapiPlay(const std::uint8_t* ring, std::uint32_t bytes) {
  wasapi.ring_bytes.store(bytes, std::memory_order_release);
  wasapi.ring.store(ring, std::memory_order_release);
  Send(Command::kPlay);
}

std::uint64_t WasapiPosition() {
  return wasapi.bytes_played.fetch_add(0, std::memory_order_acq_rel);
}

bool WasapiPause() { return Send(Command::kPause); }

void WasapiResume(std::uint64_t from) { Send(Command::kResume, from); }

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

const AudioBackend kWasapiBackend = {
    "wasapi", WasapiOpen, WasapiPlay, WasapiPosition, WasapiPause, WasapiResume, WasapiClose,
};
