// The whole-file listings byte for byte: full listings in the three key orders, the labelled
// dump, the delimited file and the descriptor term list, from the awkward records of the
// fixture and from an empty database.
#include <gtest/gtest.h>

#include "export/listings.h"
#include "report/listings.h"
#include "tests/export/export_fixture.h"

namespace exports {
namespace {

using namespace exporttest;

// Compares export files, read back as raw bytes, with text put together in the test, so that
// order, blanks and CR LF line ends count too. A test fills the database through the fixture, runs
// ListByKey, WriteDelimited or WriteTermList in the current directory and reads the result by its
// file name. Several tests also check what the call leaves in shared program state: the text
// switches, the window count and the current record number. Those values outlive the call, so a
// test that depends on one sets it before exporting.
class ListingsTest : public ExportTest {};

TEST_F(ListingsTest, FullListingsFollowTheirKeyAndPassOverDeletedRecords) {
  StoreAwkwardRecords();
  struct Case {
    int key;
    const char* file;
    std::string expected;
  };
  const Case cases[] = {
      // Key 5 refilled by author and title; every entry is listed, those below a blank too.
      {refdb::SortKeyNumber, "AUTHLIST.TXT",
       Listing({&kPlain6, &kPlain4, &kPlain7, &kPlain1, &kPlain5, &kPlain3})},
      // The stale title entry of the deleted record 2 ("GONE") is passed over.
      {refdb::TitleKeyNumber, "TITLLIST.TXT",
       Listing({&kPlain4, &kPlain7, &kPlain1, &kPlain5, &kPlain3, &kPlain6})},
      // The empty subject comes first.
      {refdb::SubjectKeyNumber, "SUBJLIST.TXT",
       Listing({&kPlain3, &kPlain1, &kPlain7, &kPlain6, &kPlain4, &kPlain5})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Text already in the file must vanish completely. A listing that appended, or refused to
    // replace the file, would still show this line and fail the comparison.
    testsupport::WriteFile(c.file, "an older file, longer than nothing\r\n");
    ListByKey(c.key, "NONE", c.file);
    EXPECT_EQ(testsupport::ReadFile(c.file), c.expected);
  }
  EXPECT_EQ(app::WindowCount, 0);  // the Sorting window has closed again
}

TEST_F(ListingsTest, FullListingTurnsTheClassSwitchOnAndKeepsTheOthers) {
  Store({{Field::A1, "Adams, Ann"}, {Field::T1, "Databases"}, {Field::CL, "QA76.9"},
         {Field::SU, "Computing"}, {Field::DE, "computers databases"}});
  TextSwitches.Class = TextSwitches.Subject = false;
  ListByKey(refdb::SortKeyNumber, "NONE", "AUTHLIST.TXT");
  EXPECT_EQ(testsupport::ReadFile("AUTHLIST.TXT"),
            Crlf({"", "Adams, Ann", "     Databases", "", "     QA76.9",
                  "     computers databases", ""}));
  EXPECT_TRUE(TextSwitches.Class);
  EXPECT_FALSE(TextSwitches.Subject);
}

// Unlike the "NONE" form, the "LB" form turns on all three switches, so the SU and DE lines appear
// although they were off before. Empty fields get no label: Knuth's block goes from N1 straight to
// N3. The last block has no A2 line, although the delimited test shows "Second, Only" as that
// record's second author; its first author is empty.
TEST_F(ListingsTest, LabelledDumpHasAllSwitchesOnAndNoClosingLine) {
  StoreAwkwardRecords();
  TextSwitches.Class = TextSwitches.Subject = TextSwitches.Descriptor = false;
  ListByKey(refdb::SortKeyNumber, "LB", "KARDLIST.TXT");
  const Lines full = {"**", "A1: " + kLongA1, "A2: " + kLongA2, "T1: " + kLongT1,
                      "T2: " + kLongT2, "T3: " + kLongT3, "PB: " + kLongPB, "CL: " + kLongCL,
                      "SU: " + kLongSU, "DE: " + kLongDE, "N1: " + LongNote(1),
                      "N2: " + LongNote(2), "N3: " + LongNote(3), "N4: " + LongNote(4),
                      "N5: " + LongNote(5), "N6: " + LongNote(6)};
  // One "**" line and 15 fields make 16 lines. The next check, 74 characters, is the four of "A1:
  // " plus 70 of text, so the long record really carries a long author and is written without
  // wrapping.
  ASSERT_EQ(full.size(), 16u);
  EXPECT_EQ(full[1].size(), 74u);
  // The literal "\x9A" "ber" is split because a hex escape takes in all hex digits that follow,
  // and b and e are hex digits. "\x8Erger" needs no split, since r is not one.
  EXPECT_EQ(testsupport::ReadFile("KARDLIST.TXT"),
            Crlf({"**", "A1: \x8Erger, Hans", "T1: \x9A" "ber Alles", "SU: Psychology",
                  "DE: computers",
                  "**", "A1: \"Quoted\" Author", "T1: A \"quoted\" title", "PB: Press \"X\"",
                  "CL: C\"1", "SU: Quote\"s", "DE: quotes", "N1: say \"hi\"",
                  "**", "A1: Adams, Ann", "T1: Databases", "CL: QA76.9", "SU: Computing",
                  "DE: computers databases",
                  "**", "A1: Knuth, Donald E.", "A2: Patashnik, O.",
                  "T1: The art of computer programming", "T2: Volume 1",
                  "PB: Addison-Wesley, 1968", "CL: QA76.6 .K64", "SU: Algorithms",
                  "DE: lists, trees; sorting", "N1: Classic", "N3: M\x81nchen copy"}) +
                Crlf(full) + Crlf({"**", "T1: Untitled \"draft\"", "T3: third line",
                                   "N2: note two"}));
  EXPECT_TRUE(TextSwitches.Class && TextSwitches.Subject && TextSwitches.Descriptor);
}

TEST_F(ListingsTest, DelimitedFileInRecordOrderWithQuotesTurnedIntoApostrophes) {
  StoreAwkwardRecords();
  WriteDelimited("kard.dlm");
  // The nine fields from A1 to DE, to which the loop adds the six notes, giving 15 quoted columns.
  // Empty fields keep their column as "", so a field's position is the same in each record.
  std::string long5 = "\"" + kLongA1 + "\",\"" + kLongA2 + "\",\"" + kLongT1 + "\",\"" + kLongT2 +
                      "\",\"" + kLongT3 + "\",\"" + kLongPB + "\",\"" + kLongCL + "\",\"" +
                      kLongSU + "\",\"" + kLongDE + "\"";
  for (int n = 1; n <= 6; ++n) long5 += ",\"" + LongNote(n) + "\"";
  EXPECT_EQ(testsupport::ReadFile("kard.dlm"),
            Crlf({"\"Knuth, Donald E.\",\"Patashnik, O.\",\"The art of computer programming\","
                  "\"Volume 1\",\"\",\"Addison-Wesley, 1968\",\"QA76.6 .K64\",\"Algorithms\","
                  "\"lists, trees; sorting\",\"Classic\",\"\",\"M\x81nchen copy\",\"\",\"\",\"\"",
                  "\"\",\"Second, Only\",\"Untitled 'draft'\",\"\",\"third line\",\"\",\"\",\"\","
                  "\"\",\"\",\"note two\",\"\",\"\",\"\",\"\"",
                  "\"'Quoted' Author\",\"\",\"A 'quoted' title\",\"\",\"\",\"Press 'X'\",\"C'1\","
                  "\"Quote's\",\"quotes\",\"say 'hi'\",\"\",\"\",\"\",\"\",\"\"",
                  long5,
                  "\"\x8Erger, Hans\",\"\",\"\x9A" "ber Alles\",\"\",\"\",\"\",\"\",\"Psychology\","
                  "\"computers\",\"\",\"\",\"\",\"\",\"\",\"\"",
                  "\"Adams, Ann\",\"\",\"Databases\",\"\",\"\",\"\",\"QA76.9\",\"Computing\","
                  "\"computers databases\",\"\",\"\",\"\",\"\",\"\",\"\""}));
  // The export moves the current record number along and leaves it at the last record written, 7.
  // It does not restore the earlier value.
  EXPECT_EQ(app::CurrentRecordNumber, 7);
}

TEST_F(ListingsTest, AnEmptyDatabaseGivesEmptyFiles) {
  // A value the empty run must not touch: with no record to visit, the number is still 3
  // afterwards.
  app::CurrentRecordNumber = 3;
  WriteDelimited("KARDDLM.TXT");
  EXPECT_EQ(testsupport::ReadFile("KARDDLM.TXT"), "");
  EXPECT_EQ(app::CurrentRecordNumber, 3);
  for (int key : {refdb::SortKeyNumber, refdb::TitleKeyNumber, refdb::SubjectKeyNumber}) {
    ListByKey(key, "NONE", "LIST.TXT");
    EXPECT_EQ(testsupport::ReadFile("LIST.TXT"), "") << "key " << key;
  }
}

// Words of two letters or more count as terms, in upper case, so "a" and "x y" give none. Terms
// are sorted, written two to a line, and cut to 20 characters. An accented letter is upper-cased
// by its own rule: \x82 becomes a plain E, while \x81 becomes \x9A.
TEST_F(ListingsTest, TermListCountsEachTermAndPairsThemOnLines) {
  const std::string heading =
      Crlf({"                   DESCRIPTOR TERMS USED IN KARD5.DAT",
            "   [#] = number of times term appears in file as descriptor (keyword)",
            "   ------------------------------------------------------------------", ""});
  struct Case {
    const char* name;
    std::vector<std::string> descriptors;  // one record each
    Lines body;
    // The number of different terms, whereas entries adds up their occurrences: "art history",
    // "art" and "zoology" give 3 terms and 4 entries.
    long terms;
    long entries;
  };
  // The gap after a left term is 45 blanks less the length of the term, whatever the width of its
  // count. COMPUTERS [3] takes 13 columns and 36 blanks, so the right term starts at column 50. AB
  // [11] takes 7 and 43, so its two-digit count pushes the right term to column 51.
  const std::vector<Case> cases = {
      {"none", {}, {}, 0, 0},
      {"no terms", {"a", "x y"}, {}, 0, 0},
      {"the right term starts at column 50",
       {"computers", "Computers", "computers", "databases"},
       {"COMPUTERS [3]" + std::string(36, ' ') + "DATABASES [1]"}, 2, 4},
      {"an odd last term stands alone",
       {"art history", "art", "zoology"},
       {"ART [2]" + std::string(42, ' ') + "HISTORY [1]", "ZOOLOGY [1]"}, 3, 4},
      {"counts are not padded and a long term leaves no blanks",
       {"ab", "ab", "ab", "ab", "ab", "ab", "ab", "ab", "ab", "ab", "ab; " + std::string(20, 'Q')},
       {"AB [11]" + std::string(43, ' ') + std::string(20, 'Q') + " [1]"}, 2, 12},
      {"accented terms and terms cut to 20",
       {"\x82t\x82 " + std::string(25, 'w'), "m\x81nchen"},
       {"ETE [1]" + std::string(42, ' ') + "M\x9ANCHEN [1]", std::string(20, 'W') + " [1]"},
       3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a database of its own, because descriptors left from the preceding case
    // would add to its counts.
    if (refdb::Database != nullptr) refdb::CloseDatabase();
    ASSERT_TRUE(refdb::CreateDatabase());
    for (const std::string& de : c.descriptors) Store({{Field::T1, "x"}, {Field::DE, de}});
    WriteTermList();
    EXPECT_EQ(testsupport::ReadFile("KEYWORD.TXT"), heading + Crlf(c.body));
    // The export call above gives no counts here, so the report function runs again on a second
    // file just to return them.
    app::TextFileWriter out("other.txt", app::TextFileWriter::Mode::Create);
    report::TermListCounts counts = report::WriteTermList(out);
    EXPECT_EQ(counts.Terms, c.terms);
    EXPECT_EQ(counts.Entries, c.entries);
  }
}

}  // namespace
}  // namespace exports
