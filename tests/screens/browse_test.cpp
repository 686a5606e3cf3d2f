// The LIST screen over live and deleted slots: titles, clicks, the record layout and its
// colours, clamping at both ends, the empty-record page, and the E, D and S keys.
#include <gtest/gtest.h>

#include "screens/browse.h"
#include "tests/screens/screen_fixture.h"

namespace screens {
namespace {

using namespace ui;
using refdb::Field;

// Runs the LIST screen from a queued script: each test stores its records, queues keys with Type
// or Keys and checks with At, and only then calls ListBrowse, which works through the queue. A
// check therefore sees the screen as the keys before it left it, while the expectations after the
// call see the final state. Every script has to end in q or Q, because that is the key that makes
// ListBrowse return.
class BrowseTest : public screentest::ScreenTest {
 protected:
  void StoreFive() {
    // The text carries the record number, so in a fresh database "Author 4" on the screen proves
    // that slot 4 was read, not merely that the counter in the frame says 4.
    for (int i = 1; i <= 5; ++i)
      Store({{Field::A1, "Author " + std::to_string(i)}, {Field::T1, "Title " + std::to_string(i)}});
  }
  // The number of 450 Hz clicks so far.
  int Clicks() const {
    // Both values of a tone must match, so other sounds are left out. The count is never reset
    // during a test, which makes the expected numbers running totals: one further click turns 2
    // into 3.
    int n = 0;
    for (const ToneRecord& tone : console_->Tones()) n += tone == ToneRecord{450, 1};
    return n;
  }
  // Row 2 is the top border of the record window and carries both the First/Last label and the
  // "Rec: n of m" counter. It is read at the moment of the call, so the state between two keys is
  // only seen from within At.
  static std::string TopFrame() { return Row(2); }
};

// 78 characters, the last one a blank. Rows drops trailing blanks, so a comparison with it cuts
// this text to 77, while one with Row can use all 78.
constexpr const char* kLiveBar =
    " [F] Forward   [B] Backward   [E] Edit   [D] Delete   [S]end to Disk   [Q]uit ";

TEST_F(BrowseTest, ShowsARecordInTheRecordWindowWithItsLabelsAndColours) {
  // N2 to N5 stay empty to show that unused fields keep their rows. The 70 characters of N6 fill
  // columns 9 to 78 exactly, so the longest line must reach the border in column 79 without
  // overwriting it.
  Store({{Field::A1, "Gould, Stephen Jay"},
         {Field::A2, "Eldredge, Niles"},
         {Field::T1, "Punctuated equilibria:"},
         {Field::T2, "an alternative to phyletic gradualism"},
         {Field::T3, "(reprint)"},
         {Field::PB, "Freeman, San Francisco, 1972"},
         {Field::CL, "QH 366 .G68"},
         {Field::SU, "Evolution"},
         {Field::DE, "tempo mode speciation"},
         {Field::N1, "pp. 82-115"},
         {Field::N6, std::string(70, 'z')}});
  At([&] {
    EXPECT_EQ(Rows(2, 25),
              " ┌─ Last Record  ─────────────────────────────────────────────── Rec: 1 of 1 ─┐\n"
              " │                                                                            │\n"
              " │ Auth:Gould, Stephen Jay                                                    │\n"
              " │     :Eldredge, Niles                                                       │\n"
              " │                                                                            │\n"
              " │ Titl:Punctuated equilibria:                                                │\n"
              " │     :an alternative to phyletic gradualism                                 │\n"
              " │     :(reprint)                                                             │\n"
              " │                                                                            │\n"
              " │ Publ:Freeman, San Francisco, 1972                                          │\n"
              " │Class:QH 366 .G68                                                           │\n"
              " │ Subj:Evolution                                                             │\n"
              " │ Desc:tempo mode speciation                                                 │\n"
              " │                                                                            │\n"
              " │ Note:pp. 82-115                                                            │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz│\n"
              " │                                                                            │\n"
              " └────────────────────────────────────────────────────────────────────────────┘\n"
              "\n" +
                  std::string(kLiveBar).substr(0, 77) + "\n");
    // Labels light grey on blue, field text white on blue, titles light grey on blue, the bar
    // in the status colours.
    EXPECT_EQ(AttributeGrid({{0x17, 'l'}, {0x1F, 'w'}, {0x30, 's'}}, '.', 2, 4),
              ".wwllllllllllllllwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwlllllllllllllww.\n"
              ".wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww.\n"
              ".wllllllwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww.\n");
    // The bar is 78 characters: columns 79 and 80 keep what was there.
    EXPECT_EQ(AttributeGrid({{0x30, 's'}}, '.', 25, 25), std::string(78, 's') + "..\n");
    // The browse waits for single command keys and has no input field, so no cursor may show.
    EXPECT_EQ(TheConsole().GetCursorShape(), CursorShape::Hidden);
  });
  Type("q");
  // Nothing queued above has run until this call; the At block is checked when the screen has been
  // drawn and before q is read.
  ListBrowse();
  EXPECT_EQ(app::WindowCount, 1);  // the record window stays for the main loop to close
  EXPECT_EQ(Clicks(), 2);          // record 1 is both the first and the last
}

TEST_F(BrowseTest, LabelsAreWhiteAfterSwitchM) {
  // Must be set before ListBrowse draws anything. The value ends up as the background half of the
  // bar's attribute, 7 giving 0x70, and it also switches the labels from 0x17 to 0x1F.
  app::StatusBackground = 7;
  Store({{Field::A1, "A"}});
  At([&] {
    // Column 4 of row 4 is the first letter of the "Auth:" label, not field text, which starts in
    // column 9.
    EXPECT_EQ(AttrAt(4, 4), 0x1F);
    EXPECT_EQ(AttrAt(25, 1), 0x70);
  });
  Type("Q");
  ListBrowse();
}

TEST_F(BrowseTest, StartsAtTheLastSlotAndClampsAtBothEnds) {
  StoreFive();
  At([&] {
    // The browse opens on the highest slot, not on record 1, and arriving at an end already gives
    // the first click.
    EXPECT_EQ(app::CurrentRecordNumber, 5);
    EXPECT_NE(TopFrame().find("Rec: 5 of 5"), std::string::npos);
    EXPECT_NE(TopFrame().find(" Last Record "), std::string::npos);
    EXPECT_NE(Row(4).find("Author 5"), std::string::npos);
    EXPECT_EQ(Clicks(), 1);
  });
  Type("f");  // past the end: the last record again, with another click
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 5);
    EXPECT_EQ(Clicks(), 2);
  });
  // Record 4 lies between the ends: the label must go and no click is added, so the total stays at
  // 2.
  Type("B");
  At([&] {
    // The line of 29 frame characters in white on blue wipes out the label.
    for (int column = 4; column <= 32; ++column) {
      EXPECT_EQ(TheConsole().At(2, column).ch, 0xC4) << column;
      EXPECT_EQ(AttrAt(2, column), 0x1F) << column;
    }
    // Searching for "Record" tests the label alone, since the counter contains only "Rec:".
    EXPECT_EQ(TopFrame().find("Record"), std::string::npos);
    EXPECT_NE(TopFrame().find("Rec: 4 of 5"), std::string::npos);
    EXPECT_NE(Row(4).find("Author 4"), std::string::npos);
    EXPECT_EQ(Clicks(), 2);
  });
  // Passes 3 and 2 silently and reaches 1; only that last step clicks, taking the total from 2 to
  // 3.
  Type("bbb");
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 1);
    EXPECT_NE(TopFrame().find(" First Record "), std::string::npos);
    EXPECT_NE(Row(7).find("Title 1"), std::string::npos);
    EXPECT_EQ(Clicks(), 3);
  });
  // A step before the first record stays on 1 and clicks again, as F does at the other end.
  Type("b");
  At([&] {
    EXPECT_EQ(app::CurrentRecordNumber, 1);
    EXPECT_EQ(Clicks(), 4);
  });
  Type("x? Q");  // unlisted keys are ignored; the blank shows the record again
  ListBrowse();
  // The fifth click comes from the blank, which draws record 1 again and so counts as another
  // arrival at an end; x and ? add nothing.
  EXPECT_EQ(Clicks(), 5);
  EXPECT_EQ(console_->ScriptLeft(), 0u);
}

// Deleted slots are not skipped: the counter runs over slots, so a gap has a page of its own.
TEST_F(BrowseTest, ADeletedSlotIsAnEmptyRecordPageCountedInTheTotal) {
  StoreFive();
  Remove(3);
  // From 5 by way of 4 to the deleted slot 3.
  Type("bb");
  At([&] {
    EXPECT_NE(TopFrame().find("Rec: 3 of 5"), std::string::npos);
    // Besides the text of the page this covers row 25, where Edit, Delete and Send to Disk are no
    // longer offered.
    EXPECT_EQ(Rows(3, 25),
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │ Empty record.                                                              │\n"
              " │                                                                            │\n"
              " │ The structure of this record will be used again when new records are       │\n"
              " │ added to your database.                                                    │\n"
              " │                                                                            │\n"
              " │ If you begin to accumulate a large number of empty records in your         │\n"
              " │ file (and do not envision adding new records soon), you may purge these    │\n"
              " │ empty records from your database by running the file rebuild utility       │\n"
              " │ KARD5Rx.                                                                   │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " │                                                                            │\n"
              " └────────────────────────────────────────────────────────────────────────────┘\n"
              "\n"
              " [F] Forward   [B] Backward                                            [Q]uit\n");
  });
  // E on a deleted slot does nothing; D says it is blank.
  Type("e");
  At([&] { EXPECT_NE(Row(9).find("Empty record."), std::string::npos); });
  // The refusal comes at once, without the question whether to delete.
  Type("d");
  At([&] {
    EXPECT_EQ(Rows(19, 24),
              " │  ┌──────────────────────────────────────────────────────────┐              │\n"
              " │  │ Error.                                                   │              │\n"
              " │  │ Record already blank. Cannot be deleted.                 │              │\n"
              " │  │ Press any key to continue.                               │              │\n"
              " └──└──────────────────────────────────────────────────────────┘──────────────┘\n"
              "\n");
    // The shadow takes attribute 7 and keeps the characters beneath.
    EXPECT_EQ(AttrAt(20, 65), 0x07);
    // The box covers rows 19 to 23 and columns 5 to 64, so its shadow is found in column 65 at the
    // right and in row 24 below.
    EXPECT_EQ(AttrAt(24, 7), 0x07);
  });
  Type(" ");  // the key that closes the box
  // The refused delete left the browse on slot 3, so one step back lands on record 2.
  Type("b");
  At([&] { EXPECT_NE(Row(4).find("Author 2"), std::string::npos); });
  Type("q");
  ListBrowse();
  EXPECT_EQ(app::WindowCount, 1);
  // Four records in use against "of 5" in the frame: the total on screen includes the deleted
  // slot.
  EXPECT_EQ(recstore::RecordsInUse(refdb::Database), 4);
}

TEST_F(BrowseTest, AnEmptyDatabaseShowsZeroOfZero) {
  // Without any slot to read, the buffer keeps this content. Its status alone would pass for a
  // live record, yet the empty page is expected.
  refdb::ClearRecord(app::RecordBuffer);  // a live empty record left in the buffer
  At([&] {
    EXPECT_NE(TopFrame().find(" Last Record "), std::string::npos);
    EXPECT_NE(TopFrame().find("Rec: 0 of 0"), std::string::npos);
    EXPECT_NE(Row(9).find("Empty record."), std::string::npos);
  });
  Type("fbq");
  ListBrowse();
  // Neither F nor B may move to a slot that does not exist, so the number stays 0 and is not
  // clamped to 1.
  EXPECT_EQ(app::CurrentRecordNumber, 0);
}

TEST_F(BrowseTest, ASingleRecordKeepsTheLastRecordLabel) {
  Store({{Field::A1, "Only"}});
  // The only record is first and last at once; the label for the last one wins.
  At([&] { EXPECT_NE(TopFrame().find(" Last Record "), std::string::npos); });
  Type("Q");
  ListBrowse();
}

TEST_F(BrowseTest, DeletingTheShownRecordShowsTheSlotAsEmpty) {
  StoreFive();
  // b moves to record 4 first, so the deletion hits a record in the middle and not the one the
  // browse starts on.
  Type("bd");
  At([&] {
    EXPECT_NE(Row(21).find("Are you sure you want to delete this record (y/n)?"), std::string::npos);
  });
  Type("y");
  At([&] {
    // After the delete the browse stays on the same slot and draws it again instead of moving to a
    // neighbour.
    EXPECT_EQ(app::CurrentRecordNumber, 4);
    EXPECT_NE(Row(9).find("Empty record."), std::string::npos);
    EXPECT_EQ(std::string(Row(25)).substr(0, 28), " [F] Forward   [B] Backward ");
  });
  Type("q");
  ListBrowse();
  // Reads the slot back from the database, since the page on screen alone would not prove that the
  // deletion was stored.
  EXPECT_FALSE(refdb::RecordIsLive(Stored(4)));
  EXPECT_EQ(recstore::RecordsInUse(refdb::Database), 4);
  EXPECT_EQ(app::WindowCount, 1);
}

TEST_F(BrowseTest, SendsTheShownRecordToTheSaveFileAndEndsWithTheStatusLine) {
  StoreFive();
  // Steps back to record 4 before sending, so the file must hold the shown record rather than the
  // last one.
  Type("bsQ");
  ListBrowse();
  // Compares the whole file: one record, with the line breaks before and after it, and nothing of
  // the other four.
  EXPECT_EQ(testsupport::ReadFile("QUERY.TXT"),
            "\r\nAuthor 4\r\n     Title 4\r\n\r\n\r\n");
  EXPECT_NE(Row(25).find("SaveFile: QUERY.TXT   Records: 5"), std::string::npos) << Row(25);
}

TEST_F(BrowseTest, EditFromTheBrowseShowsTheEditedRecord) {
  StoreFive();
  Type("e");
  // Two steps down lead from A1 over A2 to T1. End then places the cursor behind "Title 5", so
  // that the typed text is appended instead of overwriting the start.
  Keys({KeyDown, KeyDown, KeyEnd});
  Type(" revised");
  Keys({KeyEsc});
  // Answers the question whether to file the changes; Esc alone only leaves the form.
  Type("y");
  At([&] {
    EXPECT_NE(Row(7).find("Title 5 revised"), std::string::npos);
    // The edit form puts its own help line in row 25, so the browse has to draw its bar again
    // afterwards.
    EXPECT_EQ(Row(25).substr(0, 78), std::string(kLiveBar).substr(0, 78));
  });
  Type("q");
  ListBrowse();
  EXPECT_EQ(StoredField(5, Field::T1), "Title 5 revised");
}

}  // namespace
}  // namespace screens
