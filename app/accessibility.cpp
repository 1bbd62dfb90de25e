/*
 * Numbers the controls by their place in kFocusOrder and puts the screen after them, so a
 * control's part number, its Tab position and the value kept in focus.focused are the same.
 * PartArea and AreaPart convert between that number and the hit area a click finds. The texts are
 * built from a code and a history position that callers pass in; the functions here neither read
 * nor change focus.
 */
#include "app/accessibility.h"

#include "app/key_bindings.h"

FocusState focus;

std::array<AccessiblePart, kPartCount> AccessibleParts() {
  std::array<AccessiblePart, kPartCount> parts{};
  for (int i = 0; i < kFocusCount; ++i) {
    const HitBox box = HitAreaBox(kFocusOrder[i]);
    const char* key = ControlKey(kFocusOrder[i]);
    parts[static_cast<std::size_t>(i)] = {
        AccessibleRole::kPushButton, box.left, box.top, box.right, box.bottom,
        ControlName(kFocusOrder[i]), key,      key};
  }
  // The screen's name changes with every sound; the window copies it.
  static const std::string no_sound = ScreenName("");
  // no_sound is static so that this pointer still holds after the array is returned.
  parts[kScreenPart] = {AccessibleRole::kImage,
                        kScreenBox.left,
                        kScreenBox.top,
                        kScreenBox.right,
                        kScreenBox.bottom,
                        no_sound.c_str(),
                        "",
                        nullptr};
  return parts;
}

HitArea PartArea(int part) {
  return part >= 0 && part < kFocusCount ? kFocusOrder[part] : HitArea::Elsewhere;
}

int AreaPart(HitArea area) {
  for (int i = 0; i < kFocusCount; ++i) {
    if (kFocusOrder[i] == area) return i;
  }
  return -1;
}

int NextFocus(int focused, bool backward) {
  if (focused < 0 || focused >= kFocusCount) return backward ? kFocusCount - 1 : 0;
  // Going back adds kFocusCount - 1 instead of subtracting 1, which keeps the sum from going
  // negative: with four controls, back from 0 is (0 + 3) % 4 = 3.
  return (focused + (backward ? kFocusCount - 1 : 1)) % kFocusCount;
}

std::string ScreenName(const std::string& code) {
  return code.empty() ? "No sound yet" : "Sound " + code;
}

std::string ScreenDescription(int shown, int count) {
  if (shown < 0 || count <= 0) return "";
  return std::to_string(shown + 1) + " of " + std::to_string(count);
}

std::string SoundAnnouncement(const std::string& code, int shown, int count) {
  return "Sound " + ScreenDescription(shown, count) + ", " + code;
}

std::string PastedAnnouncement(const std::string& code, int shown, int count) {
  return "Code pasted, sound " + ScreenDescription(shown, count) + ", " + code;
}

std::string CopiedAnnouncement(const std::string& code) { return "Code " + code + " copied"; }

std::string SavedAnnouncement(const std::string& file_name) { return "Saved as " + file_name; }
