#include "export/save_sound.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "export/wav_encoder.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_generator.h"

namespace fs = std::filesystem;

namespace {

const std::pair<std::string, std::string> kOpenError = {
    "Can't open file",
    "Brisk WAVEBASKET can't open this file.\n"
    "Access denied or file is opened by another application."};
const std::pair<std::string, std::string> kWriteError = {
    "Can't write file",
    "Brisk WAVEBASKET can't write this file.\n"
    "The disk may be full or the device may have been removed."};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ExpectedFile() {
  auto wav = std::make_unique<WavFile>();
  EncodeWav(sample_buffer, wav.get());
  return std::string(reinterpret_cast<const char*>(wav->data()), wav->size());
}

// A fresh folder per test, removed afterwards; the core's save runs in it for real.
class SaveSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFakePlatform();
    std::string name = (fs::temp_directory_path() / "plinkbox-save-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name;
    SetUpSaveDialog();
    SeedRandom(99);
    GenerateSound();
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::set<std::string> FilesInFolder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  fs::path folder_;
};

TEST_F(SaveSoundTest, DialogAsDescribedAndCancelWritesNothing) {
  fake.save_answers.push_back(std::nullopt);
  EXPECT_FALSE(SaveSound());
  EXPECT_TRUE(FilesInFolder().empty());
  EXPECT_TRUE(fake.error_boxes.empty());
  EXPECT_EQ(fake.calls, std::vector<std::string>{"ShowSaveDialog"});
  ASSERT_EQ(fake.dialog_offered.size(), 1u);
  EXPECT_EQ(fake.dialog_offered[0], fs::path());  // empty the first time
  EXPECT_EQ(fake.dialog_titles[0], "Save sample as...");

  const SaveDialogSettings& s = save_dialog_settings;
  ASSERT_EQ(s.filter_count, 2);
  EXPECT_STREQ(s.filters[0].description, "Windows PCM Mono 16-bit (*.wav)");
  EXPECT_STREQ(s.filters[0].pattern, "*.wav");
  EXPECT_STREQ(s.filters[1].description, "All Files (*.*)");
  EXPECT_STREQ(s.filters[1].pattern, "*.*");
  EXPECT_EQ(s.filter_index, 0);
  EXPECT_STREQ(s.title, "Save sample as...");
  EXPECT_STREQ(s.default_extension, "wav");
  EXPECT_TRUE(s.overwrite_prompt);
}

TEST_F(SaveSoundTest, WritesTheSoundAndTheNextDialogOffersThePath) {
  const fs::path target = folder_ / "first.wav";
  fake.save_answers.push_back(target);
  EXPECT_TRUE(SaveSound());
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"first.wav"});
  EXPECT_EQ(ReadAll(target), ExpectedFile());
  EXPECT_TRUE(fake.error_boxes.empty());

  // A second save offers the first path; replacing an existing file leaves only the new one.
  GenerateSound();
  fake.save_answers.push_back(target);
  EXPECT_TRUE(SaveSound());
  ASSERT_EQ(fake.dialog_offered.size(), 2u);
  EXPECT_EQ(fake.dialog_offered[1], target);
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"first.wav"});
  EXPECT_EQ(ReadAll(target), ExpectedFile());

  // Before any sound is made the file is the header and 88200 zero bytes.
  ClearSampleBuffer();
  fake.save_answers.push_back(folder_ / "silence.wav");
  EXPECT_TRUE(SaveSound());
  const std::string silence = ReadAll(folder_ / "silence.wav");
  ASSERT_EQ(silence.size(), 88244u);
  EXPECT_EQ(silence.substr(44), std::string(88200, '\0'));
}

// libsndfile reads what we wrote, with no knowledge of our encoder.
TEST_F(SaveSoundTest, AnIndependentReaderSeesOneSecondOf16BitMonoAt44100) {
  const fs::path target = folder_ / "read back.wav";
  fake.save_answers.push_back(target);
  ASSERT_TRUE(SaveSound());

  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open(target.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.frames, 44100);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<short> samples(44101);
  EXPECT_EQ(sf_read_short(file, samples.data(), 44101), 44100);
  sf_close(file);
  int mismatches = 0;
  for (int i = 0; i < kSampleCount && mismatches < 5; ++i) {
    const int expected = static_cast<int>(sample_buffer[i] * 32765);  // |x| <= 0.42: no limit
    if (samples[i] != expected) ++mismatches;
    EXPECT_EQ(samples[i], expected) << "sample " << i;
  }
}

TEST_F(SaveSoundTest, PathThatCannotBeOpenedShowsTheOpenBox) {
  fake.open_fails_in = folder_;
  const fs::path target = folder_ / "locked.wav";
  fake.save_answers.push_back(target);
  EXPECT_FALSE(SaveSound());
  ASSERT_EQ(fake.error_boxes.size(), 1u);
  EXPECT_EQ(fake.error_boxes[0], kOpenError);
  EXPECT_TRUE(FilesInFolder().empty());

  // An existing file that cannot be opened is not replaced either, and the path stays for the
  // next attempt.
  WriteAll(target, "the old file");
  fake.save_answers.push_back(target);
  EXPECT_FALSE(SaveSound());
  EXPECT_EQ(fake.error_boxes.size(), 2u);
  EXPECT_EQ(ReadAll(target), "the old file");
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"locked.wav"});
  fake.save_answers.push_back(std::nullopt);
  SaveSound();
  EXPECT_EQ(fake.dialog_offered.back(), target);
}

TEST_F(SaveSoundTest, FailedWriteOrReplaceKeepsTheOldFileAndLeavesNoPartial) {
  struct Case {
    const char* what;
    bool writes_fail;
    bool replace_fails;
    std::pair<std::string, std::string> box;
  };
  const Case cases[] = {
      {"write fails (disk full)", true, false, kWriteError},
      {"rename over the target fails", false, true, kOpenError},
  };
  for (const Case& c : cases) {
    ResetFakePlatform();
    SetUpSaveDialog();
    GenerateSound();
    const fs::path target = folder_ / "kept.wav";
    WriteAll(target, "the old file");
    fake.writes_fail = c.writes_fail;
    fake.replace_fails = c.replace_fails;
    fake.save_answers.push_back(target);

    EXPECT_FALSE(SaveSound()) << c.what;
    ASSERT_EQ(fake.error_boxes.size(), 1u) << c.what;
    EXPECT_EQ(fake.error_boxes[0], c.box) << c.what;
    EXPECT_EQ(ReadAll(target), "the old file") << c.what;
    EXPECT_EQ(FilesInFolder(), std::set<std::string>{"kept.wav"}) << c.what;
  }
}

}  // namespace
