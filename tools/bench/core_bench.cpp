// Figures for the core's hot paths, each beside what it is measured against:
//   GenerateSound           goal: at most 1.2 x BareSineAndDrawLoop (the same 44100 Sine calls
//                           and draws with nothing else); BareStdSinAndDrawLoop for reference,
//                           BareSineAndNoiseLoop to show what the noise term's division costs
//   FillBlockWhilePlaying   goal: 20 us for one block of 2000 frames
//   ComposeFrame            goal: 0.25 ms for one frame into the back buffer
//   EncodeWav               goal: 0.2 ms for one sound
// Run the release build, e.g. build/linux-release/tools/bench/plinkbox_bench with
//   --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
//   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/program_state.h"
#include "display/waveform_display.h"
#include "export/wav_encoder.h"
#include "playback/play_state.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sine.h"
#include "synth/sound_generator.h"

namespace {

// On a shared machine the fastest repetition is the steadiest figure of CPU-bound code; run
// with --benchmark_repetitions=N to get it beside the mean and median.
double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

void GenerateSoundBench(benchmark::State& state) {
  SeedRandom(1);
  for (auto _ : state) {
    GenerateSound();
    benchmark::DoNotOptimize(sample_buffer.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(GenerateSoundBench)
    ->Name("GenerateSound")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

// The floor under GenerateSound: one Sine and one draw per sample, summed so that neither
// can be dropped, with no buffer and no fade.
template <double (*SineFunction)(double)>
void BareLoop(benchmark::State& state) {
  SeedRandom(1);
  const double step = 0.01 * (1 + 41 / 32767.0);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kSampleCount; ++i) {
      sum += SineFunction(step * i) + NextRandom();
    }
    benchmark::DoNotOptimize(sum);
  }
}
double StdSin(double x) { return std::sin(x); }
BENCHMARK(BareLoop<Sine>)
    ->Name("BareSineAndDrawLoop")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BareLoop<StdSin>)
    ->Name("BareStdSinAndDrawLoop")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

// The same with each draw made into the noise term as the generator makes it, through
// RandomBetween and its division by 32767: what is left of GenerateSound beyond this is the
// buffer, the mixing and the fade.
void BareSineAndNoiseLoop(benchmark::State& state) {
  SeedRandom(1);
  const double step = 0.01 * (1 + 41 / 32767.0);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kSampleCount; ++i) sum += Sine(step * i) + RandomBetween(0.02, -0.02);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BareSineAndNoiseLoop)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

void FillBlockWhilePlaying(benchmark::State& state) {
  SeedRandom(1);
  GenerateSound();
  int fills = 0;
  for (auto _ : state) {
    // A Start every 20 fills keeps each fill copying samples, never the silence after the
    // sound; it costs one lock, nothing beside a fill.
    if (fills % 20 == 0) StartPlayback();
    FillBlock(fills % kBlockCount);
    benchmark::DoNotOptimize(output_ring.data());
    benchmark::ClobberMemory();
    ++fills;
  }
}
BENCHMARK(FillBlockWhilePlaying)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

void ComposeFrameBench(benchmark::State& state) {
  ResetProgramState();
  ResetFakePlatform();
  fake.window_settings.width = 400;
  fake.window_settings.height = 300;
  SetUpDisplay();
  SeedRandom(1);
  GenerateSound();
  for (auto _ : state) {
    ComposeFrame();
    benchmark::DoNotOptimize(display.back_buffer.pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ComposeFrameBench)
    ->Name("ComposeFrame")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

void EncodeWavBench(benchmark::State& state) {
  SeedRandom(1);
  GenerateSound();
  auto wav = std::make_unique<WavFile>();
  for (auto _ : state) {
    EncodeWav(sample_buffer, wav.get());
    benchmark::DoNotOptimize(wav->data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(EncodeWavBench)
    ->Name("EncodeWav")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
