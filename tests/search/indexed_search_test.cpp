// The indexed searches: matches in key order with F and B and the first/last markers, the
// E, D, S and P keys, the no-match screen with the neighbouring entries, and empty queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/match_view.h"
#include "search/search_menu.h"
#include "tests/search/search_fixture.h"

namespace search {
namespace {

using namespace ui;
using refdb::Field;

// Cells returns the raw screen bytes, where C4 is the horizontal line of code page 437. TrimmedRow
// and Rows give the same character as UTF-8, so the two kinds of expected text cannot be
// exchanged.
const std::string kFrame24(24, '\xC4');
// Both markers are filled up with frame characters to the 24 cells that BottomLeft reads: 21
// characters of text and 3 of frame here, 20 and 4 in the last marker.
const std::string kFirstMarker = " First Match in File \xC4\xC4\xC4";
const std::string kLastMarker = " Last Match in File \xC4\xC4\xC4\xC4";

// The tests queue keys and checks first and then call SearchMenu(), which runs them. StoreFive
// serves those that step through matches; the tests of the no-match screen add or replace records
// to control which entries lie around the query.
class IndexedSearchTest : public searchtest::SearchTest {
 protected:
  // Five records. Key 1 holds, in order: BROWN, ANN (2), JONES, MARY (4), SMITH, ADAM (5),
  // SMITH, JOHN (1), SMITHSON, ROBERT (3).
  void StoreFive() {
    // The records are stored out of key order on purpose. For SMI, record order would give 1, 3, 5
    // while key 1 gives 5, 1, 3, so the tests can tell an indexed search from a scan. Two subjects
    // occur twice to give duplicate keys.
    Store({{Field::A1, "Smith, John"}, {Field::T1, "Bridges of the world"},
           {Field::SU, "Engineering"}, {Field::DE, "bridges steel"}});
    Store({{Field::A1, "Brown, Ann"}, {Field::T1, "Art of the Renaissance"},
           {Field::SU, "Art"}, {Field::DE, "art painting"}});
    Store({{Field::A1, "Smithson, Robert"}, {Field::T1, "Spiral jetty"},
           {Field::SU, "Art"}, {Field::DE, "land art"}});
    Store({{Field::A1, "Jones, Mary"}, {Field::T1, "Tunnels"},
           {Field::SU, "Engineering"}, {Field::DE, "tunnels steel"}});
    Store({{Field::A1, "Smith, Adam"}, {Field::T1, "Wealth of nations"}, {Field::PB, "Strahan"},
           {Field::SU, "Economics"}, {Field::DE, "economics trade"}});
  }
  // The bottom-left title place of the record window: 24 cells of screen row 23 from column 4.
  static std::string BottomLeft() { return Cells(23, 4, 24); }
  // The search ended and the menu is up again, freshly drawn.
  void ExpectMenuAgain() {
    // The count is three while a record window is up as well, so it cannot tell the menu from a
    // match by itself. The menu's title row and its highlight settle that.
    EXPECT_EQ(app::WindowCount, 3);
    EXPECT_EQ(TrimmedRow(4), "  │    ┌───── Select Search Type ──────┐                                    │");
    EXPECT_EQ(AttrAt(14, 20), 0x70);  // the highlight on item 10
  }
};

TEST_F(IndexedSearchTest, StepsThroughTheMatchesInKeyOrderWithMarkersAtBothEnds) {
  StoreFive();
  // The query is a prefix. SMITH, ADAM, SMITH, JOHN and SMITHSON, ROBERT begin with SMI, and
  // JONES, MARY files just before them, so the search opens on record 5 and B cannot go below it.
  Search("a", "smi");
  At([&] {
    EXPECT_EQ(Rows(1, 25),
              "\n"
              " ┌─ Query: SMI ───────────────────────────────────────────────────────────────┐\n"
              " │                                                                            │\n"
              " │ Auth:Smith, Adam                                                           │\n"
              " │     :                                                                      │\n"
              " │                                                                            │\n"
              " │ Titl:Wealth of nations                                                     │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │                                                                            │\n"
              " │ Publ:Strahan                                                               │\n"
              " │Class:                                                                      │\n"
              " │ Subj:Economics                                                             │\n"
              " │ Desc:economics trade                                                       │\n"
              " │                                                                            │\n"
              " │ Note:                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │                                                                            │\n"
              " └────────────────────────────────────────────────────────────────────────────┘\n"
              "\n"
              " [F]orward  [B]ackward  [E]dit  [D]elete   [S]end to Disk   [P]rint    [Q]uit\n");
    // The query title light grey on blue, the record window white on blue, the bar in the
    // status colours across all 80 columns.
    const std::map<std::uint8_t, char> legend = {{0x1F, 'w'}, {0x17, 'l'}, {0x30, 's'}};
    // Two cells of frame come first, then the 12 characters of " Query: SMI " with their blanks,
    // then frame again. The title colours its own cells only.
    EXPECT_EQ(AttrRun(2, 2, 16, legend), "wwllllllllllllww");
    // One cell of frame, 6 of blank and label, then 10 of the author's name. The frame has the
    // text colour here, while the Boolean match view draws it in the label colour.
    EXPECT_EQ(AttrRun(4, 2, 17, legend), "wllllllwwwwwwwwww");
    EXPECT_EQ(AttrRun(25, 1, 80, legend), std::string(80, 's'));
    EXPECT_EQ(app::CurrentRecordNumber, 5);
    EXPECT_EQ(app::WindowCount, 3);  // logo, main menu, record window
  });
  Type("f");
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 1);
    EXPECT_EQ(TrimmedRow(4), " │ Auth:Smith, John                                                           │");
    // Record 1 is the middle match, so neither marker may appear and the plain frame must be there
    // in its own colour.
    EXPECT_EQ(BottomLeft(), kFrame24);
    EXPECT_EQ(AttrAt(23, 4), 0x1F);
  });
  Type("F");
  At([&] { EXPECT_EQ(app::CurrentRecordNumber, 3); });
  Type("f");  // past the last match: the same record, marked
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 3);
    EXPECT_EQ(TrimmedRow(4), " │ Auth:Smithson, Robert                                                      │");
    EXPECT_EQ(BottomLeft(), kLastMarker);
    // AttrRun gives "?" for an attribute missing from the legend. The marker's text has 20
    // characters, so cell 21 must already be frame in another colour.
    EXPECT_EQ(AttrRun(23, 4, 21, {{0x17, 'l'}}), std::string(20, 'l') + "?");
  });
  Type("b");  // the marker is covered again
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 1);
    EXPECT_EQ(BottomLeft(), kFrame24);
    // Checking the characters is not enough: a frame redrawn in the marker's light grey would have
    // the right text and the wrong colour.
    EXPECT_EQ(AttrRun(23, 4, 24, {{0x1F, 'w'}}), std::string(24, 'w'));
  });
  // Stepping back onto the first match marks it at once. When the search opened on the same record
  // there was no marker.
  Type("B");
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 5);
    EXPECT_EQ(BottomLeft(), kFirstMarker);
    EXPECT_EQ(AttrRun(23, 4, 22, {{0x17, 'l'}}), std::string(21, 'l') + "?");
  });
  Type("b");  // before the first match: the same record, still marked
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 5);
    EXPECT_EQ(BottomLeft(), kFirstMarker);
  });
  Type("q");
  At([&] {
    ExpectMenuAgain();
    // Column 43 is where the right part of the status line begins. Its return shows that the match
    // bar on row 25 has been replaced.
    EXPECT_EQ(TrimmedRow(25).substr(42), "No SaveFile           Records: 5");
  });
  Type("q");
  SearchMenu();
  EXPECT_EQ(app::WindowCount, 2);
}

TEST_F(IndexedSearchTest, AnyOtherKeyShowsTheFirstMatchAgainWithItsMarker) {
  StoreFive();
  Search("a", "Brown");
  At([&] { EXPECT_EQ(BottomLeft(), kFrame24); });
  // An unlisted key does not end the search or move it; the record is drawn again. The first match
  // is plain only when the search opens, so this second showing carries the marker.
  Type("x");
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 2);
    EXPECT_EQ(BottomLeft(), kFirstMarker);
  });
  // A cursor key takes the same path as an unlisted letter.
  Keys({KeyDown});
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 2);
    EXPECT_EQ(TrimmedRow(4), " │ Auth:Brown, Ann                                                            │");
  });
  Type("qq");
  SearchMenu();
}

// Each indexed key: the records its matches come in, stepped through with F. A step past the
// last match keeps the last record and marks it as the last match, a single match too.
struct StepCase {
  // The name becomes the last part of the test's name, so it must be unique in the list and hold
  // only letters, digits and underscores.
  const char* name;
  const char* menuKey;
  const char* query;
  // Record numbers in the order F reaches them. The list must not be empty, because the test calls
  // back() on it.
  std::vector<std::int32_t> records;
};

class IndexedStepTest : public IndexedSearchTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(IndexedStepTest, FindsTheEntriesThatBeginWithTheQueryInKeyOrder) {
  const StepCase& c = GetParam();
  StoreFive();
  Search(c.menuKey, c.query);
  for (std::int32_t r : c.records) {
    // The record number is captured by value because the step runs later, inside SearchMenu(),
    // when the loop variable is gone. The reference to the parameter stays good until then.
    At([&, r] { EXPECT_EQ(app::CurrentRecordNumber, r); });
    // F is also typed after the last listed record. That extra step finds no further match and
    // brings up the last marker checked below.
    Type("f");
  }
  At([&] {
    // With a single match, as for "art" in the titles, the one record is both first and last. The
    // step past it must show the last marker, not the first.
    EXPECT_EQ(app::CurrentRecordNumber, c.records.back());
    EXPECT_EQ(BottomLeft(), kLastMarker);
  });
  Type("qq");
  SearchMenu();
}

// Equal keys come in record number order: ENGINEERING gives 1 and then 4. Different keys come in
// text order whatever the record numbers: for the descriptor prefix T, TRADE of record 5 comes
// before TUNNELS of record 4.
INSTANTIATE_TEST_SUITE_P(
    Keys, IndexedStepTest,
    ::testing::Values(StepCase{"AuthorPrefix", "a", "S", {5, 1, 3}},
                      StepCase{"AuthorWholeKey", "a", "smith, john", {1}},
                      StepCase{"TitleOneMatch", "t", "art", {2}},
                      StepCase{"TitleSeveralWords", "t", "Spiral j", {3}},
                      StepCase{"SubjectDuplicatesByRecordNumber", "s", "eng", {1, 4}},
                      StepCase{"SubjectEqualTexts", "s", "ART", {2, 3}},
                      StepCase{"DescriptorTerm", "d", "steel", {1, 4}},
                      StepCase{"DescriptorPrefixOfTerms", "d", "t", {5, 4}}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Two entries of one record match: the second is the first match's record and carries its
// marker, but F past it marks the last match there.
TEST_F(IndexedSearchTest, FPastTheLastEntryOfTheFirstMatchsRecordMarksTheLastMatch) {
  // Each descriptor term has its own index entry, so STEEL and STONE both lead to record 1 and a
  // search for ST finds two matches in one record.
  Store({{Field::A1, "Mason, Kim"}, {Field::DE, "steel stone"}});
  Search("d", "st");
  Type("f");
  // The first marker goes by the record number, not by the place in the index. The second entry
  // belongs to the same record as the first and is marked in the same way.
  At([&] { EXPECT_EQ(BottomLeft(), kFirstMarker); });  // STONE, the same record
  Type("f");
  At([&] { EXPECT_EQ(BottomLeft(), kLastMarker); });
  Type("x");  // shown again where it stands: still the last match
  At([&] { EXPECT_EQ(BottomLeft(), kLastMarker); });
  // The first b goes from STONE back to STEEL, and the second tries to go before it. Both end on
  // the first match, so the last marker must have been replaced.
  Type("bb");
  At([&] { EXPECT_EQ(BottomLeft(), kFirstMarker); });
  Type("qq");
  SearchMenu();
}

TEST_F(IndexedSearchTest, SendAndPrintKeepTheRecordOnScreen) {
  StoreFive();
  UsePrinterFile();
  Search("t", "bridges");
  Type("s");
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 1);
    EXPECT_EQ(TrimmedRow(7), " │ Titl:Bridges of the world                                                  │");
    // The record is drawn again after the file is written. It is the first match shown a second
    // time, so it now has the marker.
    EXPECT_EQ(BottomLeft(), kFirstMarker);
    // The author starts at the margin and the other fields are indented by five blanks, with an
    // empty line before the subject. In print the subject and descriptors have labels in place of
    // the indent.
    EXPECT_EQ(File("QUERY.TXT"),
              "\r\nSmith, John\r\n     Bridges of the world\r\n\r\n     Engineering\r\n"
              "     bridges steel\r\n\r\n");
  });
  Type("p");
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 1);
    EXPECT_EQ(TrimmedRow(7), " │ Titl:Bridges of the world                                                  │");
    EXPECT_EQ(File("PRINTED.TXT"),
              "\r\nSmith, John\r\n     Bridges of the world\r\n\r\n Subj: Engineering\r\n"
              " Desc: bridges steel\r\n\r\n");
  });
  Type("q");
  // The first S of a run also names the save file in the status line, which reads "No SaveFile"
  // until then.
  At([&] { EXPECT_EQ(TrimmedRow(25).substr(42), "SaveFile: QUERY.TXT   Records: 5"); });
  Type("q");
  SearchMenu();
}

TEST_F(IndexedSearchTest, EditFromAMatchEndsTheSearchWithTheKeyChanged) {
  StoreFive();
  Search("a", "jones");
  Type("e");
  // The editor opens on the first character of the author and overwrites, so one key turns "Jones,
  // Mary" into "Xones, Mary" and with it changes the record's place in key 1.
  Type("X");  // overwrites the J of the author line
  Keys({KeyEsc});
  Type("y");
  // An edit ends an indexed search, whereas the Boolean search tests the edited record again and
  // goes on.
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
  EXPECT_EQ(StoredField(4, Field::A1), "Xones, Mary");
  // Both halves matter: the new key must be in the index and the old one gone. An entry left under
  // JONES, MARY would still bring up record 4 for a name it no longer has.
  const testsupport::Entries authors = Key(refdb::AuthorKeyNumber);
  EXPECT_NE(std::find(authors.begin(), authors.end(), testsupport::Entry{"XONES, MARY", 4}),
            authors.end());
  EXPECT_EQ(std::find(authors.begin(), authors.end(), testsupport::Entry{"JONES, MARY", 4}),
            authors.end());
}

TEST_F(IndexedSearchTest, DeleteFromAMatchEndsTheSearchWithTheRecordGone) {
  StoreFive();
  Search("s", "econ");
  Type("d");
  // The text is looked for in rows 19 to 23 together, so the check does not depend on which row of
  // the box holds it.
  At([&] { EXPECT_NE(Rows(19, 23).find("Are you sure you want to delete this record (y/n)?"), std::string::npos); });
  Type("y");
  At([&] {
    ExpectMenuAgain();
    // The count in the status line is of live records: five were stored and one deleted.
    EXPECT_EQ(TrimmedRow(25).substr(42), "No SaveFile           Records: 4");
  });
  Type("q");
  SearchMenu();
  // The slot stays in the data file and can still be read; it is only no longer live.
  EXPECT_FALSE(refdb::RecordIsLive(Stored(5)));
  // Record 5 had an entry in each of the four indexes, and two in the descriptor index. One left
  // behind would lead a later search to a deleted slot.
  for (int key = 1; key <= 4; ++key)
    for (const testsupport::Entry& entry : Key(key)) EXPECT_NE(entry.second, 5) << entry.first;
}

TEST_F(IndexedSearchTest, AReadOnlyRunRefusesEditAndDeleteAndStaysOnTheRecord) {
  StoreFive();
  // The flag is set after StoreFive and before SearchMenu(), so it is in force when the queued E
  // is read.
  app::ReadOnlyMode = true;
  Search("a", "brown");
  Type("e");
  At([&] { EXPECT_NE(Rows(19, 23).find("Use of this function is not authorized."), std::string::npos); });
  // The refusal waits for a key. Once it is closed the search ends, just as after an edit that was
  // carried out.
  Type(" ");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
  EXPECT_EQ(StoredField(2, Field::A1), "Brown, Ann");
}

TEST_F(IndexedSearchTest, NoMatchListsTheDistinctEntriesBeforeAndAfterTheQuery) {
  // In key order the file reads ABBOTT, ADAMS, BAKER twice, CARTER, DAVIS, EVANS, then GARNER,
  // HANCOCK, IBRAHIM, with F between EVANS and GARNER. Five distinct texts back from F end at
  // ADAMS; if BAKER counted twice they would end at BAKER and ADAMS would be missing.
  Store({{Field::A1, "Baker, Tom"}});
  // The author line is longer than the list has room for. It is shown only as far as THE, the 49th
  // character.
  Store({{Field::A1, "Carter, James Earl, thirty-ninth president of the United States"}});
  Store({{Field::A1, "Baker, Tom"}});  // the same key text: listed once
  Store({{Field::A1, "Davis, Miles"}});
  Store({{Field::A1, "Evans, Bill"}});
  Store({{Field::A1, "Garner, Erroll"}});
  Store({{Field::A1, "Hancock, Herbie"}});
  Store({{Field::A1, "Ibrahim, Abdullah"}});
  Store({{Field::A1, "Adams, John"}});
  Store({{Field::A1, "Abbott, Bud"}});  // the sixth entry before the query: not listed
  Search("a", "f");
  At([&] {
    // The query always has row 15 here. The entries before it fill rows 10 to 14 with the nearest
    // at the bottom, and those after it run down from row 16.
    EXPECT_EQ(Rows(1, 25),
              "\n"
              " ┌────────────────────────────────────────────────────────────────────────────┐\n"
              " │                                                                            │\n"
              " │    Search type: AUTHOR Search                                              │\n"
              " │   Your request: F                                                          │\n"
              " │                                                                            │\n"
              " │ No matching entry was found for your request.  Below, KARD displays        │\n"
              " │ entries that would file both before and after the text you searched:       │\n"
              " │                                                                            │\n"
              " │              ADAMS, JOHN                                                   │\n"
              " │              BAKER, TOM                                                    │\n"
              " │              CARTER, JAMES EARL, THIRTY-NINTH PRESIDENT OF THE             │\n"
              " │              DAVIS, MILES                                                  │\n"
              " │              EVANS, BILL                                                   │\n"
              " │  No match for ──» F                                                        │\n"
              " │              GARNER, ERROLL                                                │\n"
              " │              HANCOCK, HERBIE                                               │\n"
              " │              IBRAHIM, ABDULLAH                                             │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " └────────────────────────────────────────────────────────────────────────────┘\n"
              "\n"
              " Press any key to continue ...\n");
    const std::map<std::uint8_t, char> legend = {{0x1F, 'w'}, {0x1B, 'c'}, {0x30, 's'}};
    // After two blanks come the 16 characters of the "No match for" label with its arrow, one
    // blank, the single character of the query in the same colour, and a blank again.
    EXPECT_EQ(AttrRun(15, 3, 21, legend), "ww" + std::string(16, 'c') + "wcw");
    // The prompt is 79 characters: column 80 keeps the status line's colour.
    EXPECT_EQ(AttrRun(25, 1, 80, legend), std::string(80, 's'));
    // The whole row is compared, not the trimmed one, so that text of the status line left to the
    // right of the prompt would be noticed.
    EXPECT_EQ(Row(25), " Press any key to continue ..." + std::string(50, ' '));
  });
  Type("x");
  At([&] {
    ExpectMenuAgain();
    EXPECT_EQ(TrimmedRow(25).substr(42), "No SaveFile           Records: 10");
  });
  Type("q");
  SearchMenu();
}

TEST_F(IndexedSearchTest, NoMatchOfATitleListsTheWholeTitleLineUpperCased) {
  Store({{Field::T1, "A very long title that goes on well past its key, and on"}});
  Store({{Field::T1, "Zoology"}});
  // B files between the two titles, so each side has one entry: row 14 just above the query and
  // row 16 just below it. Row 17 must then be blank.
  Search("t", "b");
  At([&] {
    // 50 characters of the 56 of T1.
    EXPECT_EQ(TrimmedRow(14), " │              A VERY LONG TITLE THAT GOES ON WELL PAST ITS KEY,             │");
    EXPECT_EQ(TrimmedRow(16), " │              ZOOLOGY                                                       │");
    EXPECT_EQ(TrimmedRow(17), " │                                                                            │");
  });
  Type("xq");
  SearchMenu();
}

TEST_F(IndexedSearchTest, AQueryBeyondTheLastEntryListsOnlyTheLastFiveBeforeIt) {
  // With the subjects of StoreFive there are eight entries but only five different texts, since
  // ART, ENGINEERING and CHEMISTRY occur twice. The five lines are filled only if duplicates are
  // passed over.
  StoreFive();
  Store({{Field::A1, "Darwin"}, {Field::SU, "Biology"}});
  Store({{Field::A1, "Curie"}, {Field::SU, "Chemistry"}});
  Store({{Field::A1, "Curie"}, {Field::SU, "Chemistry"}});
  Search("s", "zoo");
  At([&] {
    // Nothing files after ZOO, so the rows below the query stay blank, and the walk back starts
    // from the last entry of the index, ENGINEERING.
    EXPECT_EQ(Rows(4, 22),
              " │    Search type: Subject Search                                             │\n"
              " │   Your request: ZOO                                                        │\n"
              " │                                                                            │\n"
              " │ No matching entry was found for your request.  Below, KARD displays        │\n"
              " │ entries that would file both before and after the text you searched:       │\n"
              " │                                                                            │\n"
              " │              ART                                                           │\n"
              " │              BIOLOGY                                                       │\n"
              " │              CHEMISTRY                                                     │\n"
              " │              ECONOMICS                                                     │\n"
              " │              ENGINEERING                                                   │\n"
              " │  No match for ──» ZOO                                                      │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n");
  });
  Type("xq");
  SearchMenu();
}

TEST_F(IndexedSearchTest, FewerEntriesBeforeTheQueryLeaveBlankLinesAtTheTop) {
  StoreFive();
  Search("d", "az");  // key 4 holds ART twice, then BRIDGES ...
  At([&] {
    // The single earlier text stands next to the query on row 14, and the four unused lines are
    // above it. The second ART does not take a line of its own.
    EXPECT_EQ(Rows(10, 16),
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │              ART                                                           │\n"
              " │  No match for ──» AZ                                                       │\n"
              " │              BRIDGES                                                       │\n");
  });
  Type("xq");
  SearchMenu();
}

TEST_F(IndexedSearchTest, AnEmptyQueryEndsTheSearchWithoutARecordWindow) {
  StoreFive();
  // Blanks alone count as an empty query.
  Search("a", "   ");
  At([&] {
    ExpectMenuAgain();
    // The count proves that nothing waited for a key in between: a match view or a no-match screen
    // would have had to read one more.
    EXPECT_EQ(console_->KeysRead(), 5);  // the menu key, three blanks, Enter
  });
  Type("q");
  SearchMenu();
}

TEST_F(IndexedSearchTest, AnEmptyDatabaseShowsTheNoMatchScreenWithNoEntries) {
  Search("a", "smith");
  At([&] {
    EXPECT_EQ(TrimmedRow(4), " │    Search type: AUTHOR Search                                              │");
    // With an empty index there is nothing to list on either side. The 76 cells are the inside of
    // the window between its borders, and row 15 is left out because it holds the query.
    for (int row = 10; row <= 22; ++row)
      if (row != 15) {
        EXPECT_EQ(Cells(row, 3, 76), std::string(76, ' ')) << row;
      }
    EXPECT_EQ(TrimmedRow(15), " │  No match for ──» SMITH                                                    │");
  });
  Type("xq");
  SearchMenu();
}

TEST_F(IndexedSearchTest, AnEntryWhoseRecordCannotBeReadShowsNothingToEditOrDelete) {
  StoreFive();
  // A damaged index: an entry for a slot the data file does not have.
  recstore::KeyInsert(refdb::Database, refdb::AuthorKeyNumber, 50, "ZED");
  // If the entry were not in the index, the search would end in the no-match screen and the steps
  // below would fail for the wrong reason, so the test stops here.
  ASSERT_TRUE(recstore::IsamSuccess);
  // Record 1 is live, so a search that showed the buffer without a successful read would display
  // "Smith, John" and offer that data for deletion.
  app::RecordBuffer = Stored(1);  // what an earlier screen left in the buffer
  Search("a", "zed");
  At([&] {
    // The number comes from the index entry even though the record could not be read.
    EXPECT_EQ(app::CurrentRecordNumber, 50);
    // The inside of the window is blank, without the field labels that a record has.
    for (int row = 3; row <= 22; ++row) EXPECT_EQ(Cells(row, 3, 76), std::string(76, ' ')) << row;
    EXPECT_EQ(TrimmedRow(25), Bar(BrowseBar));
  });
  // D finds a blank record and refuses at once, without the y/n question. The space only closes
  // the message.
  Type("d");
  At([&] { EXPECT_NE(Rows(19, 23).find("Record already blank. Cannot be deleted."), std::string::npos); });
  Type(" ");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
  // The record whose data was in the buffer beforehand must be untouched.
  EXPECT_TRUE(refdb::RecordIsLive(Stored(1)));
  // Five authors and the added ZED make six: the refused deletion removed neither the odd entry
  // nor one of the real ones.
  EXPECT_EQ(Key(refdb::AuthorKeyNumber).size(), 6u);
}

}  // namespace
}  // namespace search
