// Code page 437 <-> Unicode.
//
// Every text the programs keep (records, reports, the screen cells) is code page 437; the
// terminal and the file system speak UTF-8. These functions convert between the two with the
// full table of the 256 PC glyphs: bytes 1-31 and 127 are the PC's picture characters (1 is the
// smiling face, 16 the right-pointing triangle, 127 the house), 128-255 the accented letters,
// box drawing, shades and Greek/mathematical signs. Byte 0 shows as a blank.
//
// Pure functions without state; safe to call from any layer that links `ui`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// The Unicode character that shows code page 437 byte `byte` (0 gives U+0020).
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte for a Unicode character; false when the code page lacks it.
// U+0000-U+007F map to themselves (control characters stay control characters), the glyphs of
// bytes 1-31 and 127 (U+263A ...) map to those bytes, and a few look-alikes that PC users
// meant by the same byte are accepted as well (U+03B2 beta for 0xE1, U+00B5 micro for 0xE6,
// U+2126 ohm for 0xEA, U+2208 element-of for 0xEE, U+00F8 o-slash for 0xED).
bool UnicodeToCp437(char32_t ch, uint8_t* byte);

// Code page 437 text -> UTF-8. Bytes 0x20-0x7E are copied, every other byte becomes its glyph
// (so a control byte in a record shows as its PC picture, and the conversion is reversible).
std::string Cp437ToUtf8(std::string_view cp437);

// UTF-8 -> code page 437. A character the code page lacks, and every byte of malformed UTF-8,
// becomes '?' and clears *lossless (when given); *lossless is set true first.
std::string Utf8ToCp437(std::string_view utf8, bool* lossless = nullptr);

// Decodes one UTF-8 character of `text` at `at`: returns its length (1-4) and sets *ch; 0 when
// the text ends inside the character; -1 when the bytes there are malformed.
int DecodeUtf8(std::string_view text, size_t at, char32_t* ch);

// Appends the UTF-8 form of one Unicode character.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace ui
