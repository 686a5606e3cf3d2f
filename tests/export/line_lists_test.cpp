// The one-line lists: the ATC and CAT files and the brief lists on disk byte for byte, the
// cutting and marking of long fields, and the brief lists on screen with their page prompt.
#include <gtest/gtest.h>

#include "export/line_lists.h"
#include "export/sort_window.h"
#include "refdb/rebuild.h"
#include "report/line_lists.h"
#include "tests/export/export_fixture.h"

namespace exports {
namespace {

using namespace exporttest;

// Checks the one-line lists at three levels. Single lines are formatted from a record in memory,
// whole files are written by report::WriteLineList and compared byte for byte, and the screen
// versions run on the scripted console with keys and At callbacks queued before the call. The
// widths differ between disk and screen, so expected texts are built from Cut and Padded rather
// than shared. The sorting window is examined through an observer handed to the index build and
// through the frames the console presented.
class LineListsTest : public ExportTest {};

// Text shorter than n comes back whole, so Cut marks the column limit without padding; a row that
// needs its full width uses Padded as well.
std::string Cut(const std::string& text, std::size_t n) { return text.substr(0, n); }

TEST_F(LineListsTest, DiskFilesOfEveryKind) {
  StoreAwkwardRecords();
  struct Case {
    const char* kind;
    int key;
    Lines expected;
  };
  // Each expected list opens with the heading and an empty line. Column limits show in the data:
  // Knuth's 31-character title fits the 45 columns of TI, is cut to 26 without a mark in CA, and
  // to 28 plus three dots in AU.
  const std::vector<Case> cases = {
      // Records 4 and 6 sort below a blank (a quote, an A-umlaut) and are not listed.
      {"AT", refdb::SortKeyNumber,
       {"Author                   Title                              Class", "",
        "Adams, Ann               Databases                          QA76.9",
        "Knuth, Donald E.         The art of computer programming    QA76.6 .K64",
        Cut(kLongA1, 23) + "  " + Cut(kLongT1, 33) + "  " + Cut(kLongCL, 20),
        std::string(25, ' ') + Padded("Untitled \"draft\"", 33) + "  "}},
      // Records 3 and 6 have an empty class and an author packing below a blank.
      {"CA", refdb::SortKeyNumber,
       {"Class                          Author                Title", "",
        "C\"1                            \"Quoted\" Author       A \"quoted\" title",
        Cut(kLongCL, 30) + " " + Cut(kLongA1, 20) + "  " + Cut(kLongT1, 26),
        "QA76.6 .K64                    Knuth, Donald E.      The art of computer progra",
        "QA76.9                         Adams, Ann            Databases"}},
      // The stale entry of the deleted record is passed over; a title beginning with an
      // U-umlaut sorts last.
      {"TI", refdb::TitleKeyNumber,
       {"Title                                            Author", "",
        Padded("A \"quoted\" title", 45) + "  \"Quoted\" Author",
        Padded("Databases", 45) + "  Adams, Ann",
        Padded("The art of computer programming", 45) + "  Knuth, Donald E.",
        Cut(kLongT1, 45) + "  " + Cut(kLongA1, 20) + "...",
        Padded("Untitled \"draft\"", 45) + "  ",
        Padded("\x9A" "ber Alles", 45) + "  \x8Erger, Hans"}},
      // The empty subject of record 3 is not listed.
      {"SU", refdb::SubjectKeyNumber,
       {"Subject                             Title (abbr)", "",
        Padded("Algorithms", 33) + "  The art of computer programming",
        Padded("Computing", 33) + "  Databases",
        Padded("Psychology", 33) + "  \x9A" "ber Alles",
        Padded("Quote\"s", 33) + "  A \"quoted\" title",
        Padded(kLongSU, 33) + "  " + Cut(kLongT1, 40) + "..."}},
      {"AU", refdb::SortKeyNumber,
       {"author                                           Title (abbr)", "",
        Padded("Adams, Ann", 45) + "  Databases",
        Padded("Knuth, Donald E.", 45) + "  The art of computer programm...",
        Cut(kLongA1, 45) + "  " + Cut(kLongT1, 28) + "...",
        std::string(47, ' ') + "Untitled \"draft\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    app::TextFileWriter out("list.txt", app::TextFileWriter::Mode::Create);
    // The return value counts record lines, so the heading and the empty line are taken off: AT
    // has 6 expected lines and must return 4.
    EXPECT_EQ(report::WriteLineList(Reports(), c.kind, c.key, out), static_cast<long>(c.expected.size()) - 2);
    // The writer is still in scope when the file is read, so it has to be closed by hand first.
    out.Close();
    EXPECT_EQ(testsupport::ReadFile("list.txt"), Crlf(c.expected));
  }
}

TEST_F(LineListsTest, ColumnsOfTheAtcList) {
  // All three fields are longer than their columns, so the line shows the full widths: 23 + 2 + 33
  // + 2 + 20 = 80.
  refdb::Record record = screentest::MakeRecord(
      {{Field::A1, std::string(30, 'a')}, {Field::T1, std::string(40, 't')},
       {Field::CL, std::string(30, 'c')}});
  const std::string line = report::LineListLine("AT", record);
  EXPECT_EQ(line, std::string(23, 'a') + "  " + std::string(33, 't') + "  " + std::string(20, 'c'));
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(line.find('c'), 60u);  // the class starts at column 61
  // The class column takes 30, then one blank, 20 of the author, two blanks and 26 of the title:
  // 79.
  EXPECT_EQ(report::LineListLine("CA", record).size(), 79u);
}

TEST_F(LineListsTest, LongFieldsAreCutAndMarked) {
  // The last character differs from the rest, so losing exactly the 41st is visible in the result.
  const std::string s41 = std::string(40, 'x') + "y";
  struct Case {
    const char* what;
    const char* kind;
    std::string a1, t1, su;
    std::string disk, screen;
  };
  // On screen a cut is marked by a blank and this sign, where the disk lists use three dots.
  const std::string mark = " \xAF";
  // In the title and author lists the second column starts after 47 characters on disk but after
  // 45 on screen. A 41-character title therefore takes 6 blanks on disk; on screen it becomes 40
  // characters, the 2 of the mark and 3 blanks. The subject list does the same with 35 and 33.
  const std::vector<Case> cases = {
      {"41-character title, all of it on disk", "TI", "Au", s41, "",
       s41 + "      Au", std::string(40, 'x') + mark + "   Au"},
      {"40-character title, no mark", "TI", "Au", std::string(40, 'x'), "",
       std::string(40, 'x') + "       Au", std::string(40, 'x') + "     Au"},
      {"the author mark follows the cut at 20", "TI", std::string(21, 'a'), "T", "",
       Padded("T", 45) + "  " + std::string(20, 'a') + "...", Padded("T", 45) + std::string(21, 'a')},
      {"20-character author, no mark", "TI", std::string(20, 'a'), "T", "",
       Padded("T", 45) + "  " + std::string(20, 'a'), Padded("T", 45) + std::string(20, 'a')},
      {"23-character author on screen", "TI", std::string(23, 'a'), "T", "",
       Padded("T", 45) + "  " + std::string(20, 'a') + "...",
       Padded("T", 45) + std::string(22, 'a') + mark},
      {"subject title at 41 and 39", "SU", "", s41, "Sub",
       Padded("Sub", 33) + "  " + std::string(40, 'x') + "...",
       Padded("Sub", 33) + std::string(38, 'x') + mark},
      {"a 30-character subject", "SU", "", "T", std::string(30, 's'),
       std::string(30, 's') + "     T", std::string(30, 's') + "   T"},
      {"author list at 41 and 29", "AU", s41, std::string(29, 't'), "",
       std::string(40, 'x') + "y    " + "  " + std::string(28, 't') + "...",
       std::string(40, 'x') + mark + "   " + std::string(25, 't') + mark},
      {"author list, short fields", "AU", "A", std::string(25, 't'), "",
       Padded("A", 45) + "  " + std::string(25, 't'), Padded("A", 45) + std::string(25, 't')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    refdb::Record record =
        screentest::MakeRecord({{Field::A1, c.a1}, {Field::T1, c.t1}, {Field::SU, c.su}});
    // One record goes through both formatters, because their limits differ: a 21-character author
    // is cut to 20 and marked on disk but appears whole on screen.
    EXPECT_EQ(report::LineListLine(c.kind, record), c.disk);
    EXPECT_EQ(report::BriefScreenLine(c.kind, record), c.screen);
  }
}

TEST_F(LineListsTest, AnEmptyDatabaseGivesTheHeadingOnly) {
  for (const char* kind : {"AT", "CA", "TI", "SU", "AU"}) {
    app::TextFileWriter out("list.txt", app::TextFileWriter::Mode::Create);
    // The first letter is enough to choose the key: T takes the title key 2, S the subject key 3,
    // and AT, CA and AU share the sort key 5.
    report::WriteLineList(Reports(), kind, kind[0] == 'T' ? 2 : kind[0] == 'S' ? 3 : 5, out);
    out.Close();
    EXPECT_EQ(testsupport::ReadFile("list.txt"), std::string(report::LineListHeading(kind)) + "\r\n\r\n");
  }
}

// Holds the screen at the moment the "Sorting..." window is about to close.
class SortingProbe : public SortingWindow {
 public:
  // The screen and the count must be taken before the base method runs, since that closes the
  // window.
  void SortingFinished() override {
    screens.push_back(ui::TheConsole().ScreenText());
    count = app::WindowCount;
    SortingWindow::SortingFinished();
  }
  // One entry per call, so its size also tells how often the end of the sort was reported.
  std::vector<std::string> screens;
  int count = 0;
};

TEST_F(LineListsTest, TheSortingWindowStandsAroundTheRefill) {
  Store({{Field::A1, "Adams"}});
  SortingProbe probe;
  ASSERT_TRUE(refdb::BuildSortIndex("AT", app::RecordBuffer, &probe));
  // Guards the access to element 0 and shows that the end was reported exactly once.
  ASSERT_EQ(probe.screens.size(), 1u);
  EXPECT_EQ(SnapshotRows(probe.screens[0], 13, 18),
            std::string(50, ' ') + "┌────────────────────────┐\n" +
            std::string(50, ' ') + "│                        │\n" +
            std::string(50, ' ') + "│ Sorting...             │\n" +
            std::string(50, ' ') + "│                        │\n" +
            std::string(50, ' ') + "└────────────────────────┘\n\n");
  // No menu windows are open in this test, so the count is the sorting window alone.
  EXPECT_EQ(probe.count, 1);
  EXPECT_EQ(app::WindowCount, 0);
  // The window has to leave blank rows behind, not just lower the count.
  EXPECT_EQ(Rows(13, 18), "\n\n\n\n\n\n");
}

// Both boxes of a sorted line list are on the terminal with their texts from their first whole
// frame (each grows first); the sort and the writing themselves do not touch the console.
TEST_F(LineListsTest, TheSortingAndWritingBoxesReachTheTerminalWithTheirTexts) {
  Store({{Field::A1, "Adams"}});
  // The AT list goes to disk without asking for screen or disk, so no key is scripted.
  WriteLineList("AT", refdb::SortKeyNumber, "ATCLIST.TXT");
  // The two boxes share three edges and differ in the right one, column 76 here and 75 for the
  // writing box; that is what tells them apart.
  const ui::Frame* sorting = FirstFrameWithBox(13, 51, 17, 76);
  ASSERT_NE(sorting, nullptr);
  EXPECT_EQ(FrameRows(*sorting, 15, 15), std::string(50, ' ') + "│ Sorting...             │\n");
  const ui::Frame* writing = FirstFrameWithBox(13, 51, 17, 75);
  ASSERT_NE(writing, nullptr);
  EXPECT_EQ(FrameRows(*writing, 15, 15), std::string(50, ' ') + "│ Writing ATCLIST.TXT   │\n");
}

class BriefScreenTest : public ExportTest {
 protected:
  // The list window's interior from its column 2 on, code page 437, trailing blanks removed.
  static std::string Interior(int row) {
    // The frame runs from column 2 to 78, so these 74 cells from column 4 reach the last one
    // inside it.
    std::string text = Cells(row, 4, 74);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // Records titled "Title 01" .. with author "Author NN".
  void StoreTitles(int n) {
    // The leading zero makes the text order of the titles match the number order, so that Title 02
    // sorts before Title 10. This holds up to 99.
    for (int i = 1; i <= n; ++i) {
      char number[8];
      std::snprintf(number, sizeof number, "%02d", i);
      Store({{Field::A1, std::string("Author ") + number},
             {Field::T1, std::string("Title ") + number}});
    }
  }
  // The row StoreTitles(n) should give for record i: the title padded to 45, then the author, as
  // in "Title 07" and "Author 07".
  static std::string TitleRow(int i) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", i);
    return Padded(std::string("Title ") + number, 45) + "Author " + number;
  }
};

TEST_F(BriefScreenTest, FifteenRecordsAPageThenThePrompt) {
  // One more than a page holds: records take rows 6 to 20, which is 15, and the sixteenth forces a
  // second page.
  StoreTitles(16);
  At([&] {
    EXPECT_EQ(Cells(2, 2, 77), "\xDA\xC4 Title List (Brief) " + std::string(38, '\xC4') +
                                   " \xAF = truncated \xC4\xBF");
    EXPECT_EQ(AttrAt(2, 5), 0x30);  // black on the status background
    EXPECT_EQ(AttrAt(2, 3), 0x17);
    EXPECT_EQ(Interior(4), "Title (abbr)                                  author (abbr)");
    EXPECT_EQ(Interior(6), TitleRow(1));
    EXPECT_EQ(Interior(20), TitleRow(15));
    EXPECT_EQ(Interior(21), "");
    EXPECT_EQ(Cells(23, 2, 77), "\xC0" + std::string(18, '\xC4') +
                                    " Q to Quit, any other key to continue " +
                                    std::string(19, '\xC4') + "\xD9");
  });
  Type("x");
  // The second page must not show remains of the first, hence the check that row 7 is empty below
  // the single record.
  At([&] {
    EXPECT_EQ(Interior(6), TitleRow(16));
    EXPECT_EQ(Interior(7), "");
    EXPECT_NE(Row(23).find(" End of File.  Any key to continue... "), std::string::npos);
  });
  Type("x");
  BriefListOnScreen("TI", refdb::TitleKeyNumber);
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  // The list was called with no other window open, so closing it must leave a count of 0 and 25
  // blank rows.
  EXPECT_EQ(app::WindowCount, 0);
  EXPECT_EQ(Rows(1, 25), std::string(25, '\n'));
}

TEST_F(BriefScreenTest, ExactlyFifteenRecordsShowNoPrompt) {
  // The boundary case: a full page with nothing after it goes straight to the end-of-file text.
  StoreTitles(15);
  At([&] {
    EXPECT_EQ(Interior(20), TitleRow(15));
    EXPECT_NE(Row(23).find(" End of File.  Any key to continue... "), std::string::npos);
  });
  Type("x");
  BriefListOnScreen("TI", refdb::TitleKeyNumber);
  // A continue prompt before the end would have cost a second key.
  EXPECT_EQ(console_->KeysRead(), 1);
}

TEST_F(BriefScreenTest, QAtThePromptEndsTheListAtOnce) {
  // Enough for three pages (15, 15 and 10), so stopping after one key proves that neither the
  // remaining pages nor the end-of-file pause was reached.
  StoreTitles(40);
  Type("q");
  BriefListOnScreen("TI", refdb::TitleKeyNumber);
  EXPECT_EQ(console_->KeysRead(), 1);
  EXPECT_EQ(app::WindowCount, 0);
  EXPECT_EQ(Rows(1, 25), std::string(25, '\n'));
}

TEST_F(BriefScreenTest, TheQuestionSendsTheListToScreenOrDisk) {
  StoreAwkwardRecords();
  OpenMainMenuWindows();
  // Any key but S means disk.
  At([&] {
    EXPECT_EQ(Cells(10, 10, 43), "\xDA" + std::string(41, '\xC4') + "\xBF");
    EXPECT_EQ(Cells(12, 10, 43), "\xB3 Send to [S]creen or [D]isk (S/D)? " + std::string(6, ' ') + "\xB3");
    EXPECT_EQ(AttrAt(12, 11), 0x4F);
    // The question is 35 characters long from column 11, so the cursor stands directly behind it
    // at 46.
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 46);
    EXPECT_EQ(app::WindowCount, 3);
  });
  Type("x");
  WriteLineList("SU", refdb::SubjectKeyNumber, "subrief.txt");
  // The heading's 48 characters and two line ends of 2 bytes make 52, which leaves the record
  // lines out of the comparison.
  EXPECT_EQ(testsupport::ReadFile("subrief.txt").substr(0, 52),
            "Subject                             Title (abbr)\r\n\r\n");
  EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
  EXPECT_EQ(app::WindowCount, 2);

  // S shows the author list, refilled by author and title, on screen.
  Type("s");
  // The title column is 25 wide here, so Knuth's 31-character title is cut and marked. The record
  // without an author keeps 45 blanks in front of its title.
  At([&] {
    EXPECT_EQ(Cells(2, 4, 22), "  Author List (Brief) ");
    EXPECT_EQ(Interior(4), "Author (Abbr)                                  Title (abbr)");
    EXPECT_EQ(Interior(6), Padded("Adams, Ann", 45) + "Databases");
    EXPECT_EQ(Interior(7), Padded("Knuth, Donald E.", 45) + "The art of computer progr \xAF");
    EXPECT_EQ(Interior(8), Cut(kLongA1, 40) + " \xAF   " + Cut(kLongT1, 25) + " \xAF");
    EXPECT_EQ(Interior(9), std::string(45, ' ') + "Untitled \"draft\"");
    // Six records are live but four rows appear: the authors beginning with a quote and with an
    // A-umlaut pack below a blank and are passed over.
    EXPECT_EQ(Interior(10), "");
  });
  Type("x");
  WriteLineList("AU", refdb::SortKeyNumber, "AUBRIEF.TXT");
  // The file name is passed in either way; choosing the screen must not create the file.
  EXPECT_FALSE(testsupport::Exists("AUBRIEF.TXT"));
  EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
}

}  // namespace
}  // namespace exports
