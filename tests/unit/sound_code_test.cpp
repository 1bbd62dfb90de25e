#include "synth/sound_code.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

constexpr char kAlphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";

// The ends of the state's range, the states whose bits sit at each end of a symbol, and one with
// every symbol different.
constexpr std::uint32_t kStates[] = {0u,          1u,          2u,          31u,
                                     32u,         0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu,
                                     0xFFFFFFFFu, 0x6D2B79F5u, 0x12345678u, 0xC0000000u};

TEST(SoundCodeTest, EveryStateComesBackFromItsCode) {
  std::set<std::string> seen;
  for (const std::uint32_t state : kStates) {
    const std::string code = SoundCode(state);
    SCOPED_TRACE(code);
    ASSERT_EQ(code.size(), kSoundCodeLength);
    EXPECT_EQ(code[0], 'a');
    EXPECT_LE(code[1], '3');  // the top 2 bits
    for (const char c : code) EXPECT_NE(std::string(kAlphabet).find(c), std::string::npos);
    EXPECT_EQ(SoundCodeState(code), state);
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), std::size(kStates));
}

// Codes already given out must keep naming the same sounds: these are fixed for good.
TEST(SoundCodeTest, TheFormIsFixed) {
  EXPECT_EQ(SoundCode(0), "a0000000m");
  EXPECT_EQ(SoundCode(1), "a0000001s");
  EXPECT_EQ(SoundCode(0xFFFFFFFFu), "a3zzzzzzk");
}

TEST(SoundCodeTest, CaseSpacesAndLookAlikeLettersDoNotMatter) {
  const std::uint32_t state = 1;  // its code holds a 1 and a 0 to mistake
  const std::string code = SoundCode(state);
  ASSERT_NE(code.find('1'), std::string::npos);
  ASSERT_NE(code.find('0'), std::string::npos);
  std::string upper = code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(SoundCodeState(upper), state);
  EXPECT_EQ(SoundCodeState("  " + code + "\r\n"), state);
  for (const char* one : {"i", "I", "l", "L"}) {
    std::string typed = code;
    typed[typed.find('1')] = one[0];
    EXPECT_EQ(SoundCodeState(typed), state) << typed;
  }
  for (const char zero : {'o', 'O'}) {
    std::string typed = code;
    typed[typed.find('0')] = zero;
    EXPECT_EQ(SoundCodeState(typed), state) << typed;
  }
}

// Every character changed to every other one, and every two different characters swapped.
TEST(SoundCodeTest, AnyOneCharacterMistypedOrTwoSwappedIsRefused) {
  for (const std::uint32_t state : {0u, 0x6D2B79F5u, 0xFFFFFFFFu}) {
    const std::string code = SoundCode(state);
    for (std::size_t i = 0; i < code.size(); ++i) {
      for (const char c : std::string(kAlphabet)) {
        if (c == code[i]) continue;
        std::string typed = code;
        typed[i] = c;
        EXPECT_EQ(SoundCodeState(typed), std::nullopt) << code << " typed as " << typed;
      }
      for (std::size_t j = i + 1; j < code.size(); ++j) {
        if (code[i] == code[j]) continue;
        std::string typed = code;
        std::swap(typed[i], typed[j]);
        EXPECT_EQ(SoundCodeState(typed), std::nullopt) << code << " typed as " << typed;
      }
    }
  }
}

TEST(SoundCodeTest, WhatIsNotACodeIsRefused) {
  const std::string code = SoundCode(0x6D2B79F5u);
  const std::string cases[] = {
      "",
      "   ",
      code.substr(0, 8),                         // a character short
      code + "0",                                // one too many
      code.substr(0, 4) + "-" + code.substr(4),  // a dash inside
      code.substr(0, 4) + "u" + code.substr(5),  // u is not in the alphabet
      code.substr(0, 4) + "*" + code.substr(5),  // nor anything but letters and digits
      code.substr(0, 4) + " " + code.substr(5),  // a space inside
      "plinkbox-" + code + ".wav",               // a file name is not a code
      "https://example.org/",                    // a stray paste
  };
  for (const std::string& text : cases) EXPECT_EQ(SoundCodeState(text), std::nullopt) << text;
  std::string with_nul = code;
  with_nul[5] = '\0';
  EXPECT_EQ(SoundCodeState(with_nul), std::nullopt);
}

}  // namespace
