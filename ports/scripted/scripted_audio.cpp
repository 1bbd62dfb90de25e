/*
 * Plays the part of up to four sound devices, each a table of plain functions with the device's
 * index built in by template. A device at speed 0 reports the position a test sets by hand; at
 * other speeds ClockPosition turns elapsed audio-clock time into a byte count and copies that
 * stretch of the ring into `heard`. Open comes before Start, since it hands over the ring and
 * zeroes the counts. The records live in the global `fake`, where tests change the answers.
 */
#include "ports/scripted/scripted_audio.h"

#include "playback/audio_device.h"
#include "ports/scripted/scripted_platform.h"

std::atomic<std::uint64_t> scripted_audio_microseconds{0};

namespace {

std::mutex log_lock;
std::vector<std::string> device_log;
AudioRing device_ring{};  // what the last open was handed

void Log(int index, const char* what, const std::string& more = "") {
  std::lock_guard<std::mutex> guard(log_lock);
  device_log.push_back(std::string(what) + " " + fake.devices[index].name +
                       (more.empty() ? "" : " " + more));
}

// Where the clocked device has got to. It plays the ring up to there as it goes: what it takes
// is what the ring held by the time it is asked, as a device reading just ahead of the feeder's
// refill would have it.
std::uint64_t ClockPosition(ScriptedDevice* device) {
  std::uint64_t position = device->clock_position;
  if (device->running && !device->stalled.load() && !device->gone.load()) {
    const std::uint64_t elapsed = AudioClockMicroseconds() - device->clock_since;
    // Speed is taken in thousandths and the division comes last: at speed 1, 10000 microseconds
    // give 10000 * 1000 * 44100 / 1000000000 = 441 frames, or 1764 bytes at 4 a frame. The base
    // stays put between polls, so dropped fractions do not add up.
    const auto per_mille = static_cast<std::uint64_t>(device->speed * 1000 + 0.5);
    const std::uint64_t frames = elapsed * per_mille * 44100 / 1000000000;
    position += frames * 4;
  } else if (device->running) {
    // Stalled or gone where it was last asked; a stalled one goes on from there once it moves.
    device->clock_position = device->heard_up_to;
    // With the base moved to now, the time spent stalled is not counted as playing once the stall
    // ends.
    device->clock_since = AudioClockMicroseconds();
    position = device->clock_position;
  }
  // Only the stretch not yet heard is copied, so repeated polls add no byte twice. The lock is for
  // HeardBy, which may run on another thread.
  if (position > device->heard_up_to) {
    std::lock_guard<std::mutex> guard(device->heard_lock);
    const std::size_t length = static_cast<std::size_t>(position - device->heard_up_to);
    const std::size_t at = device->heard.size();
    device->heard.resize(at + length);
    CopyRing(device_ring, device->heard_up_to, device->heard.data() + at, length);
    device->heard_up_to = position;
  }
  return position;
}

template <int kIndex>
bool Open(const AudioFormat& format, const AudioRing& ring) {
  ScriptedDevice* device = &fake.devices[kIndex];
  ++device->open_tries;
  Log(kIndex, "open");
  if (!device->opens.load() || format.frames_per_second != 44100 || format.channels != 2) {
    return false;
  }
  // A refused open returns before this and leaves the earlier ring and counts as they were.
  device_ring = ring;
  fake.ring = ring.bytes;
  fake.ring_bytes = ring.size;
  device->is_open = true;
  device->gone = false;
  device->clock_position = 0;
  device->heard_up_to = 0;
  device->running = false;
  {
    std::lock_guard<std::mutex> guard(device->heard_lock);
    device->heard.clear();
  }
  return true;
}

template <int kIndex>
bool Start(std::uint64_t from) {
  ScriptedDevice* device = &fake.devices[kIndex];
  Log(kIndex, "start", std::to_string(from));
  device->started_from = from;
  if (!device->starts.load()) return false;
  if (device->speed == 0) {
    // The position only goes forward here: at 8000, a start from 4000 leaves it alone and one from
    // 12000 moves it to 12000.
    if (from > fake.audio_position.load()) fake.audio_position = from;
    fake.resumed_from = from;
    fake.audio_paused = false;
    // The first start hands the ring over; the others are resumes.
    if (fake.audio_open.exchange(true)) ++fake.audio_resumes;
    return true;
  }
  // Settles what was heard so far before the base moves. Running at 8000, a start from 12000 jumps
  // there and the 4000 bytes between never reach `heard`; paused at 8000, a start from 4000 goes
  // on from 8000.
  const std::uint64_t now = ClockPosition(device);
  if (device->running && from <= now) return true;  // plays on, keeping its clock
  device->clock_position = from > now ? from : now;
  // Skipped bytes are silence, and a device plays them as none.
  device->heard_up_to = device->clock_position;
  device->clock_since = AudioClockMicroseconds();
  device->running = true;
  return true;
}

template <int kIndex>
bool Pause() {
  ScriptedDevice* device = &fake.devices[kIndex];
  Log(kIndex, "pause");
  if (device->speed == 0) {
    ++fake.audio_pauses;
    if (!fake.audio_pausable) return false;
    fake.audio_paused = true;
    return true;
  }
  // Taken while `running` is still true, as ClockPosition adds elapsed time only then.
  device->clock_position = ClockPosition(device);
  device->running = false;
  return true;
}

template <int kIndex>
std::uint64_t Position() {
  ScriptedDevice* device = &fake.devices[kIndex];
  if (device->speed == 0) {
    // Counted before the position is read: MoveAudioPosition relies on that order.
    ++fake.audio_polls;
    return fake.audio_position.load();
  }
  ++fake.audio_polls;
  return ClockPosition(device);
}

template <int kIndex>
bool Lost() {
  return fake.devices[kIndex].gone.load();
}

template <int kIndex>
void Close() {
  ScriptedDevice* device = &fake.devices[kIndex];
  Log(kIndex, "close");
  // `heard` is left alone, so HeardBy still answers after a close; the next successful open or a
  // reset clears it.
  ++device->closes;
  device->is_open = false;
  device->running = false;
  if (device->speed == 0) fake.audio_open = false;
}

template <int kIndex>
AudioDevice MakeDevice() {
  return {"",           false,        Open<kIndex>, Start<kIndex>, Pause<kIndex>, Position<kIndex>,
          Lost<kIndex>, Close<kIndex>};
}

AudioDevice tables[kMostScriptedDevices] = {MakeDevice<0>(), MakeDevice<1>(), MakeDevice<2>(),
                                            MakeDevice<3>()};
// One slot more than there are devices, for the null that ends the list.
const AudioDevice* listed[kMostScriptedDevices + 1] = {};

}  // namespace

std::uint64_t ScriptedAudioClock() { return scripted_audio_microseconds.load(); }

std::vector<std::uint8_t> HeardBy(int index) {
  std::lock_guard<std::mutex> guard(fake.devices[index].heard_lock);
  return fake.devices[index].heard;
}

std::vector<std::string> DeviceLog() {
  std::lock_guard<std::mutex> guard(log_lock);
  return device_log;
}

void ResetScriptedDevices() {
  for (int i = 0; i < kMostScriptedDevices; ++i) {
    ScriptedDevice& device = fake.devices[i];
    device.name = i == 0 ? "scripted" : std::string(1, static_cast<char>('a' + i));
    device.only_when_named = false;
    device.speed = 0;
    device.opens = true;
    device.starts = true;
    device.gone = false;
    device.stalled = false;
    device.open_tries = 0;
    device.closes = 0;
    device.is_open = false;
    device.started_from = 0;
    device.clock_position = 0;
    device.clock_since = 0;
    device.running = false;
    device.heard_up_to = 0;
    std::lock_guard<std::mutex> guard(device.heard_lock);
    device.heard.clear();
  }
  fake.device_count = 1;
  scripted_audio_microseconds = 0;
  std::lock_guard<std::mutex> guard(log_lock);
  device_log.clear();
}

// The door: the devices the fake lists now, named as their records say.
const AudioDevice* const* AudioDevices() {
  fake.calls.push_back("AudioDevices");
  for (int i = 0; i < fake.device_count; ++i) {
    // Points into the record's own string, so a renamed device needs a new AudioDevices call
    // before its table is used.
    tables[i].name = fake.devices[i].name.c_str();
    tables[i].only_when_named = fake.devices[i].only_when_named;
    listed[i] = &tables[i];
  }
  listed[fake.device_count] = nullptr;
  return listed;
}
