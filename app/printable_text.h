// Outside text (an argument, a path) as the command line's lines show it: a line on a terminal
// must stay one line, and nothing in it may reach the terminal as a control sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// No limit on the characters shown.
constexpr std::size_t kWholeText = static_cast<std::size_t>(-1);
// An argument is shown this far: enough to see which it was.
constexpr std::size_t kShownArgument = 64;
// A path is shown this far: whole, unless it is no real path at all.
constexpr std::size_t kShownPath = 1024;

// `text` with every control character (C0, DEL, C1) and every byte that is not UTF-8 written
// out as an escape ("\n", "\t", "\r", or "\xNN" for each byte), and cut after `limit`
// characters, with "..." after the cut.
std::string PrintableText(std::string_view text, std::size_t limit = kWholeText);
