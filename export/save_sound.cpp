#include "export/save_sound.h"

#include <memory>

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

}  // namespace

void SetUpSaveDialog() {
  save_dialog_settings.filters = kSaveFilters;
  // Must equal the number of entries in kSaveFilters, because the settings carry only a pointer to
  // them.
  save_dialog_settings.filter_count = 2;
  save_dialog_settings.filter_index = 0;
  save_dialog_settings.path.clear();
  save_dialog_settings.title = "Save sample as...";
  save_dialog_settings.default_extension = "wav";
  save_dialog_settings.overwrite_prompt = true;
}

SaveResult WriteWavFile(const std::filesystem::path& target, const WavFile& wav) {
  SaveOutput* output = OpenSaveOutput(target);
  if (output == nullptr) return SaveResult::kNotOpened;
  // A failed write skips the finish, and either failure abandons the output, which releases it.
  if (!WriteSaveOutput(output, wav.data(), wav.size()) || !FinishSaveOutput(output)) {
    AbandonSaveOutput(output);
    return SaveResult::kNotWritten;
  }
  // Commit releases the output even when it fails, so abandoning it here as well would release it
  // twice.
  return CommitSaveOutput(output) ? SaveResult::kSaved : SaveResult::kNotReplaced;
}

// A name the system would give to a device or change is refused before anything is written,
// and the dialog comes back with it, as the system's own dialogs do with a name they refuse.
bool SaveSound(bool* chosen) {
  if (chosen != nullptr) *chosen = false;
  for (;;) {
    if (!ShowSaveDialog(&save_dialog_settings)) return false;
    const std::string refused = RefusedFileName(save_dialog_settings.path);
    if (refused.empty()) break;
    const std::string text = save_dialog_settings.path.filename().u8string() +
                             "\ncannot be a file's name: " + refused + ".\nChoose another name.";
    ShowErrorBox(save_dialog_settings.title, text.c_str());
  }
  if (chosen != nullptr) *chosen = true;
  auto wav = std::make_unique<WavFile>();
  EncodeWav(sample_buffer, wav.get());
  switch (WriteWavFile(save_dialog_settings.path, *wav)) {
    case SaveResult::kSaved: return true;
    case SaveResult::kNotWritten: ShowErrorBox(kWriteErrorCaption, kWriteErrorText); return false;
    case SaveResult::kNotOpened:
    case SaveResult::kNotReplaced: ShowErrorBox(kOpenErrorCaption, kOpenErrorText); return false;
  }
  return false;
}
