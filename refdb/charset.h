// Code page 437 <-> Unicode, and transliteration into code page 437.
//
// Records, index keys and (by default) every text file the programs write are code page 437,
// as the DOS programs kept them; terminals, file names and the files other Linux tools read are
// UTF-8. This module is the one table between the two: the 256 PC glyphs (bytes 1-31 and 127
// are the PC's picture characters: 1 the smiling face, 16 the right-pointing triangle, 27 the
// left arrow, 127 the house; 128-255 the accented letters, box drawing, shades and Greek and
// mathematical signs). Byte 0 shows as a blank.
//
// Text going into code page 437 is taken character by character: a character the code page has
// becomes its byte; one it lacks is transliterated (ICU's Any-Latin and Latin-ASCII, after a
// few choices of our own where the code page holds a closer letter: ő -> ö, ű -> ü, € -> EUR,
// β -> ß as PC users wrote it); what is still left is dropped. The counts say how much of
// either happened, so the caller can tell the user.
//
// Pure functions without observable state (the transliterator is built once and guarded);
// safe from any layer and any thread. Nothing here knows about screens or files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace refdb {

// The Unicode character that shows code page 437 byte `byte` (0 gives U+0020).
char32_t Cp437ToUnicode(std::uint8_t byte);

// The code page 437 byte of a Unicode character, exactly; false when the code page lacks it.
// U+0000-U+007F map to themselves (a control character stays a control character) and the
// glyphs of bytes 1-31 and 127 (U+263A ...) map to those bytes.
bool UnicodeToCp437(char32_t ch, std::uint8_t* byte);

// Code page 437 text -> UTF-8. Bytes 0x20-0x7E are copied, every other byte becomes its glyph
// (so a control byte in a record shows as its PC picture, and the conversion is reversible
// through Utf8ToCp437 for bytes 1-255).
std::string Cp437ToUtf8(std::string_view cp437);

struct Cp437Text {
  std::string text;
  int transliterated = 0;  // characters replaced by a stand-in the code page has
  int dropped = 0;         // characters (and malformed bytes) left out
};

// UTF-8 -> code page 437: exact where the code page has the character (control characters and
// the PC glyphs included), else transliterated, else dropped. Decomposed accents are composed
// first (e + U+0301 is é). Each malformed byte is dropped.
Cp437Text Utf8ToCp437(std::string_view utf8);

// UTF-8 -> code page 437, exact or '?': the form for file names and program switches, where a
// transliterated name would look like another file's. A character the code page lacks, and
// every byte of malformed UTF-8, becomes '?' and clears *lossless (when given); *lossless is set
// true first.
std::string Utf8NameToCp437(std::string_view utf8, bool* lossless = nullptr);

// One typed character (U+0080 and above) as the keys it stands for: its byte when the code page
// has it, a transliteration (possibly several bytes: € gives "EUR"), or nothing (dropped = 1).
// A typed character is text, never a control key: the glyphs of bytes 1-31 and 127 (←, ♪, ◘,
// ⌂ ...) are dropped, and the result never holds a byte below 0x20 or 0x7F.
Cp437Text TypedCharToCp437(char32_t ch);

// Appends code page 437 text as a UTF-8 text file holds it: each CR LF becomes LF; tab, LF and
// form feed stay themselves; every other byte becomes its glyph. The text may come in pieces:
// *pendingCr carries a CR at the end of one piece over to the next, where an LF makes the pair
// one LF (a CR still pending at the end of the text is a lone CR, and the caller appends it).
void AppendUtf8Text(std::string_view cp437, bool* pendingCr, std::string& out);

// True when `bytes` is valid UTF-8 and holds at least one character outside ASCII.
bool LooksLikeUtf8(std::string_view bytes);

// Decodes one UTF-8 character of `text` at `at`: returns its length (1-4) and sets *ch; 0 when
// the text ends inside the character; -1 when the bytes there are malformed (overlong forms,
// surrogates and values past U+10FFFF included).
int DecodeUtf8(std::string_view text, std::size_t at, char32_t* ch);

// Appends the UTF-8 form of one Unicode character.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace refdb
