// The ADD screen: filing, the blank-record rules, N, A and other answers, the status texts,
// the slot a new record takes, and the fatal end of a failed record add.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "recstore/file_layer.h"
#include "screens/add.h"
#include "screens/record_form.h"
#include "tests/screens/screen_fixture.h"

namespace screens {
namespace {

using namespace ui;
using refdb::Field;

constexpr const char* kEnterData =
    " Enter data in fields above.      Press RETURN in last field or ESC when done. ";
constexpr const char* kFileIt =
    " File this Record?  [Y]es  [N]o  [A]bandon this record                          ";
constexpr const char* kBlank =
    " BLANK RECORD. O.K to abandon this one (y/n)?                                   ";
constexpr const char* kFiled = "Record Filed.  Add another to the database (y/n)?";
constexpr const char* kTryAgain =
    "Do you want to try adding a record again (y/n)?                                 ";

class AddTest : public screentest::ScreenTest {
 protected:
  // The status line without its trailing blanks.
  static std::string Status() { return Rows(25, 25).substr(0, Rows(25, 25).size() - 1); }
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  void ExpectStatus(const char* text) {
    At([text] { EXPECT_EQ(Status(), Trim(text)); });
  }
};

TEST_F(AddTest, FilesARecordWithItsKeysAndReturnsOnN) {
  app::ShowStatusLine();
  At([&] {
    EXPECT_EQ(Rows(2, 5),
              " ┌──────────────────────────────│ add a record │──────────────────────────────┐\n"
              " │                                                                            │\n"
              " │ Auth:                                                                      │\n"
              " │     :                                                                      │\n");
    EXPECT_EQ(Row(25), kEnterData + Row(25).substr(79));
    EXPECT_EQ(TheConsole().CursorRow(), 4);
    EXPECT_EQ(TheConsole().CursorColumn(), 9);
    EXPECT_EQ(TheConsole().GetCursorShape(), CursorShape::Underline);
    EXPECT_EQ(AttrAt(4, 9), 0x70);
  });
  Type("Darwin, Charles\r\rOn the origin of species\r\r\rMurray, London\r575.01\rEvolution\r"
       "natural   selection, variation\rfirst edition");
  Keys({KeyEsc});
  ExpectStatus(kFileIt);
  Type("y");
  At([&] {
    EXPECT_EQ(Row(25).substr(0, 73), std::string(kFiled) + std::string(73 - 49, ' '));
    EXPECT_EQ(app::WindowCount, 1);  // the adding window has closed again
  });
  Type("n");
  AddRecords();
  EXPECT_EQ(app::WindowCount, 0);
  EXPECT_EQ(app::CurrentRecordNumber, 1);
  EXPECT_NE(Row(25).find("Records: 1"), std::string::npos) << Row(25);
  refdb::Record stored = Stored(1);
  EXPECT_TRUE(refdb::RecordIsLive(stored));
  EXPECT_EQ(refdb::FieldText(stored, Field::A1), "Darwin, Charles");
  EXPECT_EQ(refdb::FieldText(stored, Field::T1), "On the origin of species");
  EXPECT_EQ(refdb::FieldText(stored, Field::PB), "Murray, London");
  EXPECT_EQ(refdb::FieldText(stored, Field::CL), "575.01");
  EXPECT_EQ(refdb::FieldText(stored, Field::SU), "Evolution");
  EXPECT_EQ(refdb::FieldText(stored, Field::DE), "natural selection, variation");
  EXPECT_EQ(refdb::FieldText(stored, Field::N1), "first edition");
  EXPECT_EQ(Key(1), (testsupport::Entries{{"DARWIN, CHARLES", 1}}));
  EXPECT_EQ(Key(4), (testsupport::Entries{{"NATURAL", 1}, {"SELECTION", 1}, {"VARIATION", 1}}));
  // The adding window stood on the terminal with its texts while the record was added.
  const ui::Frame* adding = FirstFrameWithBox(4, 50, 7, 74);
  ASSERT_NE(adding, nullptr);
  EXPECT_TRUE(adding->Shows("│ One moment. Adding    │"));
  EXPECT_TRUE(adding->Shows("│ to file and indexing. │"));
}

TEST_F(AddTest, AddsRecordsOneAfterAnotherEachFromAnEmptyForm) {
  Type("First\r");
  Keys({KeyEsc});
  Type("Yy");
  At([&] { EXPECT_EQ(Rows(4, 4), " │ Auth:                                                                      │\n"); });
  Keys({KeyEsc});  // the second form starts empty: nothing of the first is carried over
  ExpectStatus(kBlank);
  Type("N");
  Type("Second");
  Keys({KeyPgDn});
  Type("Yn");
  AddRecords();
  EXPECT_EQ(StoredField(1, Field::A1), "First");
  EXPECT_EQ(StoredField(2, Field::A1), "Second");
  EXPECT_EQ(recstore::RecordsInUse(refdb::Database), 2);
}

TEST_F(AddTest, EscOnAnEmptyFormAndYAbandonsTheBlankRecord) {
  Keys({KeyEsc});
  ExpectStatus(kBlank);
  Type("y");
  ExpectStatus(kTryAgain);
  Type("n");
  AddRecords();
  EXPECT_EQ(recstore::RecordSlots(refdb::Database), 1);
  EXPECT_EQ(app::WindowCount, 0);
}

TEST_F(AddTest, OnlyTheAuthorTitlePublisherAndFirstNoteMakeARecordNotBlank) {
  // Subject, class, descriptors and a later note alone: blank, never filed.
  Keys({KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown});
  Type("QA 76\rComputing\rterm\r\rsecond note");
  Keys({KeyEsc});
  ExpectStatus(kBlank);
  Type("Y");
  ExpectStatus(kTryAgain);
  Type("y");
  // Only N1: filed.
  for (int i = 0; i < 9; ++i) Keys({KeyDown});
  Type("a note");
  Keys({KeyEsc});
  ExpectStatus(kFileIt);
  Type("Yn");
  AddRecords();
  EXPECT_EQ(recstore::RecordsInUse(refdb::Database), 1);
  EXPECT_EQ(StoredField(1, Field::N1), "a note");
  EXPECT_EQ(StoredField(1, Field::SU), "");
}

TEST_F(AddTest, NKeepsTheTypedValuesAndRunsTheFormFromItsFirstField) {
  Type("Kept\rKept too");
  Keys({KeyEsc});
  Type("N");
  At([&] {
    EXPECT_EQ(TheConsole().CursorRow(), 4);  // back in the first field
    EXPECT_EQ(Cells(5, 9, 8), "Kept too");
  });
  Keys({KeyEnd});
  Type("!");
  Keys({KeyEsc});
  Type("x");  // any other answer: the form again, values unchanged
  Keys({KeyEsc});
  Type("Yn");
  AddRecords();
  EXPECT_EQ(StoredField(1, Field::A1), "Kept!");
  EXPECT_EQ(StoredField(1, Field::A2), "Kept too");
}

TEST_F(AddTest, AAbandonsAtOnceWithoutTheClosingQuestion) {
  screentest::SnapshotBackend& snapshots = SnapshotAtDelay(400);
  app::WindowCount = 1;  // the logo window below
  Type("Not filed");
  Keys({KeyEsc});
  Type("a");
  AddRecords();
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  EXPECT_EQ(recstore::RecordSlots(refdb::Database), 1);
  EXPECT_EQ(app::WindowCount, 1);
  ASSERT_EQ(snapshots.Snapshots().size(), 1u);
  EXPECT_EQ(SnapshotRows(snapshots.Snapshots()[0], 25, 25),
            " Aborting this record. It will not be added to the database...\n");
  EXPECT_NE(Row(25).find("No SaveFile"), std::string::npos);  // the normal status line again
}

TEST_F(AddTest, ANewRecordTakesTheSlotOfTheLastDeletedOne) {
  Store({{Field::A1, "one"}});
  Store({{Field::A1, "two"}});
  Store({{Field::A1, "three"}});
  Remove(2);
  Type("new");
  Keys({KeyEsc});
  Type("yn");
  AddRecords();
  EXPECT_EQ(app::CurrentRecordNumber, 2);
  EXPECT_EQ(StoredField(2, Field::A1), "new");
  EXPECT_EQ(recstore::RecordSlots(refdb::Database), 4);
}

// The record store refuses the add (a full disk at the marker, or part-way through the record's
// slot): the program ends with a failing exit status and "Fatal Error: " and the store's text
// on standard error, written after the terminal is restored; the database it leaves opens again
// without a repair, with no partial slot at its end.
TEST_F(AddTest, AFailedRecordAddEndsTheProgramWithTheDatabaseClosed) {
  Store({{Field::A1, "before"}});
  ASSERT_TRUE(refdb::CloseDatabase());
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    long write;         // the write that fails, counted from the open
    std::size_t bytes;  // what it still moves
  };
  for (Case c : {Case{1, recstore::FaultInjectingFileSystem::npos}, Case{2, 300}}) {
    SCOPED_TRACE(c.write);
    ASSERT_TRUE(refdb::OpenDatabase());
    EXPECT_EXIT(
        {
          static recstore::FaultInjectingFileSystem faults(recstore::DefaultFileSystem());
          recstore::SetFileSystem(&faults);
          faults.CountOnly({recstore::FileOp::Write});
          faults.FailAt(c.write, ENOSPC, c.bytes);
          Type("doomed");
          Keys({KeyEsc});
          Type("y");
          AddRecords();
          std::fputs("AddRecords returned\n", stderr);
        },
        // A sanitizer build may note after it that a thread of this process (the file layer's
        // writer) is not in the forked child.
        ::testing::ExitedWithCode(1), "Fatal Error: [^\n]+\n(==[0-9]+==[^\n]*\n)*$");
    // This process made no change since it opened the database: close it without writing, then
    // open what the ended program left.
    recstore::FileBlockClose(refdb::Database);
    EXPECT_EQ(std::filesystem::file_size("KARD5.DAT"), 2000u);
    ASSERT_TRUE(refdb::OpenDatabase()) << recstore::IsamError;
    EXPECT_EQ(recstore::RecordsInUse(refdb::Database), 1);
    ASSERT_TRUE(refdb::CloseDatabase());
  }
  ASSERT_TRUE(refdb::OpenDatabase());
}

}  // namespace
}  // namespace screens
