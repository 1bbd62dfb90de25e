// What the save tests share: a fresh folder per test, in which the core's save runs for real
// on the scripted backend, and the texts and bytes a save must produce.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "export/save_sound.h"
#include "export/wav_encoder.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_generator.h"
#include "tests/unit/fresh_start.h"

inline const std::pair<std::string, std::string> kOpenError = {
    "Can't open file",
    "Brisk WAVEBASKET can't open this file.\n"
    "Access denied or file is opened by another application."};
inline const std::pair<std::string, std::string> kWriteError = {
    "Can't write file",
    "Brisk WAVEBASKET can't write this file.\n"
    "The disk may be full or the device may have been removed."};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file a save of the current sound must write.
inline std::string ExpectedFile() {
  auto wav = std::make_unique<WavFile>();
  EncodeWav(sample_buffer, wav.get());
  return std::string(reinterpret_cast<const char*>(wav->data()), wav->size());
}

inline std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class SaveSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramAndFake();
    std::string name = (std::filesystem::temp_directory_path() / "plinkbox-save-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name;
    SetUpSaveDialog();
    SeedRandom(99);
    GenerateSound();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::set<std::string> FilesInFolder() const { return FilesIn(folder_); }

  // Saves the current sound to `target` through the dialog, as the user would.
  bool SaveTo(const std::filesystem::path& target) {
    fake.save_answers.push_back(target);
    return SaveSound();
  }

  std::filesystem::path folder_;
};
