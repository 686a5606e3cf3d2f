#include "refdb/charset.h"

#include <gtest/gtest.h>

namespace refdb {
namespace {

TEST(Charset, EveryByteRoundTripsThroughUtf8) {
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    Cp437Text back = Utf8ToCp437(Cp437ToUtf8(one));
    EXPECT_EQ(back.text, one) << "byte " << b;
    EXPECT_EQ(back.transliterated + back.dropped, 0) << "byte " << b;
  }
  // The 255 glyphs are distinct, so the table is a bijection on 1..255.
  for (int a = 1; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b)
      ASSERT_NE(Cp437ToUnicode(a), Cp437ToUnicode(b)) << a << " " << b;
}

TEST(Charset, GlyphsOfTheDrawingAndLetterRanges) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0x01, "☺"}, {0x08, "◘"}, {0x0D, "♪"}, {0x10, "►"}, {0x15, "§"}, {0x1B, "←"},
      {0x7F, "⌂"}, {0x80, "Ç"}, {0x81, "ü"}, {0x82, "é"}, {0x8E, "Ä"}, {0xA4, "ñ"},
      {0xB0, "░"}, {0xB3, "│"}, {0xC4, "─"}, {0xDA, "┌"}, {0xD9, "┘"}, {0xCD, "═"},
      {0xBA, "║"}, {0xD6, "╓"}, {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xFE, "■"},
      {0xFF, "\u00A0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");
}

TEST(Charset, Utf8ToCp437TransliteratesWhatTheCodePageLacksAndDropsTheRest) {
  struct Case {
    const char* utf8;
    const char* cp437;
    int transliterated;
    int dropped;
  } cases[] = {
      {"Müller, José", "M\x81ller, Jos\x82", 0, 0},
      {"Łódź", "L\xA2" "dz", 2, 0},               // ó is exact; Ł and ź are not
      {"Erdős", "Erd\x94s", 1, 0},                // the code page's ö, not plain o
      {"1990–1995", "1990-1995", 1, 0},           // en dash
      {"“quoted”", "\"quoted\"", 2, 0},
      {"12 €", "12 EUR", 1, 0},
      {"Dvořák", "Dvor\xA0k", 1, 0},
      {"Øresund", "Oresund", 1, 0},
      {"Москва", "Moskva", 6, 0},
      {"β-lactam", "\xE1-lactam", 1, 0},          // PC users wrote beta as the sharp s
      {"e\xCC\x81t\xC3\xA9", "\x82t\x82", 0, 0},  // a decomposed accent is composed first
      {"a😀b", "ab", 0, 1},
      {"tab\there\r\n", "tab\there\r\n", 0, 0},   // control characters stay themselves
  };
  for (const Case& c : cases) {
    Cp437Text got = Utf8ToCp437(c.utf8);
    EXPECT_EQ(got.text, c.cp437) << c.utf8;
    EXPECT_EQ(got.transliterated, c.transliterated) << c.utf8;
    EXPECT_EQ(got.dropped, c.dropped) << c.utf8;
  }
  // Malformed input: a stray continuation byte, an overlong slash, a character cut off.
  EXPECT_EQ(Utf8ToCp437("a\x80z").text, "az");
  EXPECT_EQ(Utf8ToCp437("a\x80z").dropped, 1);
  EXPECT_EQ(Utf8ToCp437("\xC0\xAF").text, "");
  EXPECT_EQ(Utf8ToCp437("ab\xE2\x94").text, "ab");
  EXPECT_GT(Utf8ToCp437("ab\xE2\x94").dropped, 0);
}

TEST(Charset, TypedCharacterIsNeverAControlKey) {
  struct Case {
    char32_t ch;
    const char* cp437;
    int transliterated;
    int dropped;
  } cases[] = {
      {U'ü', "\x81", 0, 0}, {U'Ł', "L", 1, 0},     {U'–', "-", 1, 0},  {U'€', "EUR", 1, 0},
      {U'←', "", 0, 1},     {U'♪', "", 0, 1},      {U'◘', "", 0, 1},   {U'☺', "", 0, 1},
      {U'⌂', "", 0, 1},     {U'\u0085', "", 0, 1}, {U'😀', "", 0, 1},
  };
  for (const Case& c : cases) {
    Cp437Text got = TypedCharToCp437(c.ch);
    EXPECT_EQ(got.text, c.cp437) << static_cast<uint32_t>(c.ch);
    EXPECT_EQ(got.transliterated, c.transliterated) << static_cast<uint32_t>(c.ch);
    EXPECT_EQ(got.dropped, c.dropped) << static_cast<uint32_t>(c.ch);
  }
}

TEST(Charset, LooksLikeUtf8NeedsValidTextWithAWideCharacter) {
  EXPECT_TRUE(LooksLikeUtf8("M\xC3\xBCller"));
  EXPECT_FALSE(LooksLikeUtf8("Muller"));              // plain ASCII says nothing
  EXPECT_FALSE(LooksLikeUtf8("M\x81ller"));           // code page 437 ü
  EXPECT_FALSE(LooksLikeUtf8("M\xC3\xBCller \x81"));  // one bad byte spoils it
  EXPECT_FALSE(LooksLikeUtf8("\xED\xA0\x80"));        // a surrogate
  EXPECT_FALSE(LooksLikeUtf8(""));
}

}  // namespace
}  // namespace refdb
