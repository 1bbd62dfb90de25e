// The looping output over the multimedia service's waveOut calls: the fallback where WASAPI
// cannot be opened. It never pauses: a paused waveOut device would have the feeder fill blocks
// it may already have read ahead. A call it fails leaves the device lost.
#include <atomic>

#include "ports/windows/byte_count.h"
#include "ports/windows/win_audio_backend.h"

// Needs the types of <windows.h>, which the line above brings in first.
#include <mmsystem.h>

namespace {

struct WaveOutput {
  HWAVEOUT device = nullptr;      // open from WaveOutOpen to WaveOutClose
  WAVEHDR ring_header = {};       // the one looping buffer; the device keeps it until the close
  bool prepared = false;          // the header is prepared, to be unprepared at the close
  bool written = false;           // the device plays the header
  std::atomic<bool> lost{false};  // a call failed: the device plays nothing more
  std::uint64_t last = 0;         // the position last read
  // The wrap count of waveOut's 32-bit position. It belongs to this device: a device opened
  // again counts from 0, and a count kept from the last one would take that for a wrap. Only
  // the feeder thread reads the position, one call at a time, so it needs no lock.
  ByteCount count;
};

WaveOutput wave_output;

void ResetWaveOutput() {
  wave_output.device = nullptr;
  wave_output.ring_header = WAVEHDR();
  wave_output.prepared = false;
  wave_output.written = false;
  wave_output.lost = false;
  wave_output.last = 0;
  wave_output.count = ByteCount();
}

bool WaveOutOpen(const AudioFormat& format, const AudioRing& ring) {
  WAVEFORMATEX wave_format = StreamWaveFormat(format);
  ResetWaveOutput();
  if (waveOutOpen(&wave_output.device, WAVE_MAPPER, &wave_format, 0, 0, CALLBACK_NULL) !=
      MMSYSERR_NOERROR) {
    wave_output.device = nullptr;
    return false;
  }
  WAVEHDR* header = &wave_output.ring_header;
  // The device only reads the ring; the header's type has no const.
  header->lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(ring.bytes));
  header->dwBufferLength = ring.size;
  header->dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  header->dwLoops = 0xFFFFFFFF;
  return true;
}

// The first start hands the device the ring, which it loops from then on; it cannot skip, so
// `from` is where it already is.
bool WaveOutStart(std::uint64_t) {
  if (wave_output.lost.load()) return false;
  if (wave_output.written) return true;
  WAVEHDR* header = &wave_output.ring_header;
  wave_output.prepared =
      waveOutPrepareHeader(wave_output.device, header, sizeof(*header)) == MMSYSERR_NOERROR;
  wave_output.written = wave_output.prepared && waveOutWrite(wave_output.device, header,
                                                             sizeof(*header)) == MMSYSERR_NOERROR;
  if (!wave_output.written) wave_output.lost = true;
  return wave_output.written;
}

std::uint64_t WaveOutPosition() {
  if (wave_output.lost.load()) return wave_output.last;
  MMTIME time = {};
  time.wType = TIME_BYTES;
  if (waveOutGetPosition(wave_output.device, &time, sizeof(time)) != MMSYSERR_NOERROR ||
      time.wType != TIME_BYTES) {
    wave_output.lost = true;
    return wave_output.last;
  }
  wave_output.last = WidenByteCount(&wave_output.count, time.u.cb);
  return wave_output.last;
}

bool WaveOutPause() { return false; }

bool WaveOutLost() { return wave_output.lost.load(); }

void WaveOutClose() {
  if (wave_output.device == nullptr) return;
  // The reset ends the loop and returns the header, which may then be unprepared.
  waveOutReset(wave_output.device);
  if (wave_output.prepared) {
    waveOutUnprepareHeader(wave_output.device, &wave_output.ring_header,
                           sizeof(wave_output.ring_header));
  }
  waveOutClose(wave_output.device);
  ResetWaveOutput();
}

}  // namespace

const AudioDevice kWaveOutDevice = {
    "waveout",    false,           WaveOutOpen, WaveOutStart,
    WaveOutPause, WaveOutPosition, WaveOutLost, WaveOutClose,
};
