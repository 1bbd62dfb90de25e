// A sound's code: a short text that names the random-source state a sound is made from, so a
// sound can be written down, told to someone and made again, bit for bit, anywhere.
//
// The form, nine characters of one base-32 alphabet ("0123456789abcdefghjkmnpqrstvwxyz": no i,
// l, o or u, so no letter passes for a digit):
//   1     the generator: "a" for the one that makes today's sounds. Another generator would
//         take another letter, and its codes may be of another length.
//   2..8  the 32-bit state, most significant first, 5 bits a character (the first holds only
//         the top 2 bits, so it is 0 to 3);
//   9     a check character over the eight before it (see sound_code.cpp), which refuses any
//         one character mistyped and any two characters swapped.
// Codes are written in lower case. Read back, case does not matter, nor spaces around the code;
// "i" and "l" are read as "1" and "o" as "0", the digits they are mistaken for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t kSoundCodeLength = 9;

// The code of the sound made from `state`.
std::string SoundCode(std::uint32_t state);

// The state `text` names, or nothing when it is not a code of this generator (a mistyped one,
// or any other text).
std::optional<std::uint32_t> SoundCodeState(std::string_view text);

// The state a paste names: the clipboard's text, as a system hands it over, read up to its
// first NUL (where Windows' text formats end and where X11 parts the items of a list of texts),
// must be a code. Every port pastes through this, so the same clipboard gives the same sound, or
// none, everywhere.
std::optional<std::uint32_t> PastedSoundCode(std::string_view clipboard);
