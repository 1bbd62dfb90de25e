// The looping output straight on a PulseAudio server (PipeWire serves the same protocol): a
// playback stream fed from the ring by libpulse's own thread, corked while the program is silent
// so that the process does not wake for it, and the server only at the sink's latency.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstring>

#include "ports/linux/linux_audio.h"
#include "ports/linux/linux_realtime.h"

namespace {

// The sink's latency is the target less twice the minimum request: 10 ms, the delay of a Start
// on PulseAudio (its lead, below). Twice the minimum request, 23 ms, is what libpulse's thread
// has to answer the server before the sink runs dry; the thread runs in real time where it may
// (linux_realtime.h). The whole target plays after a Stop and before a restart, on top of the
// ring's three blocks, so it stays well under one block. A target of the whole ring would pull
// blocks the feeder has yet to refill; one of only twice the request makes the server wake
// every half millisecond.
constexpr std::uint32_t kTargetLength = 5772;
constexpr std::uint32_t kMinimumRequest = 2004;

// PipeWire's PulseAudio server takes the stream's latency from the same figures (the target
// less twice the minimum request), and its graph's quantum from that latency, a quantum it
// asks for each time its graph has taken one. PulseAudio's figures would give it 4000 bytes
// (1000 frames, a longer quantum); the 2120 bytes it gave with a target of 4008 (530 frames, a
// quantum of 512) keep its click -> sound time. With a target of 4008 it held two quanta, so
// libpulse's thread had one cycle, 11.6 ms, to answer: on a loaded machine it now and then did
// not, and a quantum of silence went into the middle of the sound (measured: 2 of 40 runs of
// four sounds each on a loaded machine). There the target is twice that and the minimum request
// grown to keep the latency: the server asks every other cycle and the thread has two to answer.
constexpr std::uint32_t kPipeWireTargetLength = 8016;
constexpr std::uint32_t kPipeWireMinimumRequest = (kPipeWireTargetLength - 2120) / 2;

// Uncorking makes the sink take back (rewind) what it has mixed ahead and mix that span again
// with the stream in it. A sink's monitor, which every screen recorder records, has already
// passed the first mix on and keeps it, so a sound must not start inside that span: a Start
// writes that much silence first, while still corked, then the sound. The span is never longer
// than the sink's latency, which the server is asked at each Start, as streams that come and
// go (a recorder) change it; it can be no longer than this stream's own. PipeWire's server
// never takes back what it has mixed: there a sound needs no lead.
constexpr std::uint32_t kLongestLead = kTargetLength - 2 * kMinimumRequest;

// While the program is silent the stream is corked, with the same latency: a sink whose latency
// drops takes back (rewinds) only the new latency's worth of what it has mixed ahead, and the
// sound waits behind the rest. So the stream is neither dropped nor made slower while silent:
// measured on PulseAudio 16's null sink, a stream made anew into an idle sink waited up to 2 s
// before it was played, as the sink had mixed that much silence ahead.

struct PulseOutput {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_sample_spec sample_format{};
  std::atomic<const std::uint8_t*> ring{nullptr};  // set by Open
  std::atomic<std::uint32_t> ring_bytes{0};
  std::atomic<std::uint64_t> bytes_played{0};  // everything handed to the server
  std::atomic<bool> lost{false};               // the server went away or the stream failed
  bool pipewire = false;                       // the server is PipeWire's
  bool starting = false;  // a Start waits for the sink's latency (with the loop locked)
  // Corked, from Open or Pause until Play or Resume: a corked stream is still asked to top up
  // its buffer, and answering would move the position the feeder has planned the wake-up from.
  std::atomic<bool> paused{true};
  std::atomic<pid_t> loop_thread{0};  // libpulse's thread, once it has called back
};

PulseOutput pulse;

// On libpulse's thread: copies what the server asks for from the ring at the read offset. Its
// acquire and release pair with the read-modify-write in Position, as on the SDL path.
void WriteFromRing(pa_stream* stream, std::size_t length, void* seek) {
  const std::uint8_t* ring = pulse.ring.load(std::memory_order_acquire);
  const std::uint32_t ring_bytes = pulse.ring_bytes.load(std::memory_order_acquire);
  if (ring == nullptr || ring_bytes == 0 || pulse.paused.load(std::memory_order_acquire)) return;
  void* data = nullptr;
  if (pa_stream_begin_write(stream, &data, &length) != 0 || data == nullptr) return;
  length -= length % 4;  // whole frames only
  CopyRing({ring, ring_bytes}, pulse.bytes_played.load(std::memory_order_acquire),
           static_cast<std::uint8_t*>(data), length);
  pa_stream_write(stream, data, length, nullptr, 0,
                  seek != nullptr ? *static_cast<pa_seek_mode_t*>(seek) : PA_SEEK_RELATIVE);
  pulse.bytes_played.fetch_add(length, std::memory_order_release);
}

void OnContextState(pa_context* context, void*) {
  pulse.loop_thread.store(CurrentThreadId(), std::memory_order_release);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) pulse.lost = true;
  pa_threaded_mainloop_signal(pulse.loop, 0);
}

void OnStreamState(pa_stream* stream, void*) {
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) pulse.lost = true;
  pa_threaded_mainloop_signal(pulse.loop, 0);
}

void OnServerInfo(pa_context*, const pa_server_info* info, void*) {
  pulse.pipewire = info != nullptr && info->server_name != nullptr &&
                   std::strstr(info->server_name, "PipeWire") != nullptr;
  pa_threaded_mainloop_signal(pulse.loop, 0);
}

void Forget(pa_operation* operation) {
  if (operation != nullptr) pa_operation_unref(operation);
}

// With the loop locked: waits until `ready` or a failure. Each state change signals the loop.
template <typename Ready>
bool WaitUntil(Ready ready) {
  while (!ready()) {
    if (pulse.lost.load()) return false;
    pa_threaded_mainloop_wait(pulse.loop);
  }
  return true;
}

void TearDown() {
  if (pulse.loop == nullptr) return;
  pa_threaded_mainloop_stop(pulse.loop);
  if (pulse.stream != nullptr) {
    pa_stream_disconnect(pulse.stream);
    pa_stream_unref(pulse.stream);
  }
  if (pulse.context != nullptr) {
    pa_context_disconnect(pulse.context);
    pa_context_unref(pulse.context);
  }
  pa_threaded_mainloop_free(pulse.loop);
  pulse.loop = nullptr;
  pulse.context = nullptr;
  pulse.stream = nullptr;
}

// Connects and makes the stream, corked, reading the ring from the current position.
bool Connect() {
  pulse.lost = false;
  pulse.loop = pa_threaded_mainloop_new();
  if (pulse.loop == nullptr) return false;
  pulse.context = pa_context_new(pa_threaded_mainloop_get_api(pulse.loop), "Plinkbox");
  if (pulse.context == nullptr) {
    TearDown();
    return false;
  }
  pa_context_set_state_callback(pulse.context, OnContextState, nullptr);
  // No autospawn: a system without a running server gets the SDL path instead of a new server.
  if (pa_context_connect(pulse.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(pulse.loop) < 0) {
    TearDown();
    return false;
  }
  pa_threaded_mainloop_lock(pulse.loop);
  bool ready = WaitUntil([] { return pa_context_get_state(pulse.context) == PA_CONTEXT_READY; });
  if (ready) {
    // Which server it is decides the lead and the buffer; one that does not say is taken for
    // PulseAudio.
    pulse.pipewire = false;
    pa_operation* asked = pa_context_get_server_info(pulse.context, OnServerInfo, nullptr);
    ready = asked == nullptr ||
            WaitUntil([asked] { return pa_operation_get_state(asked) != PA_OPERATION_RUNNING; });
    if (asked != nullptr) pa_operation_unref(asked);
  }
  if (ready) {
    pulse.stream = pa_stream_new(pulse.context, "Plinkbox", &pulse.sample_format, nullptr);
    ready = pulse.stream != nullptr;
  }
  if (ready) {
    pa_stream_set_state_callback(pulse.stream, OnStreamState, nullptr);
    pa_stream_set_write_callback(pulse.stream, WriteFromRing, nullptr);
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = pulse.pipewire ? kPipeWireTargetLength : kTargetLength;
    attributes.prebuf = static_cast<std::uint32_t>(-1);
    attributes.minreq = pulse.pipewire ? kPipeWireMinimumRequest : kMinimumRequest;
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    ready = pa_stream_connect_playback(pulse.stream, nullptr, &attributes, PA_STREAM_START_CORKED,
                                       nullptr, nullptr) == 0 &&
            WaitUntil([] { return pa_stream_get_state(pulse.stream) == PA_STREAM_READY; });
  }
  pa_threaded_mainloop_unlock(pulse.loop);
  if (!ready) {
    TearDown();
    return false;
  }
  // The thread that answers the server's requests has the sink's slack and no more: a late
  // answer is a gap in the sound.
  MakeThreadRealtime(pulse.loop_thread.load(std::memory_order_acquire), kDeviceThreadPriority);
  return true;
}

// With the loop locked: `lead` bytes of silence and then the sound from the ring, both at the
// server's read index, in place of what it still holds (silence written before the pause,
// which would only delay the sound); then the uncork.
void StartSound(std::uint32_t lead) {
  if (!pulse.starting) return;  // answered already, or paused again meanwhile
  pulse.starting = false;
  pulse.paused = false;
  pa_seek_mode_t seek = PA_SEEK_RELATIVE_ON_READ;
  std::size_t length = lead;
  void* data = nullptr;
  if (length > 0 && pa_stream_begin_write(pulse.stream, &data, &length) == 0 && data != nullptr) {
    std::memset(data, 0, length);
    pa_stream_write(pulse.stream, data, length, nullptr, 0, seek);
    seek = PA_SEEK_RELATIVE;
  }
  WriteFromRing(pulse.stream, pulse.pipewire ? kPipeWireTargetLength : kTargetLength, &seek);
  if (pa_stream_is_corked(pulse.stream) == 1) {
    Forget(pa_stream_cork(pulse.stream, 0, nullptr, nullptr));
  }
}

// The lead is the sink's latency in whole frames, rounded up; a sink that does not say (or an
// answer that fails) gets the longest.
void OnSinkLatency(pa_context*, const pa_sink_info* info, int eol, void*) {
  if (info == nullptr) {
    if (eol != 0) StartSound(kLongestLead);  // the end of the answer, if none came before it
    return;
  }
  const std::uint64_t frames =
      (info->configured_latency * pulse.sample_format.rate + 999999) / 1000000;
  const std::uint64_t bytes = frames * pa_frame_size(&pulse.sample_format);
  StartSound(bytes > 0 && bytes < kLongestLead ? static_cast<std::uint32_t>(bytes) : kLongestLead);
}

bool Open(const AudioFormat& format, const AudioRing& ring) {
  pulse.ring_bytes.store(ring.size, std::memory_order_release);
  pulse.ring.store(ring.bytes, std::memory_order_release);
  pulse.sample_format.format = PA_SAMPLE_S16LE;
  pulse.sample_format.rate = static_cast<std::uint32_t>(format.frames_per_second);
  pulse.sample_format.channels = static_cast<std::uint8_t>(format.channels);
  pulse.bytes_played = 0;
  pulse.paused = true;
  return Connect();
}

// Resumes the corked stream with the ring from `from`. Its first bytes go to the server while
// the stream is still corked and the uncork after them, so the sink never mixes the stream
// without the sound there; on PulseAudio once the sink's latency is known (one round trip).
bool Resume(std::uint64_t from) {
  if (pulse.lost.load()) return false;
  pa_threaded_mainloop_lock(pulse.loop);
  if (pulse.paused.load() && !pulse.starting) {
    if (from > pulse.bytes_played.load(std::memory_order_relaxed)) {
      pulse.bytes_played.store(from, std::memory_order_release);
    }
    pulse.starting = true;
    pa_operation* asked =
        pulse.pipewire
            ? nullptr
            : pa_context_get_sink_info_by_index(
                  pulse.context, pa_stream_get_device_index(pulse.stream), OnSinkLatency, nullptr);
    if (asked == nullptr) StartSound(pulse.pipewire ? 0 : kLongestLead);
    Forget(asked);
  }
  pa_threaded_mainloop_unlock(pulse.loop);
  return true;
}

std::uint64_t Position() { return pulse.bytes_played.fetch_add(0, std::memory_order_acq_rel); }

bool Pause() {
  pa_threaded_mainloop_lock(pulse.loop);
  pulse.paused = true;
  pulse.starting = false;
  if (!pulse.lost.load()) Forget(pa_stream_cork(pulse.stream, 1, nullptr, nullptr));
  pa_threaded_mainloop_unlock(pulse.loop);
  return true;
}

bool Lost() { return pulse.lost.load(); }

void Close() {
  TearDown();
  pulse.ring = nullptr;
  pulse.ring_bytes = 0;
  pulse.bytes_played = 0;
}

}  // namespace

const AudioDevice kPulseDevice = {"pulse", false, Open, Resume, Pause, Position, Lost, Close};
