// Error texts, the status convention and key character packing.
#include <gtest/gtest.h>

#include "recstore/isam.h"
#include "test_support.h"

namespace recstore::testing {
namespace {

// Codes without a text sit right beside codes that have one, 10164 below 10165 and 10431 above
// 10430, so a range that is one too wide fails here.
TEST(IsamErrorText, GivesTheTextOfEveryCodeAndNothingForOthers) {
  const struct {
    int Code;
    const char* Text;
  } cases[] = {
      {0, ""},
      {9900, "Invalid path name"},
      {9903, "File not found"},
      {9908, "Invalid file access mode"},
      {9909, ""},
      {10000, "Pagestack is smaller than MaxHeight"},
      {10001, "Serious I/O error occurred in save mode"},
      {10003, "Serious I/O error occurred in save mode"},
      {10005, "Serious I/O error occurred in save mode"},
      {10006, ""},
      {10010, "Index file probably corrupt"},
      {10030, "Insufficient memory for Fileblock descriptor"},
      {10040, "Insufficient memory for Fileblock descriptor"},
      {10055, "Key length too long"},
      {10125, "Key length too long"},
      {10140, "Unexpected DOS error, probably a lock violation"},
      {10164, ""},
      {10165, "Invalid key number"},
      {10168, "Invalid key number"},
      {10179, "Invalid key number"},
      {10180, "Attempt to repair Fileblock failed"},
      {10210, "No key found and no larger keys available"},
      {10255, "Sequential access not allowed"},
      {10265, "Sequential access not allowed"},
      {10358, ""},
      {10359, "A lock prevents the operation"},
      {10374, "A lock prevents the operation"},
      {10379, "Fileblock must be locked"},
      {10389, "A lock prevents the operation"},
      {10393, "Invalid key number"},
      {10397, "Fileblock must be locked"},
      {10412, "Record section length exceeds 64K"},
      {10430, "Data file or header corrupt"},
      {10431, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(IsamErrorText(c.Code), c.Text) << "code " << c.Code;
}

// Each code is the ASCII value less 32, with lower case taken as upper. A is 33 and B is 34, so AB
// gives 100001 100010, filled up with zero bits to 86 20.
TEST(PackPrintable6, PacksSixBitCodesMostSignificantFirst) {
  const struct {
    std::string Text;
    // Length of the result in bytes, not characters: short texts are filled with zeros, long ones
    // cut, even inside a character.
    int N;
    std::string Bytes;
  } cases[] = {
      {"A", 3, std::string("\x84\x00\x00", 3)},
      {"AB", 2, std::string("\x86\x20", 2)},
      {"abc", 3, "\x86\x28\xC0"},
      {"ABCDEFGHIJKLMNOPQRST", 15, "\x86\x28\xE4\x96\x69\xE8\xA6\xAA\xEC\xB6\xEB\xF0\xC7\x2C\xF4"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", 15,
       "\x86\x28\xE4\x96\x69\xE8\xA6\xAA\xEC\xB6\xEB\xF0\xC7\x2C\xF4"},
      {"QA76 smith", 8, "\xC6\x15\xD6\x03\x3B\x69\xD2\x80"},
      {"qa76smith", 4, "\xC6\x15\xD6\xCE"},  // M (45) cut after its first two bits
      {" ", 1, std::string("\x00", 1)},
      {"~", 1, std::string("\x00", 1)},
      {"`{", 2, std::string("\x00\x00", 2)},
      {"anything", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PackPrintable6(c.Text, c.N), c.Bytes) << c.Text;
}

TEST(PackPrintable6, TakesTwentyCharactersIntoFifteenBytesAndKeepsOrder) {
  // 15 bytes are 120 bits, room for exactly 20 codes, so the 21st character has no effect; the
  // next check shows that the 20th still counts.
  EXPECT_EQ(PackPrintable6("ABCDEFGHIJKLMNOPQRSTUVWXY", 15),
            PackPrintable6("ABCDEFGHIJKLMNOPQRST", 15));
  EXPECT_NE(PackPrintable6("ABCDEFGHIJKLMNOPQRSX", 15), PackPrintable6("ABCDEFGHIJKLMNOPQRST", 15));
  // They part at the sixth character, where the space has code 0 and E has 37.
  EXPECT_LT(PackPrintable6("SMITH J", 15), PackPrintable6("SMITHERS", 15));
  const std::string texts[] = {"", " A", "0", "9", "A", "AB", "ABC", "ABD", "Z", "_"};
  // Strictly rising neighbours prove the order of the whole list. AB sorts before ABC because its
  // unused bits are zero.
  for (std::size_t i = 1; i < std::size(texts); ++i) {
    EXPECT_LT(PackPrintable6(texts[i - 1], 15), PackPrintable6(texts[i], 15)) << texts[i];
  }
  // A character outside the set (code 0) packs below "!" (code 1, first byte 04h).
  EXPECT_LT(static_cast<unsigned char>(PackPrintable6("\x8e" "BC", 15)[0]), 0x04);
  // The first byte is four times the first code plus the top two bits of the second, here 0 + 2
  // from B (34). Without the cast, a byte from 80h up would be negative where char is signed, and
  // pass.
  EXPECT_LT(static_cast<unsigned char>(PackPrintable6(" BC", 15)[0]), 0x04);
}

}  // namespace
}  // namespace recstore::testing
