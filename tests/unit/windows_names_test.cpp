/*
 * Checks which paths are refused as Windows file names, and with what reason: device names,
 * endings Windows drops, and the length limits, with near misses that must pass. Messages are
 * compared whole, so rewording one in Refusal breaks these tests.
 */
#include "ports/windows/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using windows_names::Refusal;

const std::string kDevice = "Windows keeps that name for a device";
const std::string kDropped = "Windows drops a dot or a space at the end of a name";

TEST(WindowsNamesTest, DeviceNamesAreRefusedWithAnyExtensionAndCase) {
  // The part before the first dot decides, less its trailing space: nul.tar.gz and "NUL .wav" both
  // count as NUL. Superscript digits count as port numbers.
  for (const char* name : {"NUL", "nul", "NUL.wav", "nul.tar.gz", "Con.wav", "PRN", "aux.WAV",
                           "COM1", "com9.wav", "LPT1", "lpt0.wav", "COM0", "NUL .wav", "CONIN$",
                           "conout$.wav", "COM\u00B9.wav", "LPT\u00B3"}) {
    EXPECT_EQ(Refusal(std::filesystem::u8path("/music/" + std::string(name))), kDevice) << name;
  }
}

TEST(WindowsNamesTest, NamesThatMerelyStartOrEndLikeADeviceAreKept) {
  for (const char* name : {"NULL.wav", "nul-1.wav", "a.nul", "console.wav", "COM10.wav", "LPT.wav",
                           "COMA.wav", "xCON.wav", "COM\u00B4.wav", ".nul", "plinkbox.wav"}) {
    EXPECT_EQ(Refusal(std::filesystem::u8path("/music/" + std::string(name))), "") << name;
  }
}

TEST(WindowsNamesTest, ADotOrSpaceAtTheEndIsRefused) {
  for (const char* name : {"sound.", "sound ", "sound.wav.", "sound.wav ", "..."}) {
    EXPECT_EQ(Refusal(std::filesystem::u8path("/music/" + std::string(name))), kDropped) << name;
  }
  EXPECT_EQ(Refusal("/music/ sound.wav"), "");  // a leading space is kept
}

TEST(WindowsNamesTest, NamesAndPathsPastWindowsLimitsAreRefused) {
  // 251 letters and .wav make 255; with the two-unit character, 250 + 2 + 4 make 256.
  const std::string longest(251, 'a');
  EXPECT_EQ(Refusal("/m/" + longest + ".wav"), "");  // 255 characters
  EXPECT_EQ(Refusal("/m/" + longest + "a.wav"),
            "the name is longer than the 255 characters Windows allows");
  // Counted in UTF-16 as Windows counts: a character outside the BMP takes two.
  EXPECT_EQ(Refusal(std::filesystem::u8path("/m/" + std::string(250, 'a') + "\U0001F50A.wav")),
            "the name is longer than the 255 characters Windows allows");
  // 201 characters with its slash; another slash and 57 letters reach 259. Each name stays under
  // 255, so only the path limit can refuse.
  const std::string folder = "/" + std::string(200, 'f');
  EXPECT_EQ(Refusal(folder + "/" + std::string(57, 'n')), "");  // 259 characters
  EXPECT_EQ(Refusal(folder + "/" + std::string(58, 'n')),
            "the path is longer than the 259 characters Windows allows");
}

}  // namespace
