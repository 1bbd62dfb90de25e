#include "app/sound_commands.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "export/save_sound.h"
#include "platform/platform.h"
#include "playback/output_stream.h"
#include "playback/play_state.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_code.h"
#include "synth/sound_generator.h"

namespace {

// A sound lasts a second and is heard within half a second more; a device that has not played
// it out after this long has stopped taking data.
constexpr std::uint32_t kPlayTimeoutMs = 10000;
constexpr std::uint32_t kPlayPollMs = 10;

std::string Shown(const std::filesystem::path& path) { return "'" + path.u8string() + "'"; }

int Fail(const std::string& why) {
  WriteConsoleLine(ConsoleStream::kError, ("plinkbox: " + why).c_str());
  return kExitFailure;
}

// The sound of `state`, made exactly as the window makes it from there.
void MakeSoundOf(std::uint32_t state) {
  SeedRandom(state);
  GenerateSound();
}

int SaveResultCode(SaveResult result, const std::filesystem::path& file) {
  switch (result) {
    case SaveResult::kSaved: return 0;
    case SaveResult::kNotOpened:
      return Fail("cannot write " + Shown(file) + ": access denied, or no such folder");
    case SaveResult::kNotWritten:
      return Fail("cannot write " + Shown(file) + ": the disk may be full or gone");
    case SaveResult::kNotReplaced: return Fail("cannot replace " + Shown(file));
  }
  return kExitFailure;
}

// Whether the file at `path` holds exactly `wav`.
bool HoldsExactly(const std::filesystem::path& path, const WavFile& wav) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return bytes.size() == wav.size() &&
         std::equal(bytes.begin(), bytes.end(), wav.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

int ExportSounds(const std::filesystem::path& folder, int count) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) {
    return Fail("cannot make the folder " + Shown(folder));
  }
  // Seeded as the window seeds it; the sounds then follow one another as Next! makes them.
  SeedRandom(TickCount());
  auto wav = std::make_unique<WavFile>();
  for (int i = 0; i < count; ++i) {
    if (StopAsked()) return Fail("stopped");
    const std::uint32_t state = random_source.state;
    GenerateSound();
    EncodeWav(sample_buffer, wav.get());
    const std::filesystem::path file = folder / ("plinkbox-" + SoundCode(state) + ".wav");
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
      if (!HoldsExactly(file, *wav)) {
        return Fail(Shown(file) + " is there already and holds another sound: left as it is");
      }
    } else {
      const int code = SaveResultCode(WriteWavFile(file, *wav), file);
      if (code != 0) return code;
    }
    WriteConsoleLine(ConsoleStream::kOutput, file.u8string().c_str());
  }
  return 0;
}

int SaveSoundOfCode(std::uint32_t state, std::filesystem::path file) {
  // As the save dialog does.
  if (!file.has_extension()) file += ".wav";
  MakeSoundOf(state);
  auto wav = std::make_unique<WavFile>();
  EncodeWav(sample_buffer, wav.get());
  const int code = SaveResultCode(WriteWavFile(file, *wav), file);
  if (code == 0) WriteConsoleLine(ConsoleStream::kOutput, file.u8string().c_str());
  return code;
}

namespace {

// Waits until `done`; false, with the line said, when the user stops it or the device stops
// taking data.
bool WaitForOutput(bool (*done)(std::uint64_t), std::uint64_t starts, int* exit_code) {
  const std::uint32_t began = TickCount();
  while (!done(starts)) {
    if (StopAsked()) {
      *exit_code = Fail("stopped");
      return false;
    }
    if (TickCount() - began > kPlayTimeoutMs) {
      *exit_code = Fail("the sound output stopped playing");
      return false;
    }
    SleepMilliseconds(kPlayPollMs);
  }
  return true;
}

bool Settled(std::uint64_t) { return OutputStreamSettled(); }

}  // namespace

int PlaySoundOfCode(std::uint32_t state) {
  MakeSoundOf(state);
  // Without a device reached the sound would go nowhere: say so rather than wait it out.
  if (!OpenOutputStream()) {
    CloseOutputStream();
    return Fail("no sound output to play on");
  }
  // The sound starts once the feeder knows the device's pace (a fifth of a second at most): a
  // device faster than real time, as a file behind ALSA's null device is, passed blocks of a
  // sound started at once before they were filled. A window's Play comes later than that anyway.
  int exit_code = 0;
  if (WaitForOutput(Settled, 0, &exit_code)) {
    StartPlayback();
    WaitForOutput(PlayedOut, StartCount(), &exit_code);
  }
  CloseOutputStream();
  return exit_code;
}
