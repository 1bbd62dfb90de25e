// The looping output over the multimedia service's waveOut calls: the fallback where WASAPI
// cannot be opened. It never sleeps: measured under Wine, waveOutPause saved almost nothing, and
// a paused waveOut device would have the feeder fill blocks it may already have read ahead.
#include "ports/windows/byte_count.h"
#include "ports/windows/win_audio_backend.h"

// Needs the types of <windows.h>, which the line above brings in first.
#include <mmsystem.h>

namespace {

struct WaveOutput {
  HWAVEOUT device = nullptr;  // open from WaveOutOpen to WaveOutClose
  WAVEHDR ring_header = {};   // the one looping buffer; the device keeps it until the close
  // The wrap count of waveOut's 32-bit position. It belongs to this device: a device opened
  // again counts from 0, and a count kept from the last one would take that for a wrap. Only
  // the feeder thread reads the position, one call at a time, so it needs no lock.
  ByteCount count;
};

WaveOutput wave_output;

bool WaveOutOpen(const AudioFormat& format) {
  WAVEFORMATEX wave_format = StreamWaveFormat(format);
  wave_output = WaveOutput();
  return waveOutOpen(&wave_output.device, WAVE_MAPPER, &wave_format, 0, 0, CALLBACK_NULL) ==
         MMSYSERR_NOERROR;
}

void WaveOutPlay(const std::uint8_t* ring, std::uint32_t bytes) {
  WAVEHDR* header = &wave_output.ring_header;
  // The device only reads the ring; the header's type has no const.
  header->lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(ring));
  header->dwBufferLength = bytes;
  header->dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  header->dwLoops = 0xFFFFFFFF;
  waveOutPrepareHeader(wave_output.device, header, sizeof(*header));
  waveOutWrite(wave_output.device, header, sizeof(*header));
}

std::uint64_t WaveOutPosition() {
  MMTIME time = {};
  time.wType = TIME_BYTES;
  waveOutGetPosition(wave_output.device, &time, sizeof(time));
  return WidenByteCount(&wave_output.count, time.u.cb);
}

bool WaveOutPause() { return false; }

void WaveOutResume(std::uint64_t) {}

void WaveOutClose() {
  if (wave_output.device == nullptr) return;
  // The reset ends the loop and returns the header, which may then be unprepared.
  waveOutReset(wave_output.device);
  waveOutUnprepareHeader(wave_output.device, &wave_output.ring_header,
                         sizeof(wave_output.ring_header));
  waveOutClose(wave_output.device);
  wave_output = WaveOutput();
}

}  // namespace

const AudioBackend kWaveOutBackend = {
    "waveout", WaveOutOpen, WaveOutPlay, WaveOutPosition, WaveOutPause, WaveOutResume, WaveOutClose,
};
