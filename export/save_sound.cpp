#include "export/save_sound.h"

#include <memory>
#include <system_error>

#include "export/wav_encoder.h"
#include "synth/sample_buffer.h"

SaveDialogSettings save_dialog_settings;

namespace {

constexpr SaveFilter kSaveFilters[] = {
    {"Windows PCM Mono 16-bit (*.wav)", "*.wav"},
    {"All Files (*.*)", "*.*"},
};

// The error texts name the product line this program belongs to, not Plinkbox: they are the
// program's own texts, kept word for word.
constexpr const char* kOpenErrorCaption = "Can't open file";
constexpr const char* kOpenErrorText =
    "Brisk WAVEBASKET can't open this file.\n"
    "Access denied or file is opened by another application.";
constexpr const char* kWriteErrorCaption = "Can't write file";
constexpr const char* kWriteErrorText =
    "Brisk WAVEBASKET can't write this file.\n"
    "The disk may be full or the device may have been removed.";

// The sound is written here first, in the target's own folder so the rename cannot cross
// file systems. The name is unusual enough not to meet a file of the user's.
std::filesystem::path PartialPath(const std::filesystem::path& target) {
  std::filesystem::path name = ".";
  name += target.filename();
  name += ".plinkbox-partial";
  return std::filesystem::path(target).replace_filename(name);
}

// An existing file we may not write (read-only, locked by another program) must be refused as
// opening it for writing would have been, even though it is replaced by a rename.
bool CanReplace(const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::exists(target, error)) return true;
  std::FILE* file = OpenFile(target, "r+b");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

bool WriteAll(std::FILE* file, const WavFile& wav) {
  const bool written = std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
  return FinishFile(file) && written;
}

}  // namespace

void SetUpSaveDialog() {
  save_dialog_settings.filters = kSaveFilters;
  save_dialog_settings.filter_count = 2;
  save_dialog_settings.filter_index = 0;
  save_dialog_settings.path.clear();
  save_dialog_settings.title = "Save sample as...";
  save_dialog_settings.default_extension = "wav";
  save_dialog_settings.overwrite_prompt = true;
}

bool SaveSound() {
  if (!ShowSaveDialog(&save_dialog_settings)) return false;
  const std::filesystem::path target = save_dialog_settings.path;
  const std::filesystem::path partial = PartialPath(target);

  std::FILE* file = CanReplace(target) ? OpenFile(partial, "wb") : nullptr;
  if (file == nullptr) {
    ShowErrorBox(kOpenErrorCaption, kOpenErrorText);
    return false;
  }
  auto wav = std::make_unique<WavFile>();
  EncodeWav(sample_buffer, wav.get());
  std::error_code ignored;
  if (!WriteAll(file, *wav)) {
    std::filesystem::remove(partial, ignored);
    ShowErrorBox(kWriteErrorCaption, kWriteErrorText);
    return false;
  }
  if (!ReplaceFile(partial, target)) {
    std::filesystem::remove(partial, ignored);
    ShowErrorBox(kOpenErrorCaption, kOpenErrorText);
    return false;
  }
  return true;
}
