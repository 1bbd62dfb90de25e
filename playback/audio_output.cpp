#include "playback/audio_output.h"

#include <cstdlib>
#include <cstring>

namespace {

// A failed try costs little (a socket that is not there), but a program clicked over and over
// while no device answers would make one a click.
constexpr std::uint64_t kRetryMicroseconds = 2000000;

// Enough for every port's list.
constexpr int kMostCandidates = 8;

SilentClock silence;

bool SilentOpen(const AudioFormat& format, const AudioRing&) {
  ResetSilentClock(&silence, format);
  return true;
}

bool SilentStart(std::uint64_t from) {
  StartSilentClock(&silence, from);
  return true;
}

bool SilentPause() {
  PauseSilentClock(&silence);
  return true;
}

std::uint64_t SilentPosition() { return SilentClockPosition(silence); }

bool SilentLost() { return false; }

void SilentClose() { silence.running = false; }

const AudioDevice kSilentDevice = {
    "silent", true, SilentOpen, SilentStart, SilentPause, SilentPosition, SilentLost, SilentClose,
};

struct AudioOutput {
  const AudioDevice* device = nullptr;  // the one in use, the silent device at worst
  const AudioDevice* lost = nullptr;    // one gone away, not yet closed
  const AudioDevice* candidates[kMostCandidates] = {};  // to try, best first
  int candidate_count = 0;
  AudioFormat format{};        // to open a device again
  AudioRing ring{};            // what every device plays
  std::uint64_t last_try = 0;  // when a better device was last looked for
};

AudioOutput output;

// The port's devices PLINKBOX_AUDIO allows, in the port's order.
void ListCandidates() {
  const char* wanted = std::getenv("PLINKBOX_AUDIO");
  const bool named = wanted != nullptr && *wanted != '\0';
  output.candidate_count = 0;
  for (const AudioDevice* const* device = AudioDevices(); *device != nullptr; ++device) {
    const bool allowed =
        named ? std::strcmp(wanted, (*device)->name) == 0 : !(*device)->only_when_named;
    if (allowed && output.candidate_count < kMostCandidates) {
      output.candidates[output.candidate_count++] = *device;
    }
  }
}

bool OnBestDevice() {
  return output.candidate_count > 0 && output.device == output.candidates[0] &&
         !output.device->lost();
}

// Puts the silent device in the place of the one in use, going on from its position. The one
// left is closed by ReachDevice: closing may wait for its threads.
void LeaveDevice() {
  const std::uint64_t position = output.device->position();
  output.lost = output.device;
  output.device = &kSilentDevice;
  kSilentDevice.open(output.format, output.ring);
  kSilentDevice.start(position);
}

void CloseLostDevice() {
  if (output.lost == nullptr) return;
  output.lost->close();
  output.lost = nullptr;
}

// Opens the first candidate that answers and is better than the one in use, and starts it at
// `from` or where the one before had got to.
void ReachDevice(std::uint64_t from) {
  if (output.device->lost()) LeaveDevice();
  CloseLostDevice();
  for (int i = 0; i < output.candidate_count && output.candidates[i] != output.device; ++i) {
    const AudioDevice* next = output.candidates[i];
    if (!next->open(output.format, output.ring)) continue;
    const std::uint64_t position = output.device->position();
    output.device->close();
    output.device = next;
    if (next->start(from > position ? from : position)) return;
    LeaveDevice();
    CloseLostDevice();
  }
}

}  // namespace

bool OpenAudioOutput(const AudioFormat& format, const AudioRing& ring) {
  output = AudioOutput();
  output.format = format;
  output.ring = ring;
  ListCandidates();
  output.device = &kSilentDevice;
  kSilentDevice.open(format, ring);
  ReachDevice(0);
  output.last_try = AudioClockMicroseconds();
  if (output.device == &kSilentDevice) kSilentDevice.start(0);
  return output.device != &kSilentDevice;
}

std::uint64_t AudioOutputPosition() {
  if (output.device->lost()) LeaveDevice();
  return output.device->position();
}

bool PauseAudioOutput() { return output.device->pause(); }

void StartAudioOutput(std::uint64_t from) {
  if (!OnBestDevice()) {
    const std::uint64_t now = AudioClockMicroseconds();
    if (output.device->lost() || output.lost != nullptr ||
        now - output.last_try >= kRetryMicroseconds) {
      output.last_try = now;
      ReachDevice(from);
    }
  }
  if (!output.device->start(from)) {
    LeaveDevice();
    output.device->start(from);
  }
}

void CloseAudioOutput() {
  if (output.device == nullptr) return;
  CloseLostDevice();
  output.device->close();
  output.device = nullptr;
}
