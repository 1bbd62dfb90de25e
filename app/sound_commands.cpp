#include "app/sound_commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/printable_text.h"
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

std::string Shown(const std::filesystem::path& path) {
  return "'" + PrintableText(path.u8string(), kShownPath) + "'";
}

int Fail(const std::string& why) {
  WriteConsoleLine(ConsoleStream::kError, ("plinkbox: " + why).c_str());
  return kExitFailure;
}

// The sound of `state`, made exactly as the window makes it from there.
void MakeSoundOf(std::uint32_t state) {
  SeedRandom(state);
  GenerateSound();
}

// What stands at `file` that no save can write, said as the rest of the line after its name;
// empty when nothing there is in the way (the reason is then the folder's: missing, or closed
// to us).
std::string InTheWay(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::file_status link = std::filesystem::symlink_status(file, error);
  if (error == std::errc::filename_too_long) return "the name is too long";
  if (!std::filesystem::exists(link)) return std::string();
  const std::filesystem::file_status target = std::filesystem::status(file, error);
  if (error == std::errc::too_many_symbolic_link_levels) {
    return "too many levels of symbolic links";
  }
  // A link to nowhere is written where it leads.
  if (!std::filesystem::exists(target)) return std::string();
  if (std::filesystem::is_directory(target)) return "it is a folder";
  if (!std::filesystem::is_regular_file(target)) return "not a regular file";
  return std::string();
}

int SaveResultCode(SaveResult result, const std::filesystem::path& file) {
  switch (result) {
    case SaveResult::kSaved: return 0;
    case SaveResult::kNotOpened: {
      const std::string why = InTheWay(file);
      return Fail("cannot write " + Shown(file) + ": " +
                  (why.empty() ? "access denied, or no such folder" : why));
    }
    case SaveResult::kNotWritten:
      return Fail("cannot write " + Shown(file) + ": the disk may be full or gone");
    case SaveResult::kNotReplaced: return Fail("cannot replace " + Shown(file));
  }
  return kExitFailure;
}

// Whether the file at `path` holds exactly `wav`: only a regular file of its size can, so
// nothing else is read, and a FIFO or a device under the name holds nothing up.
bool HoldsExactly(const std::filesystem::path& path, const WavFile& wav) {
  std::vector<std::uint8_t> bytes;
  return ReadFileOfSize(path, wav.size(), &bytes) &&
         std::equal(bytes.begin(), bytes.end(), wav.begin());
}

// What a name the export would take is, when it is already taken by something that is not
// this sound.
std::string Taken(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (std::filesystem::is_regular_file(status)) {
    return Shown(file) + " is there already and holds another sound: left as it is";
  }
  return Shown(file) + " is there already and is not a regular file: left as it is";
}

}  // namespace

int PrintOutputLine(const std::string& line) {
  if (WriteConsoleLine(ConsoleStream::kOutput, line.c_str())) return 0;
  return Fail(kOutputLost);
}

int ExportSounds(const std::filesystem::path& folder, int count) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) {
    return Fail("cannot make the folder " + Shown(folder));
  }
  // Not from the tick count, as the window seeds: exports started in the same millisecond,
  // from a script's loop, would make the same sounds. They then follow one another as Next!
  // makes them.
  SeedRandom(RandomSeed());
  auto wav = std::make_unique<WavFile>();
  for (int i = 0; i < count; ++i) {
    if (StopAsked()) return Fail("stopped");
    const std::uint32_t state = random_source.state;
    GenerateSound();
    EncodeWav(sample_buffer, wav.get());
    const std::filesystem::path file = folder / ("plinkbox-" + SoundCode(state) + ".wav");
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
      if (!HoldsExactly(file, *wav)) return Fail(Taken(file));
    } else {
      const int code = SaveResultCode(WriteWavFile(file, *wav), file);
      if (code != 0) return code;
    }
    if (PrintOutputLine(file.u8string()) != 0) return kExitFailure;
  }
  return 0;
}

int SaveSoundOfCode(std::uint32_t state, std::filesystem::path file) {
  // The name as given is judged first: "/dev/null" is no file to add ".wav" to.
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    WriteConsoleLine(ConsoleStream::kError, (std::string("plinkbox: ") + kOutputIsAFolder).c_str());
    return kExitUsage;
  }
  // A name the system would not keep (Windows' device names, a name too long for it) is
  // refused as the file it would be, before what is there on this file system is looked at.
  std::filesystem::path named = file;
  if (!named.has_extension()) named += ".wav";
  const std::string refused = RefusedFileName(named);
  if (!refused.empty()) {
    Fail("cannot save as " + Shown(named) + ": " + refused);
    return kExitUsage;
  }
  const std::string why = InTheWay(file);
  if (!why.empty()) return Fail("cannot write " + Shown(file) + ": " + why);
  file = named;  // as the save dialog does
  MakeSoundOf(state);
  auto wav = std::make_unique<WavFile>();
  EncodeWav(sample_buffer, wav.get());
  const int code = SaveResultCode(WriteWavFile(file, *wav), file);
  return code != 0 ? code : PrintOutputLine(file.u8string());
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

bool FileHoldsSound(const std::filesystem::path& path, const WavFile& wav) {
  return HoldsExactly(path, wav);
}
