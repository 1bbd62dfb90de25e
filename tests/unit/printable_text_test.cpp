// What the command line's lines show of outside text: one line, no control sequences, cut short.
#include "app/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableTextTest, ControlsAndBytesThatAreNoTextAreEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain a1w5wnz36", "plain a1w5wnz36"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"two\nlines\r\tend", "two\\nlines\\r\\tend"},
      {std::string("nul\0in", 6), "nul\\x00in"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // CSI as a C1 control
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
      {"\xff\xfe", "\\xff\\xfe"},                    // no UTF-8 at all
      {"\xc3", "\\xc3"},                             // a sequence cut off
      {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text), c.shown) << c.shown;
}

TEST(PrintableTextTest, LongTextIsCutAfterItsLimitInWholeCharacters) {
  EXPECT_EQ(PrintableText(std::string(10000, 'a'), 5), "aaaaa...");
  EXPECT_EQ(PrintableText("abcde", 5), "abcde");
  EXPECT_EQ(PrintableText("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9...");
  EXPECT_EQ(PrintableText("\n\n\n", 2), "\\n\\n...");
}

}  // namespace
