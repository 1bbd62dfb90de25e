#include "app/printable_text.h"

namespace {

// The length of the UTF-8 sequence that starts `text` at `at`, or 0 when none does (a stray
// continuation byte, an overlong form, a surrogate, a code point past U+10FFFF, a cut).
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned int low = 0, high = 0;  // the bounds of the second byte for this lead
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, low = 0x80, high = 0xBF;
  else if (lead == 0xE0)
    length = 3, low = 0xA0, high = 0xBF;
  else if (lead == 0xED)
    length = 3, low = 0x80, high = 0x9F;
  else if (lead >= 0xE1 && lead <= 0xEF)
    length = 3, low = 0x80, high = 0xBF;
  else if (lead == 0xF0)
    length = 4, low = 0x90, high = 0xBF;
  else if (lead >= 0xF1 && lead <= 0xF3)
    length = 4, low = 0x80, high = 0xBF;
  else if (lead == 0xF4)
    length = 4, low = 0x80, high = 0x8F;
  else
    return 0;
  if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void AppendEscaped(unsigned char c, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  if (c == '\n')
    *out += "\\n";
  else if (c == '\t')
    *out += "\\t";
  else if (c == '\r')
    *out += "\\r";
  else
    *out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
}

}  // namespace

std::string PrintableText(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t shown = 0;
  for (std::size_t at = 0; at < text.size(); ++shown) {
    if (shown == limit) return out + "...";
    const std::size_t length = SequenceLength(text, at);
    const auto lead = static_cast<unsigned char>(text[at]);
    // C1 controls are the two-byte sequences of U+0080 to U+009F.
    const bool control =
        lead < 0x20 || lead == 0x7F ||
        (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
    if (length == 0 || control) {
      for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
        AppendEscaped(static_cast<unsigned char>(text[at + i]), &out);
      }
      at += length == 0 ? 1 : length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}
