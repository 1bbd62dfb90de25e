// The looping output over the multimedia service's waveOut calls.
#include "ports/windows/byte_count.h"
#include "ports/windows/win_backend.h"

// Needs the types of <windows.h>, which the line above brings in first.
#include <mmsystem.h>

namespace {

struct WaveOutput {
  HWAVEOUT device = nullptr;  // open for the life of the process once OpenAudioOutput succeeds
  WAVEHDR ring_header = {};   // the one looping buffer; the device keeps it until the end
};

WaveOutput wave_output;

}  // namespace

bool OpenAudioOutput(const AudioFormat& format) {
  WAVEFORMATEX wave_format = {};
  wave_format.wFormatTag = WAVE_FORMAT_PCM;
  wave_format.nChannels = static_cast<WORD>(format.channels);
  wave_format.nSamplesPerSec = static_cast<DWORD>(format.frames_per_second);
  wave_format.wBitsPerSample = 16;
  wave_format.nBlockAlign = static_cast<WORD>(format.channels * 2);
  wave_format.nAvgBytesPerSec = wave_format.nSamplesPerSec * wave_format.nBlockAlign;
  wave_format.cbSize = 0;
  return waveOutOpen(&wave_output.device, WAVE_MAPPER, &wave_format, 0, 0, CALLBACK_NULL) ==
         MMSYSERR_NOERROR;
}

void PlayLoopingBuffer(const std::uint8_t* ring, std::uint32_t bytes) {
  WAVEHDR* header = &wave_output.ring_header;
  // The device only reads the ring; the header's type has no const.
  header->lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(ring));
  header->dwBufferLength = bytes;
  header->dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  header->dwLoops = 0xFFFFFFFF;
  waveOutPrepareHeader(wave_output.device, header, sizeof(*header));
  waveOutWrite(wave_output.device, header, sizeof(*header));
}

std::uint64_t AudioBytesPlayed() {
  // Only the feeder thread calls this, one call at a time, so the wrap count needs no lock.
  static ByteCount count;
  MMTIME time = {};
  time.wType = TIME_BYTES;
  waveOutGetPosition(wave_output.device, &time, sizeof(time));
  return WidenByteCount(&count, time.u.cb);
}

// Not paused: the device goes on playing the silent ring as it always has. Pausing it was not
// measured under Wine, and a paused waveOut device would have the feeder fill blocks it may
// already have read ahead.
bool PauseAudioOutput() { return false; }

void ResumeAudioOutput(std::uint64_t) {}

void CloseAudioOutput() {
  if (wave_output.device == nullptr) return;
  // The reset ends the loop and returns the header, which may then be unprepared.
  waveOutReset(wave_output.device);
  waveOutUnprepareHeader(wave_output.device, &wave_output.ring_header,
                         sizeof(wave_output.ring_header));
  waveOutClose(wave_output.device);
  wave_output = WaveOutput();
}
