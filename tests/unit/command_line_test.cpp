// The command line on the scripted backend: what it takes and refuses, and the files it makes
// through the real save steps in a folder of the test's own.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "export/save_sound.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_code.h"
#include "synth/sound_generator.h"
#include "tests/unit/fresh_start.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The WAV bytes of the sound made from `state`, as the window would save it.
std::string WavOf(std::uint32_t state) {
  SeedRandom(state);
  GenerateSound();
  auto wav = std::make_unique<WavFile>();
  EncodeWav(sample_buffer, wav.get());
  return std::string(reinterpret_cast<const char*>(wav->data()), wav->size());
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramAndFake();
    std::string name = (fs::temp_directory_path() / "plinkbox-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Runs the command line as a backend's entry point hands it over; the exit code, or -1 when
  // the arguments ask for the window.
  int Run(const std::vector<std::string>& arguments) {
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    int code = -1;
    first_sound_.reset();
    if (!RunCommandLine(static_cast<int>(pointers.size()), pointers.data(), &code, &first_sound_)) {
      return -1;
    }
    return code;
  }

  fs::path folder_;
  std::optional<std::uint32_t> first_sound_;
};

TEST_F(CommandLineTest, UsageErrorsSayWhyInOneLineAndExitWith2) {
  const std::string code = SoundCode(7);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus (plinkbox --help lists the options)"},
      {{"-x"}, "unknown option -x (plinkbox --help lists the options)"},
      {{"sounds"}, "unexpected argument sounds (plinkbox --help lists the options)"},
      {{"--export"}, "--export needs a value"},
      {{"--code"}, "--code needs a value"},
      {{"--play=yes", "--code", code}, "--play takes no value"},
      {{"--code", "a0000001t"},
       "'a0000001t' is not a sound's code (nine letters and digits, such as a0000001s)"},
      {{"--code", ""}, "'' is not a sound's code (nine letters and digits, such as a0000001s)"},
      {{"--export", "d", "--count", "0"},
       "--count takes a whole number from 1 to 999999999, not '0'"},
      {{"--export", "d", "-n", "-3"}, "--count takes a whole number from 1 to 999999999, not '-3'"},
      {{"--export", "d", "--count", "1000000000"},
       "--count takes a whole number from 1 to 999999999, not '1000000000'"},
      {{"--export", "d", "--count", "2x"},
       "--count takes a whole number from 1 to 999999999, not '2x'"},
      {{"--count", "3"}, "--count goes with --export"},
      {{"--export", "d", "--code", code},
       "--export makes new sounds: it takes no --code, --output or --play"},
      {{"--export", "d", "--play"},
       "--export makes new sounds: it takes no --code, --output or --play"},
      {{"--play"}, "--output and --play need --code"},
      {{"--output", "f.wav"}, "--output and --play need --code"},
      {{"--code", code, "--output", "folder/"}, "--output needs a file's name, not a folder's"},
  };
  for (const Case& c : cases) {
    fake.console_errors.clear();
    fake.console_output.clear();
    EXPECT_EQ(Run(c.arguments), kExitUsage) << c.error;
    EXPECT_EQ(fake.console_errors, std::vector<std::string>{"plinkbox: " + c.error});
    EXPECT_TRUE(fake.console_output.empty()) << c.error;
  }
  EXPECT_TRUE(Listing(folder_).empty());
  EXPECT_EQ(CountCalls("CreateMainWindow"), 0);
}

TEST_F(CommandLineTest, NoArgumentsOrACodeAloneAskForTheWindow) {
  EXPECT_EQ(Run({}), -1);
  EXPECT_EQ(first_sound_, std::nullopt);
  EXPECT_EQ(Run({"--code", SoundCode(0xFFFFFFFFu)}), -1);
  EXPECT_EQ(first_sound_, 0xFFFFFFFFu);
  EXPECT_EQ(Run({"-c", "A3ZZZZZZK"}), -1);  // typed in capitals
  EXPECT_EQ(first_sound_, 0xFFFFFFFFu);
  EXPECT_EQ(Run({"--code=" + SoundCode(5)}), -1);
  EXPECT_EQ(first_sound_, 5u);
  EXPECT_TRUE(fake.calls.empty()) << "the window is the entry point's to start";
}

TEST_F(CommandLineTest, HelpAndVersionNeedNoWindowAndNameEveryOption) {
  EXPECT_EQ(Run({"--help"}), 0);
  ASSERT_FALSE(fake.console_output.empty());
  EXPECT_EQ(fake.console_output[0], "Usage: plinkbox [OPTION]...");
  std::string help;
  for (const std::string& line : fake.console_output) help += line + "\n";
  for (const char* option : {"-e, --export DIR", "-n, --count N", "-c, --code CODE",
                             "-o, --output FILE", "-p, --play", "-h, --help", "-V, --version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  fake.console_output.clear();
  EXPECT_EQ(Run({"-V"}), 0);
  ASSERT_EQ(fake.console_output.size(), 1u);
  EXPECT_EQ(fake.console_output[0].rfind("plinkbox ", 0), 0u) << fake.console_output[0];
  EXPECT_TRUE(fake.console_errors.empty());
  EXPECT_TRUE(fake.calls.empty());
}

// The sounds follow one another as Next! makes them from the seed, and each file is the window's
// save of its code's sound.
TEST_F(CommandLineTest, ExportMakesEachSoundUnderItsCode) {
  fake.now = 987654;
  const fs::path into = folder_ / "new" / "sounds";  // made, with the folder above it
  ASSERT_EQ(Run({"--export", into.string(), "--count", "3"}), 0);
  std::uint32_t state = 987654;
  std::vector<std::string> printed, names;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "plinkbox-" + SoundCode(state) + ".wav";
    names.push_back(name);
    printed.push_back((into / name).string());
    EXPECT_EQ(ReadAll(into / name), WavOf(state)) << name;
    state = random_source.state;  // where the sound just made left the source
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(Listing(into), names);
  EXPECT_EQ(fake.console_output, printed);
  EXPECT_TRUE(fake.console_errors.empty());

  // One by default; the same clock makes the same first sound, which is already there whole.
  fake.console_output.clear();
  ASSERT_EQ(Run({"-e", into.string()}), 0);
  EXPECT_EQ(fake.console_output, std::vector<std::string>{printed[0]});
  EXPECT_EQ(Listing(into), names);
}

TEST_F(CommandLineTest, ExportNeverReplacesADifferentFile) {
  fake.now = 55;
  const fs::path file = folder_ / ("plinkbox-" + SoundCode(55) + ".wav");
  std::ofstream(file, std::ios::binary) << "mine";
  EXPECT_EQ(Run({"--export", folder_.string(), "--count", "2"}), kExitFailure);
  EXPECT_EQ(fake.console_errors,
            std::vector<std::string>{"plinkbox: '" + file.string() +
                                     "' is there already and holds another sound: left as it is"});
  EXPECT_EQ(ReadAll(file), "mine");
  EXPECT_EQ(Listing(folder_).size(), 1u);
  EXPECT_TRUE(fake.console_output.empty());
}

TEST_F(CommandLineTest, ExportFailuresSayWhyAndLeaveNoPartialFile) {
  const fs::path plain_file = folder_ / "plain";
  std::ofstream(plain_file) << "x";
  struct Case {
    const char* name;
    fs::path into;
    std::string error;  // after "plinkbox: "
    void (*arrange)(const fs::path& disk);
  };
  const fs::path disk = folder_ / "disk";
  const Case cases[] = {
      {"a folder under a file", plain_file / "sounds",
       "cannot make the folder '" + (plain_file / "sounds").string() + "'", [](const fs::path&) {}},
      {"a full disk", disk,
       "cannot write '" + (disk / ("plinkbox-" + SoundCode(0) + ".wav")).string() +
           "': the disk may be full or gone",
       [](const fs::path&) { fake.writes_fail = true; }},
      {"a disk that fails the flush", disk,
       "cannot write '" + (disk / ("plinkbox-" + SoundCode(0) + ".wav")).string() +
           "': the disk may be full or gone",
       [](const fs::path&) { fake.finish_fails = true; }},
      {"a folder nobody may write", disk,
       "cannot write '" + (disk / ("plinkbox-" + SoundCode(0) + ".wav")).string() +
           "': access denied, or no such folder",
       [](const fs::path& into) { fake.open_fails_in = into; }},
      {"a stop asked for", disk, "stopped", [](const fs::path&) { fake.stop_asked = true; }},
  };
  for (const Case& c : cases) {
    ResetProgramAndFake();
    fake.now = 0;
    c.arrange(disk);
    EXPECT_EQ(Run({"--export", c.into.string(), "--count", "4"}), kExitFailure) << c.name;
    EXPECT_EQ(fake.console_errors, std::vector<std::string>{"plinkbox: " + c.error}) << c.name;
    EXPECT_TRUE(fake.console_output.empty()) << c.name;
    if (fs::exists(disk)) {
      EXPECT_TRUE(Listing(disk).empty()) << c.name;
    }
  }
}

// A sound made in the window and saved there, then made on the command line from the code
// Ctrl+C copied: the same bytes.
TEST_F(CommandLineTest, ACodeMakesTheBytesTheWindowSaved) {
  fake.now = 31337;
  QueueKey(31400, 'n');
  QueueKey(31900, 'n');
  QueueKey(32500, 'c', true);
  QueueKey(32600, 's', true);
  QueueQuit(33000, 0);
  fake.save_answers.push_back(folder_ / "window.wav");
  ASSERT_EQ(PlinkboxMain(), 0);
  const std::string copied = fake.clipboard;
  const std::string saved = ReadAll(folder_ / "window.wav");
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(kWavFileBytes));

  ResetProgramAndFake();
  ASSERT_EQ(Run({"--code", copied, "--output", (folder_ / "line").string()}), 0);
  EXPECT_EQ(fake.console_output, std::vector<std::string>{(folder_ / "line.wav").string()});
  EXPECT_EQ(ReadAll(folder_ / "line.wav"), saved);
  // A name with an extension keeps it, and a file there is replaced whole.
  std::ofstream(folder_ / "line.snd") << "old";
  ASSERT_EQ(Run({"-c", copied, "-o", (folder_ / "line.snd").string()}), 0);
  EXPECT_EQ(ReadAll(folder_ / "line.snd"), saved);
  EXPECT_EQ(Listing(folder_), (std::vector<std::string>{"line.snd", "line.wav", "window.wav"}));
}

TEST_F(CommandLineTest, AnOutputThatCannotBeWrittenSaysWhy) {
  const fs::path file = folder_ / "no such folder" / "f.wav";
  EXPECT_EQ(Run({"--code", SoundCode(9), "--output", file.string()}), kExitFailure);
  EXPECT_EQ(fake.console_errors,
            std::vector<std::string>{"plinkbox: cannot write '" + file.string() +
                                     "': access denied, or no such folder"});
  EXPECT_TRUE(Listing(folder_).empty());
}

TEST_F(CommandLineTest, PlayWithoutADeviceSaysSo) {
  fake.devices[0].opens = false;
  EXPECT_EQ(Run({"--code", SoundCode(9), "--play"}), kExitFailure);
  EXPECT_EQ(fake.console_errors, std::vector<std::string>{"plinkbox: no sound output to play on"});
}

}  // namespace
