// Saving the current sound as a WAV file at a path the user picks.
#pragma once

#include "platform/platform.h"

// Kept for the life of the process: the dialog opens on the path chosen last.
extern SaveDialogSettings save_dialog_settings;

// Fills in the dialog's settings; called once at start-up, after the main window exists.
void SetUpSaveDialog();

// Asks for a path and writes the sound there. True when a file was written. A failed save
// tells the user, leaves no partial file behind and leaves any earlier file at the path as it
// was, unless that file had to be written in place (a hard-linked file, one whose owner, ACL or
// label a replacement could not keep, one in a folder that cannot be written: see the door's
// SaveOutput).
bool SaveSound();
