// Saving the current sound as a WAV file at a path the user picks.
#pragma once

#include <filesystem>

#include "export/wav_encoder.h"
#include "platform/platform.h"

// Kept for the life of the process: the dialog opens on the path chosen last.
extern SaveDialogSettings save_dialog_settings;

// Fills in the dialog's settings; called once at start-up, after the main window exists.
void SetUpSaveDialog();

// Asks for a path and writes the sound there. True when a file was written. A failed save
// tells the user, leaves no partial file behind and leaves any earlier file at the path as it
// was, unless that file had to be written in place (a hard-linked file, one whose owner, ACL or
// label a replacement could not keep, one in a folder that cannot be written: see the door's
// SaveOutput). `chosen`, when given, says whether the user chose a path at all.
bool SaveSound(bool* chosen = nullptr);

enum class SaveResult {
  kSaved,        // the file is in place, whole
  kNotOpened,    // the target could not be opened for writing: it is untouched
  kNotWritten,   // a write or the flush to disk failed (a full disk, a device gone)
  kNotReplaced,  // written, but the target could not be replaced: it is as it was
};

// Writes `wav` at `target` through the safe save's steps, the one way every save goes: no
// partial file is left behind, and an earlier file at `target` is replaced whole or not at all
// (unless it has to be written in place, as SaveSound says).
SaveResult WriteWavFile(const std::filesystem::path& target, const WavFile& wav);
