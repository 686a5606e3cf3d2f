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
  // The codes are gathered in an accumulator and leave it a whole byte at a time; the last
  // byte of a text that ends inside one is filled up with zero bits.
  std::uint32_t bits = 0;
  int held = 0;
  std::size_t at = 0;
  for (unsigned char c : text) {
    if (at >= out.size()) break;
    bits = (bits << 6) | PackCode(c);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out[at++] = static_cast<char>(bits >> held);
      bits &= (1u << held) - 1;
    }
  }
  if (held > 0 && at < out.size()) out[at] = static_cast<char>(bits << (8 - held));
  return out;
}

}  // namespace recstore
