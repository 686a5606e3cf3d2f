// The scanning field searches: the scan screen with its
// counter, the match view with F and B and the boxes at both ends, S, P, E and D from a match,
// aborting with a key before the first match, and a scan that finds nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "search/field_search.h"
#include "search/match_view.h"
#include "search/search_menu.h"
#include "tests/search/search_fixture.h"

namespace search {
namespace {

using namespace ui;
using refdb::Field;

// ----- the scan -----

class FieldSearchTest : public searchtest::SearchTest {
 protected:
  // Six slots, slot 3 deleted; a publisher search for PRESS matches 1, 4 and 6 (and would
  // match 3 if it were live).
  void StorePresses() {
    Store({{Field::A1, "One"}, {Field::PB, "Oxford University Press"}});
    Store({{Field::A1, "Two"}, {Field::PB, "Macmillan"}});
    Store({{Field::A1, "Three"}, {Field::PB, "Penguin Press"}});
    Store({{Field::A1, "Four"}, {Field::PB, "MIT Press"}});
    Store({{Field::A1, "Five"}, {Field::PB, "Wiley"}});
    Store({{Field::A1, "Six"}, {Field::PB, "Pressbooks"}});
    Remove(3);
  }
  // The match view shows record `r` of the six slots.
  void ExpectMatchView(int r, const char* author) {
    EXPECT_NE(TrimmedRow(2).find(" Rec: " + std::to_string(r) + " of 6 "), std::string::npos)
        << TrimmedRow(2);
    const std::string line = std::string(" │ Auth:") + author;
    EXPECT_EQ(TrimmedRow(4).substr(0, line.size() + 1), line + " ");
    EXPECT_EQ(TrimmedRow(25), Bar(BrowseBar));
    EXPECT_EQ(Cells(23, 4, 23), std::string(23, '\xC4'));  // " Searching " covered
  }
  void ExpectMenuAgain() {
    EXPECT_EQ(app::WindowCount, 3);
    EXPECT_EQ(AttrAt(14, 20), 0x70);  // a fresh menu, its highlight on item 10
  }
};

TEST_F(FieldSearchTest, TheScanScreenCountsTheRecordsExaminedBeforeTheFirstMatch) {
  StorePresses();
  // The second test for a key: record 1 has been examined, record 2 is next.
  search_->AtPoll(2, [&] {
    EXPECT_EQ(Rows(1, 4),
              "\n"
              " ┌────────────────────────────────────────────────────────────────────────────┐\n"
              " │ Query: WILEY                          Type:  PUBLISHER Search              │\n"
              " │ Records examined: 0                                                        │\n");
    EXPECT_EQ(TrimmedRow(23),
              " └─ Searching ────────────────────────────────────────────────────────────────┘");
    EXPECT_EQ(AttrRun(23, 3, 13, {{0x1F, 'w'}, {0x93, 'b'}}), "wbbbbbbbbbbbw");
    EXPECT_EQ(TrimmedRow(25), " Press any key to abort search and return to Main menu...");
    EXPECT_EQ(AttrRun(25, 1, 80, {{0x30, 's'}}), std::string(80, 's'));
  });
  search_->AtPoll(5, [&] { EXPECT_EQ(TrimmedRow(4).substr(0, 24), " │ Records examined: 3"); });
  Search("p", "wiley");
  At([&] {
    ExpectMatchView(5, "Five");
    EXPECT_EQ(search_->Polls(), 5);  // one test for a key per record up to the match
  });
  Type("qq");
  SearchMenu();
  EXPECT_EQ(search_->Polls(), 5);  // none while the match view is up
}

TEST_F(FieldSearchTest, FAndBSteerTheScanWithABoxAtEitherEnd) {
  StorePresses();
  search_->SnapshotAtDelays({1000});
  Search("p", "press");
  At([&] {
    EXPECT_EQ(Rows(2, 25),
              " ┌────────────────────────────────────────────────────────────── Rec: 1 of 6 ─┐\n"
              " │                                                                            │\n"
              " │ Auth:One                                                                   │\n"
              " │     :                                                                      │\n"
              " │                                                                            │\n"
              " │ Titl:                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │                                                                            │\n"
              " │ Publ:Oxford University Press                                               │\n"
              " │Class:                                                                      │\n"
              " │ Subj:                                                                      │\n"
              " │ Desc:                                                                      │\n"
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
    EXPECT_EQ(AttrRun(2, 64, 16, {{0x1F, 'w'}, {0x17, 'l'}}), "w" + std::string(13, 'l') + "ww");
    EXPECT_EQ(AttrRun(23, 3, 24, {{0x1F, 'w'}}), std::string(24, 'w'));
  });
  Type("f");
  At([&] { ExpectMatchView(4, "Four"); });
  Type("f");
  At([&] { ExpectMatchView(6, "Six"); });
  Type("f");  // the last record: the end-of-file box
  At([&] {
    EXPECT_EQ(Rows(2, 7),
              " ┌─────────────────────────────────────────────┌──────────────────────────┐6 ─┐\n"
              " │                                             │ End of File Reached.     │   │\n"
              " │ Auth:Six                                    │ [R] to reverse direction │   │\n"
              " │     :                                       │ [Q] to Quit this search  │   │\n"
              " │                                             └──────────────────────────┘   │\n"
              " │ Titl:                                                                      │\n");
    // White on red, with its shadow.
    EXPECT_EQ(AttrRun(3, 47, 32, {{0x1F, 'w'}, {0x4F, 'r'}, {0x07, 's'}}),
              "w" + std::string(28, 'r') + "ssw");
    EXPECT_EQ(AttrRun(7, 48, 31, {{0x1F, 'w'}, {0x4F, 'r'}, {0x07, 's'}}),
              "ww" + std::string(28, 's') + "w");
  });
  Type("x");  // any key but Q turns the scan backward
  At([&] {
    ExpectMatchView(4, "Four");
    EXPECT_EQ(TrimmedRow(3), " │                                                                            │");
  });
  Type("b");  // past the deleted slot 3
  At([&] { ExpectMatchView(1, "One"); });
  Type("B");  // the first match: the box for a second, then the same record again
  At([&] {
    ExpectMatchView(1, "One");
    ASSERT_EQ(search_->Snapshots().size(), 1u);
    EXPECT_EQ(Snap(search_->Snapshots()[0], 2, 7),
              " ┌─────────────────────────────────────────────┌──────────────────────────┐6 ─┐\n"
              " │                                             │ First Match in File      │   │\n"
              " │ Auth:One                                    │ Press [F] to move        │   │\n"
              " │     :                                       │ forward in the file.     │   │\n"
              " │                                             └──────────────────────────┘   │\n"
              " │ Titl:                                                                      │\n");
  });
  Type("f");
  At([&] { ExpectMatchView(4, "Four"); });
  Type("q");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
  EXPECT_EQ(app::WindowCount, 2);
}

TEST_F(FieldSearchTest, QInTheEndOfFileBoxEndsTheSearch) {
  StorePresses();
  Search("p", "pressbooks");
  At([&] { ExpectMatchView(6, "Six"); });
  Type("f");
  At([&] { EXPECT_NE(TrimmedRow(3).find("End of File Reached."), std::string::npos); });
  Type("q");
  At([&] {
    ExpectMenuAgain();
    EXPECT_EQ(TrimmedRow(25).substr(42), "No SaveFile           Records: 5");
  });
  Type("q");
  SearchMenu();
}

TEST_F(FieldSearchTest, AFullSearchShowsARecordOnceHoweverManyFieldsMatch) {
  Store({{Field::A1, "River, Anna"}, {Field::N6, "river deltas"}});
  Store({{Field::A1, "Lake"}, {Field::DE, "rivers lakes"}});
  Store({{Field::A1, "Hill"}});
  Search("F", "river");
  At([&] { EXPECT_NE(TrimmedRow(2).find(" Rec: 1 of 3 "), std::string::npos); });
  Type("f");
  At([&] { EXPECT_NE(TrimmedRow(2).find(" Rec: 2 of 3 "), std::string::npos); });
  Type("f");
  At([&] { EXPECT_NE(TrimmedRow(3).find("End of File Reached."), std::string::npos); });
  Type("r");
  At([&] { EXPECT_NE(TrimmedRow(2).find(" Rec: 2 of 3 "), std::string::npos); });
  Type("b");
  At([&] { EXPECT_NE(TrimmedRow(2).find(" Rec: 1 of 3 "), std::string::npos); });
  Type("qq");
  SearchMenu();
}

TEST_F(FieldSearchTest, SendAndPrintShowTheSameRecordAgain) {
  StorePresses();
  UsePrinterFile();
  search_->SnapshotAtDelays({500});
  Search("p", "mit");
  At([&] { ExpectMatchView(4, "Four"); });
  Type("s");
  At([&] {
    ExpectMatchView(4, "Four");
    EXPECT_EQ(search_->Snapshots().size(), 1u);  // the "Writing to QUERY.TXT" box
    EXPECT_EQ(File("QUERY.TXT"), "\r\nFour\r\nMIT Press\r\n\r\n\r\n");
  });
  Type("P");
  At([&] {
    ExpectMatchView(4, "Four");
    EXPECT_EQ(File("PRINTED.TXT"), "\r\nFour\r\nMIT Press\r\n\r\n\r\n");
  });
  Type("s");
  At([&] { EXPECT_EQ(File("QUERY.TXT"), "\r\nFour\r\nMIT Press\r\n\r\n\r\n\r\nFour\r\nMIT Press\r\n\r\n\r\n"); });
  Type("f");  // the scan goes on from the same record
  At([&] { EXPECT_NE(TrimmedRow(3).find("End of File Reached."), std::string::npos); });
  Type("qq");
  SearchMenu();
}

TEST_F(FieldSearchTest, EditFromAMatchEndsTheSearch) {
  StorePresses();
  Search("p", "pressbooks");
  Type("e");
  Keys({KeyDown, KeyDown});
  Type("The new title");
  Keys({KeyEsc});
  Type("y");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
  EXPECT_EQ(StoredField(6, Field::T1), "The new title");
  const testsupport::Entries titles = Key(refdb::TitleKeyNumber);
  EXPECT_NE(std::find(titles.begin(), titles.end(), testsupport::Entry{"THE NEW TITLE", 6}),
            titles.end());
}

TEST_F(FieldSearchTest, DeleteFromAMatchEndsTheSearchAndALaterScanPassesTheSlotOver) {
  StorePresses();
  Search("p", "press");
  Type("f");
  At([&] { ExpectMatchView(4, "Four"); });
  Type("d");
  Type("y");
  At([&] {
    ExpectMenuAgain();
    EXPECT_EQ(TrimmedRow(25).substr(42), "No SaveFile           Records: 4");
  });
  Search("p", "press");
  At([&] { ExpectMatchView(1, "One"); });
  Type("f");
  At([&] { ExpectMatchView(6, "Six"); });
  Type("qq");
  SearchMenu();
  EXPECT_FALSE(refdb::RecordIsLive(Stored(4)));
}

TEST_F(FieldSearchTest, AKeyBeforeTheFirstMatchAbortsAndTheMenuDiscardsIt) {
  StorePresses();
  // Typed while record 2 is next; "a" would start an author search if it reached the menu.
  search_->PressAfterPolls(2, 'a');
  Search("p", "wiley");
  At([&] {
    ExpectMenuAgain();
    EXPECT_EQ(TrimmedRow(25).substr(42), "No SaveFile           Records: 5");
  });
  Type("q");
  SearchMenu();
  EXPECT_EQ(search_->Polls(), 2);
}

TEST_F(FieldSearchTest, OnceAMatchIsShownAKeyNoLongerAborts) {
  StorePresses();
  search_->PressAfterPolls(2, 'a');  // would abort at the second test: there is none
  Search("c", "");                   // an empty query first: nothing is scanned
  At([&] { EXPECT_EQ(search_->Polls(), 0); });
  Search("p", "oxford");
  At([&] { ExpectMatchView(1, "One"); });
  Type("f");
  At([&] { EXPECT_NE(TrimmedRow(3).find("End of File Reached."), std::string::npos); });
  Type("qq");
  SearchMenu();
  EXPECT_EQ(search_->Polls(), 1);
}

TEST_F(FieldSearchTest, NothingMatchingEndsWithTheEndOfFileNoticeCountingEverySlot) {
  Store({{Field::N1, "one"}});
  Store({{Field::N1, "two"}});
  Store({{Field::N1, "three"}});
  for (std::int32_t r = 1; r <= 3; ++r) Remove(r);
  Search("n", "one");  // matches a deleted record only
  At([&] {
    EXPECT_EQ(Rows(2, 6),
              " ┌───────────────────────────────────────────────┌─────────────────────────┐──┐\n"
              " │ Query: ONE                            Type:  N│End of File Reached      │  │\n"
              " │ Records examined: 3                           │Press any key to continue│  │\n"
              " │                                               └─────────────────────────┘  │\n"
              " │                                                                            │\n");
    // White on red, the frame red on red; the status line restored beneath.
    EXPECT_EQ(AttrRun(3, 50, 27, {{0x4F, 'r'}, {0x44, 'f'}}), "f" + std::string(25, 'r') + "f");
    EXPECT_EQ(AttrRun(2, 50, 27, {{0x44, 'f'}}), std::string(27, 'f'));
    EXPECT_EQ(TrimmedRow(25).substr(42), "No SaveFile           Records: 0");
    EXPECT_EQ(TheConsole().GetCursorShape(), CursorShape::Hidden);
  });
  Type("x");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
}

// Every reading of this clock is a millisecond after the one before: a scan's time is then the
// number of its steps, and the frames it presents can be counted against it.
long gTicks = 0;
long Ticking() { return ++gTicks; }

TEST_F(FieldSearchTest, AScanWithNoMatchIsPresentedAtASteadyRateNotPerRecord) {
  constexpr int kRecords = 600;
  for (int i = 1; i <= kRecords; ++i)
    Store({{Field::A1, "Author " + std::to_string(i)}, {Field::DE, "plain terms"}});
  struct Case {
    const char* name;
    const char* menuKey;
    const char* query;
  };
  for (const Case& c : {Case{"Full", "f", "nowhere"}, Case{"Boolean", "b", "nowhere AND never"}}) {
    SCOPED_TRACE(c.name);
    Search(c.menuKey, c.query);
    At([] { EXPECT_NE(TrimmedRow(4).find("Records examined: "), std::string::npos); });
    Type("x");  // the end-of-file notice
    Type("q");
    gTicks = 0;
    console_->ClearRecords();
    TheConsole().SetClock(Ticking);
    SearchMenu();
    TheConsole().SetClock(nullptr);
    // The frames of the scan itself: those that show a count short of the last record.
    std::vector<long> counts;
    for (const Frame& frame : console_->Frames()) {
      const std::string row = frame.RowText(4);
      const std::size_t at = row.find("Records examined: ");
      if (at == std::string::npos) continue;
      const long count = std::atol(row.c_str() + at + 18);
      if (count > 0 && count < kRecords - 1) counts.push_back(count);
    }
    // The scan's clock ran about a millisecond per record: a frame every FrameIntervalMs of it.
    EXPECT_GE(counts.size(), 5u);
    EXPECT_LE(counts.size(), static_cast<std::size_t>(kRecords / FrameIntervalMs + 2));
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  }
}

TEST_F(FieldSearchTest, AnEmptyDatabaseEndsAtOnceWithTheNotice) {
  Search("p", "x");
  At([&] {
    const std::string line = " │ Query: X" + std::string(30, ' ') + "Type:  P│End of";
    EXPECT_EQ(TrimmedRow(3).substr(0, line.size()), line);
    EXPECT_EQ(Cells(4, 4, 20), "Records examined: 0 ");
  });
  Type("xq");
  SearchMenu();
}

TEST_F(FieldSearchTest, SlotsThatCannotBeReadArePassedOverAndTheScanStillEnds) {
  StorePresses();
  refdb::CountedFlush();
  Search("p", "press");
  At([&] { ExpectMatchView(1, "One"); });
  // The data file loses every slot while the first match is on screen.
  At([&] {
    recstore::FileBlockFlushAll();
    ASSERT_EQ(::truncate("KARD5.DAT", 1000), 0);
  });
  Type("b");  // the first match: its box, then the record is read again and cannot be
  At([&] {
    EXPECT_NE(TrimmedRow(3).find("End of File Reached."), std::string::npos);
    EXPECT_EQ(std::count(console_->Delays().begin(), console_->Delays().end(), 1000), 1);
  });
  Type("q");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
}

// The scans' counter writes only the digits that change: the cells must still read as a plain
// write of each number over the ones before (carries, a number with more digits, a jump back to
// a shorter one, which leaves the longer one's last digits behind).
TEST_F(FieldSearchTest, TheExaminedCounterLeavesTheCellsAsAPlainWriteOfEachNumber) {
  ui::OpenWindow(2, 2, 22, 78, {ui::Attribute(15, 1), ui::Attribute(7, 1), 1, 0, 0, 0});
  std::vector<std::int32_t> numbers;
  for (std::int32_t n = 0; n <= 1100; ++n) numbers.push_back(n);
  for (std::int32_t n : {5, 6, 99999, 100000, 100001, 42, 2147483646, 2147483647, 0, 1})
    numbers.push_back(n);
  ExaminedCounter counter;
  std::string cells(12, ' ');
  for (std::int32_t n : numbers) {
    counter.Show(n);
    const std::string digits = std::to_string(n);
    cells.replace(0, digits.size(), digits);
    ASSERT_EQ(Cells(4, 22, 12), cells) << n;
  }
  ui::CloseWindow();
}

}  // namespace
}  // namespace search
