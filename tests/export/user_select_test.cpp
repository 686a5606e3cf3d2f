// The user-selected field export: the five layouts byte for byte, the selection by digits and
// the flags it leaves behind, the sort orders, and the dialogue on screen.
#include <gtest/gtest.h>

#include "app/record_text.h"
#include "export/user_select.h"
#include "report/user_select.h"
#include "tests/export/export_fixture.h"

namespace exports {
namespace {

using namespace exporttest;

// Exercises the user-selected export at two levels: the report functions that turn digits, a sort
// digit and a layout letter into text, and the screen dialogue that gathers those answers.
// SetSelectionFlags records the chosen groups in Selection and TextSwitches, and UserRecordText
// reads them, so a selection has to come before any text is built. Dialogue tests queue their keys
// and screen checks first, and these take effect once UserSelectedExport runs. The flags outlive a
// call, which is why the fixture clears them after each test.
class UserSelectTest : public ExportTest {
 protected:
  // The flags live outside the fixture, so without this a later test would start with the digits
  // chosen here. They are cleared before the base fixture takes its own state down.
  void TearDown() override {
    report::ClearSelectionFlags(Reports());
    ExportTest::TearDown();
  }
};

// One record's bytes under the program's flags.
std::string UserText(const refdb::Record& record, char layout) {
  // The flags are read at the moment of the call, so the same record gives different text after
  // another SetSelectionFlags.
  return report::UserRecordText(record, layout, Selection, TextSwitches);
}

// Every field has its own text, so a lost, repeated or misplaced one shows in the comparison. N3
// is not given, which lets the full-record test check that a gap inside the notes leaves no blank
// line.
refdb::Record Concrete() {
  return screentest::MakeRecord(
      {{Field::A1, "Knuth, D."}, {Field::A2, "Patashnik, O."}, {Field::T1, "Concrete math"},
       {Field::T2, "A foundation"}, {Field::T3, "Second ed"}, {Field::PB, "Addison-Wesley"},
       {Field::CL, "QA39"}, {Field::SU, "Mathematics"}, {Field::DE, "sums"}, {Field::N1, "n1"},
       {Field::N2, "n2"}, {Field::N4, "n4"}});
}

TEST_F(UserSelectTest, TheFiveLayoutsOfAFullRecord) {
  // All seven groups are on, so the five results differ only by layout.
  report::SetSelectionFlags(Reports(), "1234567");
  const std::string start = "\r\n\r\n";
  struct Case {
    char layout;
    std::string expected;
  };
  // A joins the authors on one line and gives every other field its own; B does the same but
  // indents all after the authors by four blanks. C tags each field and keeps A1 and A2 apart. D
  // indents the authors instead, one to a line. E runs the fields together as a paragraph.
  const Case cases[] = {
      {'A', start + Crlf({"Knuth, D. Patashnik, O.", "Concrete math", "A foundation", "Second ed",
                          "Addison-Wesley", "QA39", "Mathematics", "sums", "n1", "n2", "n4"})},
      {'B', start + Crlf({"Knuth, D. Patashnik, O.", "    Concrete math", "    A foundation",
                          "    Second ed", "    Addison-Wesley", "    QA39", "    Mathematics",
                          "    sums", "    n1", "    n2", "    n4"})},
      {'C', start + Crlf({"A1: Knuth, D.", "A2: Patashnik, O.", "T1: Concrete math",
                          "T2: A foundation", "T3: Second ed", "PB: Addison-Wesley", "CL: QA39",
                          "SU: Mathematics", "DE: sums", "N1: n1", "N2: n2", "N4: n4"})},
      {'D', start + Crlf({"    Knuth, D.", "    Patashnik, O.", "Concrete math", "A foundation",
                          "Second ed", "Addison-Wesley", "QA39", "Mathematics", "sums", "n1",
                          "n2", "n4"})},
      // A2 ends in a period already; PB and the notes end the only lines.
      {'E', start + "\tKnuth, D. Patashnik, O. Concrete math A foundation Second ed."
                    " Addison-Wesley.\r\n QA39 Mathematics sums\r\n\tn1 n2 n4\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(UserText(Concrete(), c.layout), c.expected);
  }
}

TEST_F(UserSelectTest, ParagraphLayoutPunctuationAndLineEnds) {
  struct Case {
    const char* what;
    const char* digits;
    std::vector<std::pair<Field, std::string>> fields;
    std::string expected;
  };
  // In the first case "Smith, J" gains a period, "Why?" keeps its own mark, and "Pub" gains a
  // period and ends the line. The notes start a new line with a tab and close it. The tab before
  // the authors belongs to group 1, so the cases with digit 2 alone begin with a blank. The period
  // follows the last title written, not T1 when T2 comes after it.
  const std::vector<Case> cases = {
      {"a title ending in a question mark", "12357",
       {{Field::A1, "Smith, J"}, {Field::T1, "Why?"}, {Field::PB, "Pub"}, {Field::SU, "Sub"},
        {Field::N1, "a"}, {Field::N2, "b"}},
       "\r\n\r\n\tSmith, J. Why? Pub.\r\n Sub\r\n\ta b\r\n"},
      {"no publisher and no notes: one line", "1234567",
       {{Field::A1, "A"}, {Field::T1, "T"}, {Field::CL, "C"}},
       "\r\n\r\n\tA. T. C"},
      {"T2 without T3, a closing parenthesis", "2",
       {{Field::T1, "One"}, {Field::T2, "(two)"}, {Field::T3, ""}},
       "\r\n\r\n One (two)"},
      {"T3 is left out without T2", "2",
       {{Field::T1, "One"}, {Field::T3, "three"}},
       "\r\n\r\n One."},
      {"notes after an empty N1 are not written", "7",
       {{Field::N2, "n2"}},
       "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case brings its own digits, and a new selection replaces the one before it.
    report::SetSelectionFlags(Reports(), c.digits);
    refdb::Record record = screentest::MakeRecord({});
    for (const auto& [field, text] : c.fields) refdb::SetFieldText(record, field, text);
    EXPECT_EQ(UserText(record, 'E'), c.expected);
  }
}

TEST_F(UserSelectTest, DigitsSelectGroupsInAnyOrderAndOtherCharactersAreIgnored) {
  refdb::Record record = Concrete();
  report::SetSelectionFlags(Reports(), "12");
  const std::string authorsAndTitles = UserText(record, 'A');
  EXPECT_EQ(authorsAndTitles,
            "\r\n\r\n" + Crlf({"Knuth, D. Patashnik, O.", "Concrete math", "A foundation",
                               "Second ed"}));
  // The layout fixes the order of the groups, so "21" writes the authors first as well. The
  // repeated 2 in "2 1 2" does not write the titles twice.
  for (const char* digits : {"21", "1,2", "2 1 2", "x1y2"}) {
    report::SetSelectionFlags(Reports(), digits);
    EXPECT_EQ(UserText(record, 'A'), authorsAndTitles) << digits;
  }
  // No group belongs to 8 or 9. The record has text in all seven groups, so the bare line ends
  // also show that the earlier 1 and 2 were dropped.
  report::SetSelectionFlags(Reports(), "89");
  for (char layout : {'A', 'B', 'C', 'D', 'E'}) EXPECT_EQ(UserText(record, layout), "\r\n\r\n");
  // A group whose first field is empty is not written, whatever follows it.
  report::SetSelectionFlags(Reports(), "127");
  // A2, T2 and N2 are filled while A1, T1 and N1 are not. In layout C any field that slipped
  // through would show with its tag.
  EXPECT_EQ(UserText(screentest::MakeRecord({{Field::A2, "a2"}, {Field::T2, "t2"},
                                             {Field::N2, "n2"}}),
                     'C'),
            "\r\n\r\n");
}

TEST_F(UserSelectTest, TheFlagsStaySetAndTheRecordTextFollowsThem) {
  Store({{Field::A1, "Adams"}, {Field::T1, "Databases"}, {Field::CL, "QA76.9"},
         {Field::SU, "Computing"}, {Field::DE, "computers"}});
  app::TextFileWriter out("USERLIST.TXT", app::TextFileWriter::Mode::Create);
  // The result is the number of records written.
  EXPECT_EQ(report::WriteUserSelected(Reports(), "12", '1', 'A', out), 1);
  out.Close();
  // The groups are split over two sets of flags: digits 4, 5 and 6 are held in TextSwitches, and
  // 1, 2, 3 and 7 in Selection.
  EXPECT_FALSE(TextSwitches.Class || TextSwitches.Subject || TextSwitches.Descriptor);
  EXPECT_TRUE(Selection.Author && Selection.Title);
  EXPECT_FALSE(Selection.Publisher || Selection.Notes);
  // The stored record has a class, subject and descriptor, yet the ordinary record text leaves
  // them out, because the export does not put the flags back when it ends.
  EXPECT_EQ(RecordTextLines(Stored(1), "None"),
            (Lines{"", "Adams", "     Databases", "", ""}));
}

TEST_F(UserSelectTest, EachSortDigitGivesItsOrder) {
  // Record numbers 1 to 4 in four different orders.
  Store({{Field::A1, "Baker"}, {Field::T1, "Delta"}, {Field::PB, "Cpub"}, {Field::CL, "A1"},
         {Field::SU, "Bsub"}});
  Store({{Field::A1, "Adams"}, {Field::T1, "Charlie"}, {Field::PB, "Dpub"}, {Field::CL, "B1"},
         {Field::SU, "Asub"}});
  Store({{Field::A1, "Dent"}, {Field::T1, "Alpha"}, {Field::PB, "Apub"}, {Field::CL, "C1"},
         {Field::SU, "Dsub"}});
  Store({{Field::A1, "Cole"}, {Field::T1, "Bravo"}, {Field::PB, "Bpub"}, {Field::CL, "D1"},
         {Field::SU, "Csub"}});
  struct Case {
    char sortDigit;
    std::string authors;
  };
  // Each string gives the initials of the authors in the expected order. For digit 2 the titles
  // run Alpha, Bravo, Charlie, Delta, which belong to Dent, Cole, Adams and Baker, hence DCAB.
  const Case cases[] = {{'1', "ABCD"}, {'2', "DCAB"}, {'3', "DCBA"}, {'4', "BADC"}, {'5', "ABCD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sortDigit);
    app::TextFileWriter out("sorted.txt", app::TextFileWriter::Mode::Create);
    // Only the authors are selected for output, so digits 2 to 5 sort on a field that is not
    // itself written.
    EXPECT_EQ(report::WriteUserSelected(Reports(), "1", c.sortDigit, 'A', out), 4);
    out.Close();
    std::string expected;
    for (char a : c.authors) {
      expected += "\r\n\r\n";
      expected += a == 'A' ? "Adams" : a == 'B' ? "Baker" : a == 'C' ? "Cole" : "Dent";
      expected += "\r\n";
    }
    EXPECT_EQ(testsupport::ReadFile("sorted.txt"), expected);
  }
  app::TextFileWriter out("none.txt", app::TextFileWriter::Mode::Create);
  // There is no sixth sort order. The answer is -1, which cannot be mistaken for a count of
  // records.
  EXPECT_EQ(report::WriteUserSelected(Reports(), "1", '6', 'A', out), -1);
}

TEST_F(UserSelectTest, TheDialogueAsksUntilTheAnswersAreValid) {
  Store({{Field::A1, "Adams"}, {Field::T1, "Zebra"}, {Field::SU, "Zoology"}});
  Store({{Field::A1, "Baker"}, {Field::T1, "Apple"}, {Field::SU, "Botany"}});
  OpenMainMenuWindows();
  // The block runs when the script reaches it, while the dialogue waits for its first key, so it
  // sees the opening screen.
  At([&] {
    EXPECT_EQ(Cells(2, 3, 76).substr(0, 32), "\xDA\xC4 User-Selected Fields / Sort \xC4");
    EXPECT_EQ(AttrAt(2, 5), 0x30);
    EXPECT_EQ(Cells(4, 5, 71), "This option allows you to select which fields to include in your output");
    EXPECT_EQ(Cells(7, 5, 60), "1 - Author   3 - Publisher       5 - Subject      7 - Notes ");
    EXPECT_EQ(Cells(8, 5, 48), "2 - Title    4 - Classification  6 - Descriptors");
    EXPECT_EQ(Cells(19, 5, 48), "Do you want to continue with this option (y/n)? ");
    EXPECT_EQ(ui::TheConsole().CursorRow(), 19);
    // The prompt starts in column 5 and is 48 characters long, blank included, so the cursor waits
    // in column 53.
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 53);
  });
  Type("y");
  Type("\r");     // an empty line asks again
  Type("71\r");
  At([&] {
    EXPECT_EQ(Cells(19, 5, 20), "Enter field #'s:  71");
    EXPECT_EQ(Cells(20, 5, 37), "Use fields as entered above (Y/N/Q)? ");
  });
  Type("n");      // asks for the digits again
  Type("12\ry");
  At([&] { EXPECT_EQ(Cells(20, 5, 41), "Sort output on field number (1 2 3 4 5): "); });
  // 9 is not among the digits offered, so the same question stays and takes the 2 that follows.
  Type("9");
  Type("2");
  At([&] {
    EXPECT_EQ(Cells(20, 5, 52), "Enter name for output file (RETURN = USERLIST.TXT): ");
  });
  Type("\r");
  At([&] { EXPECT_EQ(Cells(20, 5, 26), "Format (A, B, C, D or E): "); });
  // A letter outside A to E is passed over; a small one is accepted and shown as a capital.
  Type("x");
  Type("c");
  UserSelectedExport();
  // Sorting by title puts Apple before Zebra, although the Adams record was stored first. The
  // subjects are missing because only groups 1 and 2 were confirmed.
  EXPECT_EQ(testsupport::ReadFile("USERLIST.TXT"),
            "\r\n\r\n" + Crlf({"A1: Baker", "T1: Apple"}) + "\r\n\r\n" +
                Crlf({"A1: Adams", "T1: Zebra"}));
  EXPECT_EQ(Cells(20, 5, 28), "Format (A, B, C, D or E):  C");
  EXPECT_EQ(app::WindowCount, 3);  // the export menu closes the window
  // Every key was taken by some prompt; a question that was skipped would leave keys behind.
  EXPECT_EQ(console_->ScriptLeft(), 0u);
}

TEST_F(UserSelectTest, ATypedNameIsUsedAsTypedAndTheDigitsSetTheFlags) {
  Store({{Field::A1, "Adams"}});
  OpenMainMenuWindows();
  // The keys answer in turn: y to go on, digits 57, y to confirm, sort digit 1, the file name,
  // layout e.
  Type("y57\ry1my list.txt\re");
  UserSelectedExport();
  EXPECT_TRUE(testsupport::Exists("my list.txt"));
  EXPECT_EQ(Cells(20, 5, 28), "Format (A, B, C, D or E):  E");
  EXPECT_FALSE(Selection.Author);
  EXPECT_TRUE(TextSwitches.Subject && Selection.Notes);
}

TEST_F(UserSelectTest, NOrQLeavesWithoutAFile) {
  OpenMainMenuWindows();
  // The first two leave at the opening question, the third at the confirmation after digits were
  // already entered.
  for (const char* keys : {"n", "N", "y12\rq"}) {
    SCOPED_TRACE(keys);
    Type(keys);
    UserSelectedExport();
    EXPECT_FALSE(testsupport::Exists("USERLIST.TXT"));
    // Two windows are those of the main menu. Leaving early closes the dialogue's own window,
    // unlike a finished export, which still has three open.
    EXPECT_EQ(app::WindowCount, 2);
    EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
  }
}

}  // namespace
}  // namespace exports
