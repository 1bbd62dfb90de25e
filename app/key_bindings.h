// What the keyboard does: each binding names the command a click on a control gives, so a key
// and a click take the same path. The tooltips that name the keys live here too, beside the
// bindings they describe, so both desktops show the same texts.
#pragma once

#include <string>

#include "app/hit_areas.h"
#include "platform/platform.h"

enum class Command {
  kNone,           // nothing to do
  kClose,          // close the program
  kNext,           // make a new sound
  kPlay,           // play the sound from its start
  kSave,           // save the sound as a WAV file
  kStepBack,       // show the sound made before the one shown
  kStepForward,    // show the sound made after the one shown
  kCopyCode,       // put the code of the sound shown on the clipboard
  kPasteCode,      // make the sound of the code on the clipboard, if it holds one
  kPressFocused,   // do what a click on the focused control does
  kFocusNext,      // move the focus to the next control
  kFocusPrevious,  // move the focus to the control before
  kShowKeys,       // show the list of keys
};

// The command of a click on `area`; kNone for Elsewhere, where a press moves the window.
Command CommandForArea(HitArea area);

// The command bound to `key` with exactly its Ctrl and Shift, or kNone. Auto-repeats give kNone:
// each press does its command once, as a click does, and a held key neither queues a pause per
// repeat for Next! and the history nor restarts the sound or reopens the dialog on every repeat.
Command CommandForKey(const KeyStroke& key);

// The tooltip of a control, naming its key, e.g. "Next! (N)"; nullptr for Elsewhere.
const char* ControlTooltip(HitArea area);

// A control's name as the skin writes it ("Next!") and its first key ("N"); nullptr for
// Elsewhere.
const char* ControlName(HitArea area);
const char* ControlKey(HitArea area);

// The screen's tooltip: the code of the sound shown (`code`; empty before the first sound) and
// the keys that copy and paste codes, and the key that lists them all.
std::string ScreenTooltip(const std::string& code);

// The keys and what they do, one line each, as F1 and --help list them.
const char* const* KeysHelpLines(int* count);
std::string KeysHelpText();  // the lines joined with '\n'
