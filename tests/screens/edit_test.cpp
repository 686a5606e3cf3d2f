// Editing and deleting the record on screen: rewriting with and without key changes, N
// restoring the stored values, the delete question and its refusals, read-only mode.
#include <gtest/gtest.h>

#include "app/dialogs.h"
#include "screens/edit.h"
#include "screens/record_display.h"
#include "tests/screens/screen_fixture.h"

namespace screens {
namespace {

using namespace ui;
using refdb::Field;

class EditTest : public screentest::ScreenTest {
 protected:
  // Record 1 shown in the record window, as the browse leaves it before E or D.
  void SetUp() override {
    ScreenTest::SetUp();
    number_ = Store({{Field::A1, "Smith, John"},
                     {Field::T1, "A history of bridges"},
                     {Field::SU, "Engineering"},
                     {Field::DE, "bridges steel"},
                     {Field::N1, "note one"}});
    OpenRecordWindow().HandOn();
    app::WindowCount = 1;
    app::RecordBuffer = Stored(number_);
    app::ClearRecordArea();
    ShowRecord(app::RecordBuffer);
    console_->ClearRecords();
  }
  // Whether a window with the grow animation opened (the "Updating indexes..." window is the
  // only one an accepted edit can open).
  bool AWindowGrew() const { return console_->TotalDelay() > 0; }

  std::int32_t number_ = 0;
};

constexpr const char* kEditBar =
    " Use ↓↑ to move between fields.  Home/End to move within field.     ESC = Done";

TEST_F(EditTest, ChangingOnlyANoteRewritesTheRecordWithoutTouchingAKey) {
  const auto keysBefore = std::vector{Key(1), Key(2), Key(3), Key(4)};
  At([&] {
    EXPECT_EQ(Rows(25, 25), std::string(kEditBar) + "\n");
    EXPECT_EQ(Rows(4, 4), " │ Auth:Smith, John                                                           │\n");
    EXPECT_EQ(AttrAt(4, 9), 0x70);  // the first field being edited
    EXPECT_EQ(TheConsole().GetCursorShape(), CursorShape::Underline);
  });
  for (int i = 0; i < 10; ++i) Keys({KeyDown});
  Type("second note");
  Keys({KeyEsc});
  At([&] { EXPECT_EQ(Row(25), "OK to file (y/n)?" + std::string(63, ' ')); });
  Type("Y");
  refdb::FlushCounter = 0;
  EditRecord(number_);
  EXPECT_FALSE(AWindowGrew());
  EXPECT_EQ(refdb::FlushCounter, 2);  // the counted flush before and after the form
  EXPECT_EQ(StoredField(number_, Field::N2), "second note");
  EXPECT_EQ(StoredField(number_, Field::A1), "Smith, John");
  EXPECT_EQ((std::vector{Key(1), Key(2), Key(3), Key(4)}), keysBefore);
  EXPECT_EQ(app::WindowCount, 1);
}

TEST_F(EditTest, ChangingTheAuthorAndDescriptorsUpdatesTheirKeysBehindTheWindow) {
  Keys({KeyEnd});
  for (int i = 0; i < 4; ++i) Keys({KeyBackspace});
  Type("Jane");
  for (int i = 0; i < 8; ++i) Keys({KeyDown});
  Keys({KeyEnd});
  Type("   iron");
  Keys({KeyPgDn});
  Type("y");
  refdb::FlushCounter = 0;
  EditRecord(number_);
  EXPECT_TRUE(AWindowGrew());
  // On the terminal with its texts while the keys were updated.
  const ui::Frame* updating = FirstFrameWithBox(4, 50, 7, 74);
  ASSERT_NE(updating, nullptr);
  EXPECT_TRUE(updating->Shows("│ Updating indexes...   │"));
  // Before and after the form, after the author key, and after the key update: the fourth.
  EXPECT_EQ(refdb::FlushCounter, 4);
  EXPECT_EQ(app::WindowCount, 1);
  EXPECT_EQ(Key(1), (testsupport::Entries{{"SMITH, JANE", number_}}));
  EXPECT_EQ(Key(4), (testsupport::Entries{{"BRIDGES", number_}, {"IRON", number_}, {"STEEL", number_}}));
  EXPECT_EQ(StoredField(number_, Field::DE), "bridges steel iron");
}

TEST_F(EditTest, EmptyingTheAuthorRemovesTheRecordFromTheAuthorKey) {
  Keys({KeyHome});
  for (int i = 0; i < 11; ++i) Keys({KeyDel});
  Keys({KeyEsc});
  Type("y");
  EditRecord(number_);
  EXPECT_EQ(StoredField(number_, Field::A1), "");
  EXPECT_TRUE(Key(1).empty());
}

TEST_F(EditTest, OnlyACaseChangeOfTheTitleChangesNoKey) {
  Keys({KeyDown, KeyDown, KeyRight, KeyRight});
  Type("H");
  Keys({KeyEsc});
  Type("y");
  EditRecord(number_);
  EXPECT_FALSE(AWindowGrew());
  EXPECT_EQ(StoredField(number_, Field::T1), "A History of bridges");
}

TEST_F(EditTest, NoBringsBackTheStoredValuesNotTheTypedOnes) {
  Type("XXXX");  // overwrites the start of the author
  Keys({KeyEsc});
  Type("n");
  At([&] {
    EXPECT_EQ(Cells(4, 9, 11), "Smith, John");
    EXPECT_EQ(TheConsole().CursorRow(), 4);
  });
  Keys({KeyEsc});
  Type("?y");  // AskYesNo beeps at other keys
  EditRecord(number_);
  EXPECT_EQ(StoredField(number_, Field::A1), "Smith, John");
  EXPECT_FALSE(AWindowGrew());
}

TEST_F(EditTest, ADeletedRecordIsNotEditedEvenInReadOnlyMode) {
  app::ReadOnlyMode = true;
  refdb::SetStatusWord(app::RecordBuffer, -1);
  EditRecord(number_);  // reads no key: the script is empty
  EXPECT_EQ(console_->KeysRead(), 0);
}

TEST_F(EditTest, ReadOnlyModeRefusesEditAndDelete) {
  app::ReadOnlyMode = true;
  const std::string screenBefore = TheConsole().ScreenText();
  At([&] {
    EXPECT_EQ(Rows(20, 22),
              " │  │ Error.                                         │                        │\n"
              " │  │ Use of this function is not authorized.        │                        │\n"
              " │  │ Press any key to continue.                     │                        │\n");
  });
  Type("e");
  EditRecord(number_);
  EXPECT_EQ(TheConsole().ScreenText(), screenBefore);
  Type("y");  // the key that closes the box; the delete never asks
  DeleteRecordScreen(number_);
  EXPECT_TRUE(refdb::RecordIsLive(Stored(number_)));
  EXPECT_EQ(StoredField(number_, Field::N1), "note one");
  EXPECT_EQ(app::WindowCount, 1);
}

TEST_F(EditTest, DeleteAsksAndOnlyYDeletes) {
  struct Answer {
    std::vector<KeyCode> keys;
    bool deletes;
  };
  for (const Answer& answer : {Answer{{'n'}, false}, Answer{{KeyEsc}, false},
                               Answer{{KeyDel}, false}, Answer{{'y'}, true}}) {
    SCOPED_TRACE(KeyName(answer.keys[0]));
    for (KeyCode key : answer.keys) console_->PushKey(key);
    DeleteRecordScreen(number_);
    EXPECT_EQ(refdb::RecordIsLive(Stored(number_)), !answer.deletes);
    EXPECT_EQ(app::WindowCount, 1);
  }
  EXPECT_TRUE(Key(1).empty());
  EXPECT_TRUE(Key(2).empty());
  EXPECT_TRUE(Key(3).empty());
  EXPECT_TRUE(Key(4).empty());
  EXPECT_EQ(Rows(12, 12), " │         Record Deleted.                                                    │\n");
}

TEST_F(EditTest, DeleteQuestionScreen) {
  At([&] {
    EXPECT_EQ(Rows(19, 24),
              " │  ┌──────────────────────────────────────────────────────────┐              │\n"
              " │  │                                                          │              │\n"
              " │  │ Are you sure you want to delete this record (y/n)?       │              │\n"
              " │  │                                                          │              │\n"
              " └──└──────────────────────────────────────────────────────────┘──────────────┘\n"
              "\n");
    EXPECT_EQ(TheConsole().CursorRow(), 21);
    EXPECT_EQ(TheConsole().CursorColumn(), 59);  // interior column 54
    EXPECT_EQ(TheConsole().GetCursorShape(), CursorShape::Underline);
    EXPECT_EQ(AttrAt(21, 7), 0x4F);
  });
  Type("q");
  DeleteRecordScreen(number_);
  EXPECT_TRUE(refdb::RecordIsLive(Stored(number_)));
}

}  // namespace
}  // namespace screens
