// The record layout, the record predicates, upper-casing and the splitting
// of descriptor lines: pure functions, no database.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "refdb/keys.h"
#include "refdb/record.h"

namespace refdb {
namespace {

// Clears the record before any field is set, because a plain Record starts with indeterminate
// bytes. The status word is therefore 0, so the result counts as live until a test changes it.
Record RecordWith(std::initializer_list<std::pair<Field, std::string>> fields) {
  Record r;
  ClearRecord(r);
  for (const auto& [f, text] : fields) SetFieldText(r, f, text);
  return r;
}

// Walks the table in order, starting after the 4 status bytes. A field takes one length byte plus
// MaxLength text bytes, so A1 with 70 characters covers bytes 4 to 74 and the next field starts at
// 75. A gap, an overlap or a reordered entry shows up as a wrong offset.
TEST(RecordLayout, FieldsTileTheRecordExactly) {
  int offset = 4;
  for (const FieldInfo& info : Fields) {
    // The reserved bytes lie directly before N1 and belong to no field, so they have to be stepped
    // over here.
    if (info.Id == Field::N1) {
      EXPECT_EQ(offset, ReservedOffset);
      offset += ReservedSize;
    }
    EXPECT_EQ(info.Offset, offset) << info.Name;
    // Compares addresses: InfoOf must return the table's own entry, not a copy or another entry
    // with the same Id.
    EXPECT_EQ(&InfoOf(info.Id), &info);
    offset += info.MaxLength + 1;
  }
  EXPECT_EQ(offset, RecordSize);
  EXPECT_EQ(InfoOf(Field::CL).MaxLength, 40);
  EXPECT_EQ(InfoOf(Field::SU).MaxLength, 30);
  EXPECT_EQ(InfoOf(Field::DE).MaxLength, 60);
}

TEST(RecordLayout, A70CharacterAuthorFillsBytes4To74) {
  Record r = RecordWith({{Field::A1, std::string(70, 'x')}, {Field::A2, "B"}});
  EXPECT_EQ(r[4], 70);
  for (int i = 5; i <= 74; ++i) EXPECT_EQ(r[i], 'x') << i;
  EXPECT_EQ(r[75], 1);
  EXPECT_EQ(r[76], 'B');
  EXPECT_EQ(FieldText(r, Field::A1), std::string(70, 'x'));
}

TEST(RecordLayout, SetFieldTextCutsAndZeroesTheRest) {
  Record r;
  // A nonzero fill makes visible both bytes that should have been zeroed and bytes that should not
  // have been touched.
  r.fill(0xEE);
  SetFieldText(r, Field::SU, std::string(35, 's'));
  EXPECT_EQ(r[471], 30);
  EXPECT_EQ(FieldText(r, Field::SU), std::string(30, 's'));
  SetFieldText(r, Field::SU, "ab");
  EXPECT_EQ(r[471], 2);
  // The length byte is 471 and "ab" takes 472 and 473; the rest, up to 501, still held 's' from
  // the longer text.
  for (int i = 474; i < 502; ++i) EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(r[502], 0xEE);  // DE untouched
}

// A damaged length byte must not let a read run into the next field or past the record: 929 + 1 +
// 70 ends exactly at 1000.
TEST(RecordLayout, LengthByteAboveMaximumIsReadAsMaximum) {
  Record r;
  r.fill('q');
  r[471] = 255;  // SU claims 255 characters
  EXPECT_EQ(FieldView(r, Field::SU).size(), 30u);
  r[929] = 200;  // N6 is the last field: reading must stop at byte 999
  EXPECT_EQ(FieldView(r, Field::N6).size(), 70u);
}

TEST(RecordLayout, StatusWordIsLittleEndian) {
  Record r;
  ClearRecord(r);
  SetStatusWord(r, -1);
  EXPECT_EQ(r[0], 0xFF);
  EXPECT_EQ(r[3], 0xFF);
  EXPECT_EQ(StatusWord(r), -1);
  SetStatusWord(r, 0x01020304);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[3], 1);
}

// Text in N2, SU, CL or DE alone leaves a live record blank, while N1, T3, PB or A2 makes it
// non-blank. A deleted record is never blank here, whatever its link value.
TEST(RecordPredicates, LiveAndBlankTable) {
  struct Case {
    const char* name;
    std::int32_t status;
    Field field;
    const char* text;
    bool live, blank;
  };
  const Case cases[] = {
      {"empty live", 0, Field::A1, "", true, true},
      {"only N2", 0, Field::N2, "note", true, true},
      {"only N1", 0, Field::N1, "note", true, false},
      {"only SU", 0, Field::SU, "subject", true, true},
      {"only CL", 0, Field::CL, "QA76", true, true},
      {"only DE", 0, Field::DE, "art", true, true},
      {"only T3", 0, Field::T3, "x", true, false},
      {"only PB", 0, Field::PB, "x", true, false},
      {"only A2", 0, Field::A2, "x", true, false},
      {"deleted, end of chain", -1, Field::A1, "Smith", false, false},
      {"deleted, link 7", 7, Field::T1, "Title", false, false},
  };
  for (const Case& c : cases) {
    Record r = RecordWith({{c.field, c.text}});
    // Has to follow RecordWith, which clears the status word.
    SetStatusWord(r, c.status);
    EXPECT_EQ(RecordIsLive(r), c.live) << c.name;
    EXPECT_EQ(RecordIsBlank(r), c.blank) << c.name;
  }
  Record r = RecordWith({});
  r[2] = 1;  // any nonzero status byte makes the record deleted
  EXPECT_FALSE(RecordIsLive(r));
}

TEST(UpperCasing, FixedCodePage437Table) {
  const std::map<unsigned, unsigned> expected = {
      {0x81, 0x9A}, {0x82, 'E'}, {0x83, 'A'},  {0x84, 0x8E}, {0x85, 'A'},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 'E'}, {0x89, 'E'},  {0x8A, 'E'},
      {0x8B, 'I'},  {0x8C, 'I'},  {0x8D, 'I'}, {0x91, 0x92}, {0x93, 'O'},
      {0x94, 0x99}, {0x95, 'O'},  {0x96, 'U'}, {0x97, 'U'},  {0x98, 'Y'},
      {0xA0, 'A'},  {0xA1, 'I'},  {0xA2, 'O'}, {0xA3, 'U'},  {0xA4, 0xA5},
  };
  // Runs through every byte value, so one that is neither a-z nor in the map must come back
  // unchanged.
  for (unsigned c = 0; c < 256; ++c) {
    unsigned want = c;
    if (c >= 'a' && c <= 'z') want = c - 32;
    if (auto it = expected.find(c); it != expected.end()) want = it->second;
    EXPECT_EQ(UpperByte(static_cast<unsigned char>(c)), want) << "byte " << c;
  }
  // É (0x90), Ä, Ö, Ü stay as they are.
  EXPECT_EQ(UpperText("\x90\x8E\x99\x9A"), "\x90\x8E\x99\x9A");
  EXPECT_EQ(UpperText("m\x81ller, j. 1991;"), "M\x9ALLER, J. 1991;");
}

// A run of blanks shrinks to one but is not trimmed, even at the ends.
TEST(UpperCasing, CollapseBlanks) {
  EXPECT_EQ(CollapseBlanks("two    words"), "two words");
  EXPECT_EQ(CollapseBlanks("  lead and trail  "), " lead and trail ");
  EXPECT_EQ(CollapseBlanks("no doubles"), "no doubles");
  EXPECT_EQ(CollapseBlanks(""), "");
}

// Blanks, commas and semicolons separate terms, and empty pieces use no slot. Repeated terms are
// kept, a term is cut to 20 characters, and a ninth word is dropped.
TEST(Descriptors, SplitTable) {
  struct Case {
    std::string text;
    std::vector<std::string> terms;
  };
  const std::string word25 = "abcdefghijklmnopqrstuvwxy";
  // The cut at 60 leaves 54 + 1 + 5 characters, hence "BCDEF"; the long first word is then cut to
  // 20 as a term.
  const std::string sixty = std::string(54, 'a') + " bcdefgh";  // 63 characters: last word cut
  const Case cases[] = {
      {"Art, art;ARTS  history", {"ART", "ART", "ARTS", "HISTORY"}},
      {"", {}},
      {" ,; ,", {}},
      {",,lead;;trail;", {"LEAD", "TRAIL"}},
      {"a bb c", {"A", "BB", "C"}},
      {"one two three four five six seven eight nine",
       {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"}},
      {word25, {"ABCDEFGHIJKLMNOPQRST"}},
      {sixty, {std::string(20, 'A'), "BCDEF"}},
      {"caf\x82 \x81" "ber", {"CAFE", "\x9A" "BER"}},
  };
  for (const Case& c : cases) {
    TermSlotArray slots = SplitDescriptorText(c.text);
    for (int k = 0; k < TermSlotCount; ++k) {
      // Slots beyond the expected terms must be empty.
      std::string want = k < static_cast<int>(c.terms.size()) ? c.terms[k] : "";
      EXPECT_EQ(slots[k], want) << "text '" << c.text << "' slot " << k + 1;
    }
  }
}

// Keys are upper-cased and cut to their key's length: 20 for the author, 25 for the title. The
// descriptor text stays one string, with its comma and repeated word.
TEST(KeyTexts, DerivedFromTheirFields) {
  Record r = RecordWith({{Field::A1, "van der Berg, Annelies Maria"},
                         {Field::T1, "The history of the book in Europe"},
                         {Field::SU, std::string(30, 'h')},
                         {Field::DE, "Art, art"}});
  EXPECT_EQ(AuthorKey(r), "VAN DER BERG, ANNELI");
  EXPECT_EQ(TitleKey(r), "THE HISTORY OF THE BOOK I");
  EXPECT_EQ(SubjectKey(r), std::string(30, 'H'));
  EXPECT_EQ(DescriptorKeyText(r), "ART, ART");
  const recstore::KeyTable& table = DatabaseKeyTable();
  // Stops the test here on a wrong size, before the loop could index past the table.
  ASSERT_EQ(table.size(), 5u);
  const int lengths[] = {20, 25, 30, 20, 15};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(table[k].KeyLen, lengths[k]);
    EXPECT_TRUE(table[k].AllowDuplicates);
  }
}

}  // namespace
}  // namespace refdb
