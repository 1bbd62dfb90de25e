// The file names Windows does not keep as they are written. Kept free of Windows headers so the
// host can test it, and the scripted backend can answer as Windows would.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace windows_names {

// The longest name and the longest path a program without long-path support may use, in
// UTF-16 units (MAX_PATH is 260 with the terminating zero).
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxPath = 259;

// The characters of UTF-8 `text` (paths give their names as UTF-8 on every system); a byte that
// starts no character counts as one.
inline std::u32string Characters(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    std::size_t n = 1;
    for (; n <= extra && i + n < text.size(); ++n) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + n]) & 0x3F);
    }
    out += c;
    i += n;
  }
  return out;
}

// Windows counts lengths in UTF-16 units: a character past U+FFFF takes two.
inline std::size_t Utf16Length(std::u32string_view text) {
  std::size_t units = 0;
  for (const char32_t c : text) units += c > 0xFFFF ? 2 : 1;
  return units;
}

inline bool SameLetters(std::u32string_view text, std::u32string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i] >= U'a' && text[i] <= U'z' ? text[i] - U'a' + U'A' : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// The device names, whatever extension follows ("NUL.wav" and "nul.tar.gz" are NUL) and with
// the spaces before it dropped, as Windows drops them. COM and LPT take a digit, or the
// superscript one, two or three.
inline bool DeviceName(std::u32string_view name) {
  std::u32string_view stem = name.substr(0, name.find(U'.'));
  while (!stem.empty() && stem.back() == U' ') stem.remove_suffix(1);
  for (const std::u32string_view device : {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"}) {
    if (SameLetters(stem, device)) return true;
  }
  if (stem.size() != 4) return false;
  const char32_t n = stem[3];
  const bool digit = (n >= U'0' && n <= U'9') || n == U'\u00B9' || n == U'\u00B2' || n == U'\u00B3';
  return digit &&
         (SameLetters(stem.substr(0, 3), U"COM") || SameLetters(stem.substr(0, 3), U"LPT"));
}

// Why Windows would not keep a file at `absolute` (a whole path) under its last name as
// written, or "" if it would.
inline std::string Refusal(const std::filesystem::path& absolute) {
  const std::u32string name = Characters(absolute.filename().u8string());
  if (name.empty()) return "";
  if (DeviceName(name)) return "Windows keeps that name for a device";
  if (name.back() == U'.' || name.back() == U' ') {
    return "Windows drops a dot or a space at the end of a name";
  }
  if (Utf16Length(name) > kMaxName) {
    return "the name is longer than the " + std::to_string(kMaxName) + " characters Windows allows";
  }
  if (Utf16Length(Characters(absolute.u8string())) > kMaxPath) {
    return "the path is longer than the " + std::to_string(kMaxPath) + " characters Windows allows";
  }
  return "";
}

}  // namespace windows_names
