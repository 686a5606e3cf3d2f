/*
 * Checks the conversion between code page 437 bytes and UTF-8 in both directions. The bytes 1 to
 * 255 go out and back and must return unchanged, a table then pins chosen glyphs, and the last
 * test feeds text that the code page cannot hold.
 */
#include "ui/cp437.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(Cp437, EveryByteRoundTripsThroughUtf8) {
  // Byte 0 stays out of the loop: it converts to a space, as the next test shows, so it could not
  // come back as itself.
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    bool lossless = false;
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one), &lossless), one) << "byte " << b;
    EXPECT_TRUE(lossless) << "byte " << b;
  }
  // The 255 glyphs are distinct, so the table is a bijection on 1..255.
  for (int a = 1; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b)
      ASSERT_NE(Cp437ToUnicode(a), Cp437ToUnicode(b)) << a << " " << b;
}

TEST(Cp437, GlyphsOfTheDrawingAndLetterRanges) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0x01, "☺"}, {0x10, "►"}, {0x15, "§"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0x81, "ü"},
      {0x82, "é"}, {0x8E, "Ä"}, {0xA4, "ñ"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"},
      {0xB3, "│"}, {0xC4, "─"}, {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"}, {0xD9, "┘"},
      {0xCD, "═"}, {0xBA, "║"}, {0xD6, "╓"}, {0xB7, "╖"}, {0xD5, "╒"}, {0xBE, "╛"},
      {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << int(c.byte);
  // The explicit length keeps the zero byte, where a plain literal would end after the a.
  EXPECT_EQ(Cp437ToUtf8(std::string("a\0b", 3)), "a b");
}

TEST(Cp437, Utf8ToCp437ReportsWhatTheCodePageLacks) {
  bool lossless = true;
  EXPECT_EQ(Utf8ToCp437("Müller, José", &lossless), "M\x81ller, Jos\x82");
  EXPECT_TRUE(lossless);
  // The flag still holds true here, so the call has to clear it itself.
  EXPECT_EQ(Utf8ToCp437("€uro", &lossless), "?uro");
  EXPECT_FALSE(lossless);
  EXPECT_EQ(Utf8ToCp437("β", &lossless), "\xE1");  // the look-alike of the sharp s
  EXPECT_TRUE(lossless);
  // Malformed input: a stray continuation byte, an overlong slash, a cut character.
  for (const char* bad : {"a\x80z", "\xC0\xAF", "ab\xE2\x94"}) {
    EXPECT_NE(Utf8ToCp437(bad, &lossless).find('?'), std::string::npos) << bad;
    EXPECT_FALSE(lossless) << bad;
  }
  EXPECT_EQ(Utf8ToCp437("ab\xE2\x94"), "ab?");
}

}  // namespace
}  // namespace ui
