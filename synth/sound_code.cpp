#include "synth/sound_code.h"

namespace {

constexpr char kAlphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
constexpr int kGeneratorSymbol = 10;  // "a": the generator of today's sounds
constexpr int kStateSymbols = 7;      // 35 bits for the 32 of the state
constexpr int kCheckedSymbols = 1 + kStateSymbols;

// The value of one typed character, or -1 when the alphabet has none for it.
int SymbolValue(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (c == 'i' || c == 'l') c = '1';
  if (c == 'o') c = '0';
  for (int value = 0; value < 32; ++value) {
    if (kAlphabet[value] == c) return value;
  }
  return -1;
}

// Multiplication in GF(32), the field of 5-bit values modulo x^5 + x^2 + 1.
int FieldProduct(int a, int b) {
  int product = 0;
  for (; b != 0; b >>= 1) {
    if ((b & 1) != 0) product ^= a;
    a <<= 1;
    if ((a & 0x20) != 0) a ^= 0x25;
  }
  return product;
}

// The check symbol: the sum over the field of each symbol times x^(position + 1). Every power of
// x below x^31 differs from the others and from 1, so changing one symbol, or swapping any two
// (the check symbol included), always changes the sum; a single check digit of a plain weighted
// sum modulo 32 would miss some of both.
int CheckSymbol(const int (&symbols)[kCheckedSymbols]) {
  int sum = 0;
  int weight = 2;  // x
  for (const int symbol : symbols) {
    sum ^= FieldProduct(weight, symbol);
    weight = FieldProduct(weight, 2);
  }
  return sum;
}

}  // namespace

std::string SoundCode(std::uint32_t state) {
  int symbols[kCheckedSymbols];
  symbols[0] = kGeneratorSymbol;
  for (int i = 0; i < kStateSymbols; ++i) {
    symbols[1 + i] = static_cast<int>((state >> (5 * (kStateSymbols - 1 - i))) & 31);
  }
  std::string code;
  for (const int symbol : symbols) code += kAlphabet[symbol];
  code += kAlphabet[CheckSymbol(symbols)];
  return code;
}

std::optional<std::uint32_t> SoundCodeState(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (text.size() != kSoundCodeLength) return std::nullopt;
  int symbols[kCheckedSymbols];
  for (int i = 0; i < kCheckedSymbols; ++i) {
    symbols[i] = SymbolValue(text[static_cast<std::size_t>(i)]);
    if (symbols[i] < 0) return std::nullopt;
  }
  const int check = SymbolValue(text.back());
  if (symbols[0] != kGeneratorSymbol || check != CheckSymbol(symbols)) return std::nullopt;
  // The first state symbol carries the top 2 bits; more would not fit in 32.
  if (symbols[1] > 3) return std::nullopt;
  std::uint32_t state = 0;
  for (int i = 1; i < kCheckedSymbols; ++i) {
    state = (state << 5) | static_cast<std::uint32_t>(symbols[i]);
  }
  return state;
}

std::optional<std::uint32_t> PastedSoundCode(std::string_view clipboard) {
  return SoundCodeState(clipboard.substr(0, clipboard.find('\0')));
}
