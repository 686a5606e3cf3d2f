// Key character packing: 6-bit codes laid end to end, most significant bit
// first, so that comparing packed keys byte by byte orders them like the texts.
//
// Code of a character: "!" .. "_" (33..95) -> value - 32 (1..63); "a" .. "z" ->
// the code of the upper-case letter; everything else (the blank, control
// characters, "`", "{" .. "~", characters above 126) -> 0.
#include "recstore/isam.h"

namespace recstore {

namespace {

unsigned PackCode(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 33 && c <= 95) return c - 32u;
  return 0;
}

}  // namespace

std::string PackPrintable6(std::string_view text, int n) {
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  const std::size_t totalBits = static_cast<std::size_t>(n) * 8;
  std::size_t bit = 0;
  for (unsigned char c : text) {
    if (bit >= totalBits) break;
    const unsigned code = PackCode(c);
    for (int b = 5; b >= 0 && bit < totalBits; --b, ++bit) {
      if ((code >> b) & 1u) out[bit / 8] = static_cast<char>(out[bit / 8] | (0x80 >> (bit % 8)));
    }
  }
  return out;
}

}  // namespace recstore
