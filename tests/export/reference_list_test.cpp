// The reference-list generator: the field tests, the three formats byte for byte, and the
// screen from the field menu to the status report, with its ways out.
#include <gtest/gtest.h>

#include "app/record_text.h"
#include "export/reference_list.h"
#include "refdb/rebuild.h"
#include "report/reference_list.h"
#include "tests/export/export_fixture.h"

namespace exports {
namespace {

using namespace exporttest;

// Checks the bibliography generator at two levels. The first tests call the report functions
// directly, for the matching rules and for the bytes of each format; the screen tests then run
// ReferenceList from a queued script of keys and screen checks. A run goes from field to format,
// query and file name, and ends in a status report or a message that nothing matched. The text
// switches are shared state that the annotated format changes during a run, so several tests check
// that all three are on again at the end.
class ReferenceListTest : public ExportTest {};

TEST_F(ReferenceListTest, EachFieldHasItsTest) {
  refdb::Record record = screentest::MakeRecord(
      {{Field::A1, "Smith, Jo"}, {Field::T1, "The Art of party games"}, {Field::PB, "Acme"},
       {Field::CL, "QA1"}, {Field::SU, "Games"}, {Field::DE, "play"}, {Field::N4, "rare copy"}});
  struct Case {
    int field;
    const char* query;
    bool matches;
  };
  // The author must start with the query, so "jo" fails on "Smith, Jo", while the title may hold
  // it anywhere: "arty" is found inside "party". A blank in the query counts as a character, so "
  // the" fails because the title begins with "The" and has no blank before it. Case is ignored
  // throughout, field 7 reaches as far as N4, and the unknown field 8 matches nothing.
  const Case cases[] = {
      {1, "smith", true},    {1, "jo", false},       {1, "Smith, Jo", true},
      {2, " art", true},     {2, "art", true},       {2, "arty", true},
      {2, " party", true},   {2, " arty", false},    {2, "the", true},
      {2, " the", false},    {3, "cm", true},        {4, "a1", true},
      {5, "GAM", true},      {6, "lay", true},       {7, "RARE", true},
      {7, "none", false},    {3, "games", false},    {8, "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(report::ReferenceMatches(c.field, c.query, record), c.matches)
        << "field " << c.field << " query '" << c.query << "'";
  // The accented letter \x82 and a plain E count as equal, whichever way the query is typed.
  refdb::Record accented = screentest::MakeRecord({{Field::T1, "Caf\x82 society"}});
  EXPECT_TRUE(report::ReferenceMatches(2, "CAFE", accented));
  EXPECT_TRUE(report::ReferenceMatches(2, "caf\x82", accented));
}

TEST_F(ReferenceListTest, TheThreeFormats) {
  StoreAwkwardRecords();
  // WriteMatchingReferences walks this sort index, so it has to be built after the records are
  // stored and before the first format is written.
  ASSERT_TRUE(refdb::BuildSortIndex("AT", app::RecordBuffer));
  const Lines annotated1 = {"", "Knuth, Donald E.", "Patashnik, O.",
                            "     The art of computer programming", "Volume 1",
                            "Addison-Wesley, 1968", "", "     Classic", "     M\x81nchen copy", ""};
  struct Case {
    char format;
    std::string expected;
  };
  // Titles with an "a" in the author-then-title order; records 4 and 6 sort below a blank.
  const Case cases[] = {
      {'F', Listing({&kPlain7, &kPlain1, &kPlain3})},
      {'A', Crlf({"", "Adams, Ann", "     Databases", "", ""}) + Crlf(annotated1) + Crlf(kPlain3)},
      {'B', Crlf({"", "Adams, Ann", "    Databases", "", "Knuth, Donald E. Patashnik, O.",
                  "    The art of computer programming", "Volume 1", "Addison-Wesley, 1968", "",
                  " Second, Only", "    Untitled \"draft\"", "third line"})},
  };
  // The same three records are expected from each format. The annotated one drops class, subject
  // and descriptors but keeps the notes. The brief one indents titles by four blanks instead of
  // five and puts both authors on one line, so an empty first author leaves a blank before
  // "Second, Only".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    app::TextFileWriter out("KARDIO.TXT", app::TextFileWriter::Mode::Create);
    EXPECT_EQ(report::WriteMatchingReferences(Reports(), 2, "A", c.format, out), 3);
    // The writer is still in scope, so it is closed by hand to make sure that all its text is in
    // the file before the file is read.
    out.Close();
    EXPECT_EQ(testsupport::ReadFile("KARDIO.TXT"), c.expected);
    EXPECT_TRUE(TextSwitches.Class && TextSwitches.Subject && TextSwitches.Descriptor);
  }
}

class ReferenceScreenTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    // The three titles tell the queries apart: " art" finds just "The art of war and peace in our
    // time", since "Party" has no blank before its "art" and "Art history" starts with it.
    Store({{Field::A1, "Baker, B."}, {Field::T1, "Party planning"}, {Field::SU, "Events"}});
    Store({{Field::A1, "Adams, A."}, {Field::T1, "The art of war and peace in our time"}, {Field::SU, "Strategy"}});
    Store({{Field::A1, "Cole, C."}, {Field::T1, "Art history"}, {Field::SU, "Art"}});
    OpenMainMenuWindows();
  }
  // Main-window interior text, code page 437, from its column 2, trailing blanks removed.
  static std::string Line(int row) {
    // Interior row 0 is screen row 2, and interior column 2 is screen column 5. Line(15), for
    // example, reads screen row 17, the row on which the cursor is expected at the query prompt.
    std::string text = Cells(row + 2, 5, 72);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

TEST_F(ReferenceScreenTest, FromTheFieldMenuToTheStatusReport) {
  At([&] {
    EXPECT_EQ(Cells(2, 3, 26), "\xDA\xC4 Bibliography Generator ");
    EXPECT_EQ(Line(2), " This function creates a bibliography (to disk).  Select the field to");
    EXPECT_EQ(Line(3), "            search, then enter the text you wish to match.");
    EXPECT_EQ(Cells(11, 11, 7), "AUTHOR ");
    EXPECT_EQ(Cells(18, 11, 7), "QUIT   ");
    EXPECT_EQ(AttrAt(18, 12), 0x70);  // the highlight starts on QUIT
    EXPECT_EQ(app::WindowCount, 4);
  });
  Type("t");
  At([&] {
    EXPECT_EQ(Line(9), "Full, Annotated, or Brief records (F/A/B/Quit):");
    EXPECT_EQ(Line(14), "Field to search:   TITLE");
    EXPECT_EQ(Line(16), ":: Full      :: All fields appear in output file.");
    EXPECT_EQ(Line(18), ":: Brief     :: Author, Title, Publ only");
    // The prompt's 47 characters fill columns 5 to 51; one blank follows, and the cursor waits at
    // 53.
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 53);
    EXPECT_EQ(app::WindowCount, 3);
  });
  Type("x");  // asks again
  Type("b");
  At([&] {
    EXPECT_EQ(Line(9), "");
    EXPECT_EQ(Line(10), "     Enter string to search below. You need not enter the complete");
    EXPECT_EQ(Line(15), "  TITLE  >>");
    EXPECT_EQ(ui::TheConsole().CursorRow(), 17);
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 17);
  });
  // The leading blank belongs to the query and is not trimmed, which is why the report shows two
  // blanks between "TOPIC:" and "art".
  Type(" art\r");
  At([&] { EXPECT_EQ(Line(15), "Name for output file (default - KARDIO.TXT) >>"); });
  // An empty answer takes the default name, KARDIO.TXT.
  Type("\r");
  At([&] {
    EXPECT_EQ(Cells(10, 20, 45), "\xDA\xC4 Bibliograpy Status Report " + std::string(15, '\xC4') + "\xBF");
    EXPECT_EQ(Cells(11, 22, 40), "          TOPIC:  art" + std::string(19, ' '));
    EXPECT_EQ(Cells(12, 22, 20), "NUMBER OF CITES: 1  ");
    EXPECT_EQ(Cells(13, 22, 30), "   FILE CREATED: KARDIO.TXT   ");
    EXPECT_EQ(Cells(14, 22, 35), "  RECORD FORMAT: Brief Citations   ");
    EXPECT_EQ(Cells(15, 22, 30), " FIELD SEARCHED: Title        ");
    EXPECT_NE(ui::TheConsole().RowCp437(16).find(" Press any key to continue "), std::string::npos);
    EXPECT_EQ(AttrAt(16, 40), 0x47);
  });
  Type("x");
  ReferenceList();
  EXPECT_EQ(testsupport::ReadFile("KARDIO.TXT"), Crlf({"", "Adams, A.", "    The art of war and peace in our time"}));
  // A finished report returns with three windows open, whereas the early ways out tested below
  // return with two.
  EXPECT_EQ(app::WindowCount, 3);
  EXPECT_EQ(console_->ScriptLeft(), 0u);
}

TEST_F(ReferenceScreenTest, AnExistingFileIsNeverReplacedAndALongQueryIsCut) {
  testsupport::WriteFile("KARDIO.TXT", "kept\r\n");
  Type("tf");
  // The report shows the first 20 characters of the topic and three dots: "the art of war and
  // p...".
  Type("the art of war and peace\r");  // 24 characters
  Type("\r");
  At([&] {
    EXPECT_EQ(Line(16), "File KARDIO.TXT already exists.");
    EXPECT_EQ(Line(17), "Press any key to try again...");
  });
  Type("x");
  At([&] {
    EXPECT_EQ(Line(16), "");
    EXPECT_EQ(Line(15), "Name for output file (default - KARDIO.TXT) >>");
  });
  // The report shows the name in upper case, but the file on disk keeps the spelling typed, so it
  // is read back as new.txt.
  Type("new.txt\r");
  At([&] {
    EXPECT_EQ(Cells(11, 22, 40), "          TOPIC: the art of war and p...");
    EXPECT_EQ(Cells(13, 22, 24), "   FILE CREATED: NEW.TXT");
    EXPECT_EQ(Cells(14, 22, 29), "  RECORD FORMAT: Full Records");
  });
  Type("x");
  ReferenceList();
  EXPECT_EQ(testsupport::ReadFile("KARDIO.TXT"), "kept\r\n");
  EXPECT_EQ(testsupport::ReadFile("new.txt"),
            Crlf({"", "Adams, A.", "     The art of war and peace in our time", "", "     Strategy",
                  ""}));
}

TEST_F(ReferenceScreenTest, NoMatchLeavesAnEmptyFile) {
  Type("sa");
  // Annotated output works by turning the three switches off, and they are already off while the
  // query is being asked for. Each later way out has to turn them on again.
  At([&] { EXPECT_FALSE(TextSwitches.Class || TextSwitches.Subject || TextSwitches.Descriptor); });
  // The query and the default file name. The name is asked for before the search result is known,
  // so a search without matches still leaves a file, with nothing in it.
  Type("zzz\r\r");
  At([&] {
    EXPECT_EQ(Line(16), "Sorry. No matches found.");
    EXPECT_EQ(Line(17), "Press any key to continue...");
  });
  Type("x");
  ReferenceList();
  EXPECT_EQ(testsupport::ReadFile("KARDIO.TXT"), "");
  EXPECT_TRUE(TextSwitches.Class && TextSwitches.Subject && TextSwitches.Descriptor);
}

TEST_F(ReferenceScreenTest, WaysOutWriteNoFile) {
  struct Case {
    const char* what;
    std::vector<ui::KeyCode> keys;
    int windowsLeft;
  };
  // The last case matters most for the switches: choosing "a" has already turned them off when the
  // empty query ends the run, so leaving there must restore them too.
  const std::vector<Case> cases = {
      {"QUIT item", {'q'}, 2},
      {"Esc at the field menu", {ui::KeyEsc}, 2},
      {"Q at the format prompt", {'n', 'q'}, 2},
      {"an empty query", {'d', 'a', ui::KeyEnter}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (ui::KeyCode key : c.keys) console_->PushKey(key);
    ReferenceList();
    EXPECT_EQ(app::WindowCount, c.windowsLeft);
    EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
    EXPECT_FALSE(testsupport::Exists("KARDIO.TXT"));
    EXPECT_TRUE(TextSwitches.Class && TextSwitches.Subject && TextSwitches.Descriptor);
  }
}

}  // namespace
}  // namespace exports
