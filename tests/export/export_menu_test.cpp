// The export menu on the headless console: the menu and its description window, the
// confirmation and the file-name dialogue, and every item run from the menu to its file.
#include <gtest/gtest.h>

#include "export/export_menu.h"
#include "export/line_lists.h"
#include "export/listings.h"
#include "report/line_lists.h"
#include "report/listings.h"
#include "tests/export/export_fixture.h"

namespace exports {
namespace {

using namespace exporttest;

// Drives the export menu from its first key to the finished file by scripting the headless
// console. Keys and At callbacks are queued first; ExportMenu then runs, takes the keys in order
// and meets each callback at its place between them, so a check sees the screen as it stands at
// that pause. SetUp stores two records and opens the two main menu windows, and tests compare the
// screen afterwards with the text saved there. Written files are compared with Reference output
// from the same database, or with literal bytes.
class ExportMenuTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    Store({{Field::A1, "Knuth, Donald E."}, {Field::T1, "The art of computer programming"},
           {Field::CL, "QA76.6"}, {Field::SU, "Algorithms"}, {Field::DE, "lists trees"}});
    // Stored second, yet first in both author and title order. It has no class, so a class in an
    // exported file can come from Knuth alone.
    Store({{Field::A1, "Adams, Ann"}, {Field::T1, "Databases"}, {Field::SU, "Computing"},
           {Field::DE, "trees"}});
    OpenMainMenuWindows();
  }
  // What a writer without a screen gives, for comparison with the file the menu wrote.
  template <typename Writer>
  static std::string Reference(Writer write) {
    {
      // The inner block ends the writer's life before the file is read back; text it still held
      // would otherwise be missing from the result.
      app::TextFileWriter out("reference.out", app::TextFileWriter::Mode::Create);
      write(out);
    }
    return testsupport::ReadFile("reference.out");
  }
};

TEST_F(ExportMenuTest, TheMenuBesideItsDescriptions) {
  At([&] {
    // The selection window covers the description window's two right columns.
    EXPECT_EQ(Cells(7, 7, 48), "\xDA\xC4 ASCII Export/View Options " + std::string(19, '\xC4'));
    EXPECT_EQ(Cells(8, 8, 47), " Author         - all to disk author/title orde");
    EXPECT_EQ(Cells(16, 8, 47), " Delimited      - \"field\",\"field\"...<CR/LF>    ");
    EXPECT_EQ(Cells(21, 8, 47), " Quit           - return to Main Menu          ");
    EXPECT_EQ(Cells(22, 7, 48), "\xC0" + std::string(47, '\xC4'));
    EXPECT_EQ(AttrAt(8, 9), 0x1F);
    EXPECT_EQ(AttrAt(7, 7), 0x17);
    EXPECT_EQ(AttrAt(23, 9), 0x07);  // the description window's shadow
    // The description cells checked above run from column 7 to 54, so the selection frame's corner
    // at 55 follows directly.
    EXPECT_EQ(Cells(7, 55, 21), "\xDA\xC4\xC4\xC4\xC4\xC4 Select \xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(Cells(8, 56, 19), " A - AUTHOR/TITLE  ");
    EXPECT_EQ(Cells(20, 56, 19), " M - USER-SELECTED ");
    EXPECT_EQ(Cells(21, 56, 19), " Q - QUIT          ");
    EXPECT_EQ(AttrAt(21, 60), 0x70);  // the highlight starts on QUIT
    EXPECT_EQ(AttrAt(8, 57), 0x1F);
    EXPECT_EQ(AttrAt(7, 56), 0x17);
    // The two main menu windows plus the description and selection windows.
    EXPECT_EQ(app::WindowCount, 4);
    EXPECT_EQ(ui::TheConsole().GetCursorShape(), ui::CursorShape::Hidden);
  });
  Keys({ui::KeyEsc});  // chooses nothing: the menu again
  Type("q");
  ExportMenu();
  // Nothing left over proves that Esc did not end the menu: had it done so, the q would still be
  // waiting.
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
}

TEST_F(ExportMenuTest, TheConfirmationAndTheFileName) {
  // The box shows the name upper-cased while the Sorting window grows over it.
  screentest::SnapshotBackend& snapshots = SnapshotAtDelay(5);
  Type("a");
  At([&] {
    EXPECT_EQ(Cells(13, 3, 45), "\xDA" + std::string(43, '\xC4') + "\xBF");
    EXPECT_EQ(Cells(15, 4, 20), " Are you sure (y/n)?");
    EXPECT_EQ(AttrAt(15, 5), 0x4F);
    // The question fills columns 4 to 23; the cursor waits after one more blank.
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 25);
    EXPECT_EQ(ui::TheConsole().GetCursorShape(), ui::CursorShape::Underline);
  });
  Type("y");
  At([&] {
    EXPECT_EQ(Cells(14, 4, 22), " Default: AUTHLIST.TXT");
    EXPECT_EQ(Cells(15, 4, 21), " Name for file:      ");
    EXPECT_EQ(ui::TheConsole().CursorRow(), 15);
    // The prompt text ends at column 18, so input starts at 20 and the first typed character lands
    // there.
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 20);
  });
  // The byte 0x81 is u-umlaut in code page 437, the form in which keys and screen cells carry it.
  Type("my\x81");
  At([&] { EXPECT_EQ(Cells(15, 20, 4), "my\x81 "); });
  Keys({ui::KeyBackspace});
  At([&] { EXPECT_EQ(Cells(15, 20, 4), "my  "); });
  // Esc inside the name field empties it but stays in the dialogue, so the name can be typed
  // afresh.
  Keys({ui::KeyEsc});
  At([&] {
    EXPECT_EQ(Cells(15, 20, 4), "    ");
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 20);
  });
  Type("my\x81u.txt");
  At([&] { EXPECT_EQ(Cells(15, 20, 8), "my\x81u.txt"); });
  Type("\r");
  ExportMenu();
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  // Must stop the test here, because back() on an empty vector is undefined.
  ASSERT_FALSE(snapshots.Snapshots().empty());
  EXPECT_TRUE(SnapshotRows(snapshots.Snapshots().back(), 16, 16)
                  .starts_with("  │ Writing MY\xC3\xBCU.TXT  "));
  // On disk the name is UTF-8 and keeps the case as typed. Upper-casing affects the displayed
  // name, and there the umlaut stays lower-case while the u after it becomes U.
  EXPECT_EQ(testsupport::ReadFile("my\xC3\xBCu.txt"),
            Reference([](app::TextFileWriter& out) { report::WriteListing(Reports(), refdb::SortKeyNumber, "NONE", out); }));
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
}

TEST_F(ExportMenuTest, AnythingButYReturnsWithoutAFile) {
  // The first key picks the item, the second answers the confirmation. Enter counts as a refusal
  // too, and no q is needed because the refusal leaves the whole menu.
  for (const char* keys : {"an", "b\r", "ix", "jN"}) {
    SCOPED_TRACE(keys);
    Type(keys);
    ExportMenu();
    EXPECT_EQ(app::WindowCount, 2);
    EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
  }
  // The default names of the four items tried above: a, b, i and j.
  for (const char* name : {"AUTHLIST.TXT", "TITLLIST.TXT", "KARDDLM.TXT", "KARDLIST.TXT"})
    EXPECT_FALSE(testsupport::Exists(name)) << name;
}

TEST_F(ExportMenuTest, EveryItemWritesItsFile) {
  using WriterFn = std::function<void(app::TextFileWriter&)>;
  struct Case {
    const char* keys;
    const char* prompt;  // the name prompt, or none
    const char* file;
    WriterFn reference;
    const char* busy;  // the text on the terminal while the file is written
  };
  // Items with a prompt confirm with y or Y and take the default name with Enter. The query item d
  // and the user-selected item m are checked against literal bytes.
  const std::vector<Case> cases = {
      {"ay\r", "Default: AUTHLIST.TXT|Name for file:      ", "AUTHLIST.TXT",
       [](auto& out) { report::WriteListing(Reports(), refdb::SortKeyNumber, "NONE", out); }, "Writing AUTHLIST.TXT"},
      {"by\r", "Default: TITLLIST.TXT|Name for file:      ", "TITLLIST.TXT",
       [](auto& out) { report::WriteListing(Reports(), refdb::TitleKeyNumber, "NONE", out); }, "Writing TITLLIST.TXT"},
      {"cY\r", "Default: SUBJLIST.TXT|Name for file:     ", "SUBJLIST.TXT",
       [](auto& out) { report::WriteListing(Reports(), refdb::SubjectKeyNumber, "NONE", out); }, "Writing SUBJLIST.TXT"},
      {"iy\r", "Default: KARDDLM.TXT|Name for file:     ", "KARDDLM.TXT",
       [](auto& out) { report::WriteDelimited(Reports(), out); }, "Writing KARDDLM.TXT"},
      {"jy\r", "Default: KARDLIST.TXT|Name for file:      ", "KARDLIST.TXT",
       [](auto& out) { report::WriteListing(Reports(), refdb::SortKeyNumber, "LB", out); }, "Writing KARDLIST.TXT"},
      {"ed", nullptr, "TIBRIEF.TXT", [](auto& out) { report::WriteLineList(Reports(), "TI", 2, out); },
       "Writing TIBRIEF.TXT"},
      {"fd", nullptr, "SUBRIEF.TXT", [](auto& out) { report::WriteLineList(Reports(), "SU", 3, out); },
       "Writing SUBRIEF.TXT"},
      {"g\r", nullptr, "AUBRIEF.TXT", [](auto& out) { report::WriteLineList(Reports(), "AU", 5, out); },
       "Writing AUBRIEF.TXT"},
      {"h", nullptr, "KEYWORD.TXT", [](auto& out) { report::WriteTermList(out); },
       "Writing all descriptors to KEYWORD.TXT"},
      {"k", nullptr, "ATCLIST.TXT", [](auto& out) { report::WriteLineList(Reports(), "AT", 5, out); },
       "Writing ATCLIST.TXT"},
      {"l", nullptr, "CATLIST.TXT", [](auto& out) { report::WriteLineList(Reports(), "CA", 5, out); },
       "Writing CATLIST.TXT"},
      {"my4\ry4\ra", nullptr, "USERLIST.TXT",
       [](auto& out) { out.Write("\r\n\r\n\r\n\r\nQA76.6\r\n"); }, "Creating file: USERLIST.TXT"},
      {"dab", nullptr, "KARDIO.TXT",
       [](auto& out) { out.Write("\r\nKnuth, Donald E.\r\n    The art of computer programming\r\n"); },
       "Checking for matches..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Forgets what the console has recorded, so that Presented below answers for this case. The
    // database is untouched; later cases still export both records.
    console_->ClearRecords();
    std::string keys = c.keys;
    if (c.prompt != nullptr) {
      const std::string prompt = c.prompt;
      const std::string defaultLine = prompt.substr(0, prompt.find('|'));
      const std::string nameLine = prompt.substr(prompt.find('|') + 1);
      Type(keys.substr(0, 2));
      // The two strings are captured by value because the callback runs inside ExportMenu, after
      // the block that owns them has ended.
      At([&, defaultLine, nameLine] {
        EXPECT_EQ(Cells(14, 5, defaultLine.size()), defaultLine);
        EXPECT_EQ(Cells(15, 5, nameLine.size()), nameLine);
      });
      Type(keys.substr(2));
    } else if (keys[0] == 'd') {
      Type(keys);
      Type("knuth\r\rx");  // the query, the default name, the status report
    } else {
      Type(keys);
    }
    ExportMenu();
    EXPECT_EQ(testsupport::ReadFile(c.file), Reference(c.reference));
    // The busy text is gone from the screen once the menu returns, so the check needs the
    // presented frames.
    EXPECT_TRUE(console_->Presented(c.busy));
    EXPECT_EQ(app::WindowCount, 2);
    EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
    EXPECT_EQ(console_->ScriptLeft(), 0u);
    // Comes after the comparison, so the reference is written under the same switches the item
    // left, and the next case begins from the start values.
    ResetRecordTextSwitches();
  }
}

TEST_F(ExportMenuTest, ABriefListOnScreenFromTheMenu) {
  // The e picks the title list and the s sends it to the screen; the x below answers the closing
  // prompt.
  Type("es");
  At([&] {
    EXPECT_EQ(Cells(6, 4, 30), "Databases                     ");
    EXPECT_EQ(Cells(7, 4, 31), "The art of computer programming");
  });
  Type("x");
  ExportMenu();
  EXPECT_FALSE(testsupport::Exists("TIBRIEF.TXT"));
  EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
}

}  // namespace
}  // namespace exports
