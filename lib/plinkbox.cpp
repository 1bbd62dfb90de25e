// The C calls over the core: each makes its sound with a random source and a buffer of its own,
// never the program's, so calls on several threads do not meet.
#include "lib/plinkbox.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "export/wav_encoder.h"
#include "synth/random_source.h"
#include "synth/sound_code.h"
#include "synth/sound_generator.h"

static_assert(PLINKBOX_SAMPLE_RATE == kSampleRate && PLINKBOX_SAMPLE_COUNT == kSampleCount);
static_assert(PLINKBOX_WAV_SIZE == kWavFileBytes);
static_assert(PLINKBOX_CODE_SIZE > kSoundCodeLength);

namespace {

// A call's working memory, on the heap: a sound's samples are too large for the stack of
// every thread a caller may run.
struct Work {
  RandomSource source;
  SampleBuffer samples;
  WavFile wav;
};

// The sound of `state` in freshly allocated working memory, or null when there is none.
Work* MakeSound(std::uint32_t state) {
  Work* work = static_cast<Work*>(std::malloc(sizeof(Work)));
  if (work == nullptr) return nullptr;
  work->source.state = state;
  GenerateSound(&work->source, &work->samples);
  return work;
}

}  // namespace

extern "C" {

int plinkbox_sound(const char* code, int16_t samples[PLINKBOX_SAMPLE_COUNT]) {
  const std::optional<std::uint32_t> state = SoundCodeState(code);
  if (!state) return PLINKBOX_NOT_A_CODE;
  Work* work = MakeSound(*state);
  if (work == nullptr) return PLINKBOX_OUT_OF_MEMORY;
  for (int i = 0; i < kSampleCount; ++i) samples[i] = ExportSample(work->samples[i]);
  std::free(work);
  return PLINKBOX_OK;
}

size_t plinkbox_wav(const char* code, unsigned char* out, size_t size) {
  const std::optional<std::uint32_t> state = SoundCodeState(code);
  if (!state) return 0;
  if (out == nullptr || size < kWavFileBytes) return kWavFileBytes;
  Work* work = MakeSound(*state);
  if (work == nullptr) return 0;
  EncodeWav(work->samples, &work->wav);
  std::memcpy(out, work->wav.data(), kWavFileBytes);
  std::free(work);
  return kWavFileBytes;
}

size_t plinkbox_code(uint32_t state, char out[PLINKBOX_CODE_SIZE]) {
  const std::string code = SoundCode(state);
  std::memcpy(out, code.c_str(), code.size() + 1);
  return code.size();
}

int plinkbox_state(const char* code, uint32_t* state) {
  const std::optional<std::uint32_t> read = SoundCodeState(code);
  if (!read) return PLINKBOX_NOT_A_CODE;
  *state = *read;
  return PLINKBOX_OK;
}

uint32_t plinkbox_next(uint32_t state) {
  RandomSource source{state};
  for (int i = 0; i < kSoundDraws; ++i) NextRandom(&source);
  return source.state;
}

const char* plinkbox_version(void) { return PLINKBOX_VERSION; }

}  // extern "C"
