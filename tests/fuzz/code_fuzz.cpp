// The code reader (SoundCodeState), which takes what users type, paste and link: any text is
// either refused or names the state whose code it is, read as the reader promises (case,
// surrounding white space and the look-alikes i, l and o aside).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "synth/sound_code.h"

namespace {

// The code as it is written once the reader's allowances are taken away.
std::string Written(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string code;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == 'i' || c == 'l') c = '1';
    if (c == 'o') c = '0';
    code += c;
  }
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::uint32_t> state = SoundCodeState(text);
  if (!state) return 0;
  // Taken: it is the code of that state, and that code reads back as the state.
  if (Written(text) != SoundCode(*state)) std::abort();
  if (SoundCodeState(SoundCode(*state)) != state) std::abort();
  return 0;
}
