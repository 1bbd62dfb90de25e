// What a screen reader and the keyboard's focus find in the window: the four controls and the
// screen as parts with names, the order Tab visits the controls in, and the texts announced
// when something happens that the picture alone would show.
#pragma once

#include <array>
#include <string>

#include "app/hit_areas.h"
#include "platform/platform.h"

// The controls in the order Tab visits them, the order readers list them in too. The screen
// comes after them, as the last part.
constexpr HitArea kFocusOrder[] = {HitArea::NextButton, HitArea::PlayButton, HitArea::SaveButton,
                                   HitArea::CloseBox};
constexpr int kFocusCount = static_cast<int>(sizeof(kFocusOrder) / sizeof(kFocusOrder[0]));
constexpr int kScreenPart = kFocusCount;
constexpr int kPartCount = kFocusCount + 1;

// The television's screen, where the sound is drawn.
constexpr HitBox kScreenBox = {30, 25, 291, 226};

struct FocusState {
  int focused = -1;      // the focused control's place in kFocusOrder; -1 for none
  bool visible = false;  // the keyboard moved the focus there: its ring is drawn
};

extern FocusState focus;

// The parts in the order above, for a window that shows no sound yet.
std::array<AccessiblePart, kPartCount> AccessibleParts();

// The control `part` stands for, or Elsewhere for the screen and for no part.
HitArea PartArea(int part);

// The part a control is, or -1 for Elsewhere.
int AreaPart(HitArea area);

// Where focus goes from `focused` (-1 for none) on Tab, or on Shift+Tab with `backward`: round
// the controls, from none to the first (or the last).
int NextFocus(int focused, bool backward);

// The screen's name: "Sound CODE", or "No sound yet" before the first sound (`code` empty).
std::string ScreenName(const std::string& code);

// The screen's description: the sound's place in the history, "3 of 12"; empty before the
// first sound. `shown` counts from 0, as the history does.
std::string ScreenDescription(int shown, int count);

// What is said when a sound is shown, new or from the history: "Sound 3 of 12, a1w5wnz36".
std::string SoundAnnouncement(const std::string& code, int shown, int count);

// What is said when a pasted code made its sound: "Code pasted, sound 12 of 12, a1w5wnz36".
std::string PastedAnnouncement(const std::string& code, int shown, int count);

// What is said when a code was copied, and when a paste found no code.
std::string CopiedAnnouncement(const std::string& code);
constexpr const char* kNoCodeAnnouncement = "The clipboard holds no sound code";

// What is said after a save: "Saved as NAME", or that it failed.
std::string SavedAnnouncement(const std::string& file_name);
constexpr const char* kSaveFailedAnnouncement = "The sound was not saved";
