// The global subject change: the introduction and its refusal, the change of every matching
// live record with its subject key, counting first, the questions that let the user retype or
// leave, empty old and new texts, and a slot that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "maint/global_change.h"
#include "recstore/file_layer.h"
#include "tests/maint/maint_fixture.h"

namespace maint {
namespace {

using refdb::Field;
using testsupport::Entries;

// Each test queues its keys and checks first and calls GlobalSubjectChange afterwards; a check
// given to At runs during that call, once the keys queued before it have been used.
class GlobalChangeTest : public mainttest::MaintTest {
 protected:
  // The user's side of one run: continue, the two texts, O.K., then the count and make-change
  // answers (an empty answer is not typed), and the key that ends the screen.
  void Dialogue(const std::string& oldText, const std::string& newText, const std::string& count,
                const std::string& make) {
    // The screen fixes this order. A carriage return ends a text entry, while the questions take a
    // single key without one.
    Type("y");
    Type(oldText + "\r");
    Type(newText + "\r");
    Type("y");
    Type(count);
    Type(make);
  }
  // The window's interior rows 12 to 20 (screen rows 14 to 22), columns 1 to 49.
  static std::string Lower() { return Box(14, 17, 22, 65); }
};

TEST_F(GlobalChangeTest, IntroductionAndAnythingButYesLeavesAtOnce) {
  Store({{Field::SU, "Engineering"}});
  const std::string before = ui::TheConsole().ScreenText();
  At([&] {
    EXPECT_EQ(Box(2, 16, 23, 67),
              "┌─ GLOBAL CHANGE ──────────────────────────────────┐\n"
              "│                                                  │\n"
              "│ This function allows you to change a given       │\n"
              "│ subject heading to another term in all records   │\n"
              "│ in your KARD5.DAT file.                          │\n"
              "│                                                  │\n"
              "│ The text you enter must be an exact match (case  │\n"
              "│ is NOT important) for the text in a record or no │\n"
              "│ change(s) will be made. Important: The case of   │\n"
              "│ your replacement text IS important--as that is   │\n"
              "│ what will be put in the record.                  │\n"
              "│                                                  │\n"
              "│ If desired, a report on the number of records    │\n"
              "│ affected by your change may be requested         │\n"
              "│ prior to any conversion.                         │\n"
              "│                                                  │\n"
              "│ You may want to run the LIST SUBJECTS function   │\n"
              "│ under EXPORT/VIEW before using this utility.     │\n"
              "│                                                  │\n"
              "│ Do you want to continue (y/n)?                   │\n"
              "│                                                  │\n"
              "└──────────────────────────────────────────────────┘\n");
    EXPECT_EQ(AttrAt(4, 18), 0x1F);  // text white on blue
    EXPECT_EQ(AttrAt(2, 16), 0x17);  // frame light grey on blue
    EXPECT_EQ(AttrAt(2, 19), 0x1F);  // title white on blue
    EXPECT_EQ(AttrAt(24, 20), 0x07); // shadow
    EXPECT_EQ(ui::TheConsole().CursorRow(), 21);
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 49);
    EXPECT_EQ(ui::TheConsole().GetCursorShape(), ui::CursorShape::Underline);
  });
  Type("n");
  GlobalSubjectChange(refdb::Database);
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), before);
  EXPECT_EQ(ui::TheConsole().GetCursorShape(), ui::CursorShape::Hidden);
  EXPECT_EQ(StoredField(1, Field::SU), "Engineering");
}

// The six records cover the cases: r1 and r2 match in different letter case, r3 only begins with
// the text, r4 matches but is deleted, r5 has no subject and r6 has another. Only r1 and r2 may
// change, which gives the 2 in the final message.
TEST_F(GlobalChangeTest, ChangesEveryLiveRecordWhoseWholeSubjectMatchesIgnoringCase) {
  const auto r1 = Store({{Field::A1, "One"}, {Field::SU, "Engineering"}});
  const auto r2 = Store({{Field::A1, "Two"}, {Field::SU, "ENGINEERING"}});
  const auto r3 = Store({{Field::A1, "Three"}, {Field::SU, "Engineering works"}});
  const auto r4 = Store({{Field::A1, "Four"}, {Field::SU, "engineering"}});
  const auto r5 = Store({{Field::A1, "Five"}});
  const auto r6 = Store({{Field::A1, "Six"}, {Field::SU, "Physics"}});
  Remove(r4);
  // Taken after the removal, so that the comparison at the end sees only what the global change
  // did to the slot.
  const refdb::Record deleted = Stored(r4);
  Type("y");  // continue
  Type("engineering\r");
  At([&] {
    EXPECT_EQ(Box(20, 17, 21, 65), " Enter replacement text (Case IS important):\n\n");
    EXPECT_EQ(ui::TheConsole().CursorRow(), 21);  // the second field, screen row 21
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 18);
  });
  Type("Civil Engineering\r");
  At([&] {
    EXPECT_EQ(Lower(),
              "\n"
              "\n"
              " Change --> engineering\n"
              "  to    ==> Civil Engineering\n"
              "\n"
              " O.K. to proceed (Y/N/Quit)?\n"
              "\n"
              "\n"
              "\n");
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 46);  // directly after the question
  });
  Type("y");  // O.K.
  Type("n");  // no count
  At([&] { EXPECT_EQ(Box(22, 17, 22, 65), " Make change (Y/N/Q)?\n"); });
  Type("y");
  At([&] {
    EXPECT_EQ(Lower(),
              "\n"
              "\n"
              " Change --> engineering\n"
              "  to    ==> Civil Engineering\n"
              "\n"
              "\n"
              " Done. 2 record(s) modified.\n"
              " Press any key...\n"
              "\n");
  });
  Type("x");
  // The counter starts away from 0, so that finding 0 after the call shows a reset made by the
  // call itself.
  refdb::FlushCounter = 2;
  GlobalSubjectChange(refdb::Database);
  EXPECT_EQ(refdb::FlushCounter, 0);  // everything written at once
  EXPECT_EQ(app::WindowCount, 3);     // left for the menu to close
  EXPECT_EQ(StoredField(r1, Field::SU), "Civil Engineering");
  EXPECT_EQ(StoredField(r2, Field::SU), "Civil Engineering");
  EXPECT_EQ(StoredField(r3, Field::SU), "Engineering works");
  EXPECT_EQ(StoredField(r5, Field::SU), "");
  EXPECT_EQ(StoredField(r6, Field::SU), "Physics");
  EXPECT_EQ(StoredField(r1, Field::A1), "One");
  EXPECT_EQ(Stored(r4), deleted);  // a deleted slot is never rewritten
  // Key 3 holds the subject in upper case with its record number, ordered by text and then by
  // record. An empty subject is indexed too, so r5 comes first, and the deleted r4 has no entry.
  // An old key left behind would show as an extra ENGINEERING.
  EXPECT_EQ(Key(3), (Entries{{"", r5},
                             {"CIVIL ENGINEERING", r1},
                             {"CIVIL ENGINEERING", r2},
                             {"ENGINEERING WORKS", r3},
                             {"PHYSICS", r6}}));
}

struct CountCase {
  const char* name;
  const char* oldText;
  int affected;
  const char* lastRows;  // rows 17 to 19 of the window at the final wait
};

class CountingTest : public GlobalChangeTest, public ::testing::WithParamInterface<CountCase> {};

// Four slots are stored and the second is removed. HISTORY matches slots 1 and 3, so 4 are
// examined and 2 affected: the removed slot counts as examined only. Hist is just the beginning of
// a subject and matches none.
TEST_P(CountingTest, CountsEverySlotAndTheLiveMatches) {
  const CountCase& c = GetParam();
  Store({{Field::SU, "History"}});
  const auto gone = Store({{Field::SU, "History"}});
  Store({{Field::SU, "history"}});
  Store({{Field::SU, "Art"}});
  Remove(gone);
  // The last answer is left out, because the question is asked only when the count found a match;
  // the branch below types it for that case.
  Dialogue(c.oldText, "Past", "y", "");
  if (c.affected > 0) {
    At([&] {
      EXPECT_EQ(Box(19, 17, 22, 65),
                " Number of records examined: 4\n"
                " Number of records affected: " + std::to_string(c.affected) + "\n"
                "\n"
                " Make change (Y/N/Q)?\n");
    });
    Type("y");
  }
  // After a change both count rows have been cleared. With no match the row of examined records
  // stays, and the message takes the row below it.
  At([&] { EXPECT_EQ(Box(19, 17, 21, 65), c.lastRows); });
  Type("x");  // the final wait; a further question would find no key and fail the test
  GlobalSubjectChange(refdb::Database);
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  int past = 0;
  for (std::int32_t r : {1, 3, 4}) past += StoredField(r, Field::SU) == "Past";
  EXPECT_EQ(past, c.affected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountingTest,
    ::testing::Values(
        CountCase{"Matches", "HISTORY", 2,
                  "\n"
                  " Done. 2 record(s) modified.\n"
                  " Press any key...\n"},
        // Nothing to change: no "Make change" question, the counts stay above the message.
        CountCase{"NoMatch", "Hist", 0,
                  " Number of records examined: 4\n"
                  " No matches found. No changes made.\n"
                  " Press any key for main menu...\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the count nothing is known about matches yet, so the question is asked, and yes starts a
// search that finds none. The last page is the one shown after a zero count, but with no count
// above it.
TEST_F(GlobalChangeTest, WithoutCountingTheChangeIsOfferedAlsoWhenNothingMatches) {
  const auto r = Store({{Field::SU, "Art"}});
  Dialogue("Music", "Sound", "n", "y");
  At([&] {
    EXPECT_EQ(Box(19, 17, 21, 65),
              "\n"
              " No matches found. No changes made.\n"
              " Press any key for main menu...\n");
  });
  Type("x");
  GlobalSubjectChange(refdb::Database);
  EXPECT_EQ(StoredField(r, Field::SU), "Art");
  EXPECT_EQ(Key(3), (Entries{{"ART", r}}));
}

// No starts over with the first text, so the script enters both texts a second time before it
// quits. Both are empty then, and the confirmation shows its two labels with nothing after them.
TEST_F(GlobalChangeTest, NoAtTheConfirmationAsksForBothTextsAgainAndQuitLeaves) {
  const auto r = Store({{Field::SU, "Art"}});
  Type("y");
  Type("Art\r");
  Type("Painting\r");
  Type("n");
  At([&] {
    EXPECT_EQ(Lower(),
              "\n"
              "\n"
              " Below, enter the subject as it now appears\n"
              " in your database (case is NOT important):\n"
              "\n"
              "\n"
              "\n"
              "\n"
              "\n");
  });
  Type("\r");  // the fields start empty again: nothing typed keeps nothing
  At([&] { EXPECT_EQ(Box(20, 17, 20, 65), " Enter replacement text (Case IS important):\n"); });
  Type("\r");
  At([&] { EXPECT_EQ(Box(16, 17, 17, 65), " Change -->\n  to    ==>\n"); });
  Type("q");
  GlobalSubjectChange(refdb::Database);
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(StoredField(r, Field::SU), "Art");
}

TEST_F(GlobalChangeTest, NoOrQuitAtMakeChangeLeavesWithoutChanges) {
  for (const char* answer : {"n", "Q"}) {
    SCOPED_TRACE(answer);
    const auto r = Store({{Field::SU, "Art"}});
    Dialogue("art", "Painting", "n", answer);
    GlobalSubjectChange(refdb::Database);
    EXPECT_EQ(app::WindowCount, 2);
    EXPECT_EQ(StoredField(r, Field::SU), "Art");
  }
}

// An empty text is an ordinary value on both sides. As the old text it picks only the record with
// an empty subject, not every record, which the Kept record shows; as the new text it leaves an
// empty subject and an empty key.
TEST_F(GlobalChangeTest, EmptyTextsMatchAndLeaveEmptySubjects) {
  struct Case {
    const char* oldText;
    const char* newText;
    const char* changedSubject;
  };
  for (const Case c : {Case{"", "Unsorted", "Unsorted"}, Case{"Unsorted", "", ""}}) {
    SCOPED_TRACE(c.oldText);
    const auto withSubject = Store({{Field::A1, "A"}, {Field::SU, "Kept"}});
    const auto matching = Store({{Field::A1, "B"}, {Field::SU, c.oldText}});
    Dialogue(c.oldText, c.newText, "n", "y");
    Type("x");
    GlobalSubjectChange(refdb::Database);
    // A completed change leaves its window open, and the next round needs the stage with two
    // windows again.
    app::CloseUpperWindows();
    EXPECT_EQ(StoredField(matching, Field::SU), c.changedSubject);
    EXPECT_EQ(StoredField(withSubject, Field::SU), "Kept");
    Entries expected{{refdb::UpperText(c.changedSubject), matching}, {"KEPT", withSubject}};
    // The two cases sort differently: UNSORTED comes after KEPT, the empty key before it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Key(3), expected);
    // The index is compared as a whole, so this round's records must go before the next round
    // stores its own.
    Remove(withSubject);
    Remove(matching);
  }
}

// Reads of one data file slot fail; everything else goes to the real file system.
class FailingSlotRead final : public recstore::FileSystem {
 public:
  explicit FailingSlotRead(std::int64_t offset) : offset_(offset) {}
  int Create(const std::string& path, int& handle) override {
    const int rc = base_.Create(path, handle);
    Note(path, rc, handle);
    return rc;
  }
  int Open(const std::string& path, int& handle) override {
    const int rc = base_.Open(path, handle);
    Note(path, rc, handle);
    return rc;
  }
  int Close(int handle) override { return base_.Close(handle); }
  int Erase(const std::string& path) override { return base_.Erase(path); }
  int Rename(const std::string& a, const std::string& b) override { return base_.Rename(a, b); }
  recstore::IoResult ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t length) override {
    // Both handle and offset are compared, because another file may be read at the same offset.
    // The result is an error with no bytes delivered, and the buffer is not touched, so it still
    // holds whatever the caller had in it.
    if (handle == data_ && offset == offset_) return {EIO, 0};
    return base_.ReadAt(handle, offset, buffer, length);
  }
  recstore::IoResult WriteAt(int handle, std::int64_t offset, const void* buffer,
                             std::size_t length) override {
    // Writes to the slot are passed on, so that a mistaken rewrite of it would reach the disk and
    // be seen by the test.
    return base_.WriteAt(handle, offset, buffer, length);
  }
  int Truncate(int handle, std::int64_t length) override { return base_.Truncate(handle, length); }
  int Size(int handle, std::int64_t& size) override { return base_.Size(handle, size); }
  int Sync(int handle) override { return base_.Sync(handle); }
  int Exists(const std::string& path) override { return base_.Exists(path); }

 private:
  void Note(const std::string& path, int rc, int handle) {
    // A failed call gives no usable handle, and files with other names must not replace the one
    // remembered. Until a data file is opened the value stays -1, and no read fails.
    if (rc == 0 && path.find(".DAT") != std::string::npos) data_ = handle;
  }
  recstore::FileSystem& base_ = recstore::DefaultFileSystem();
  std::int64_t offset_;
  int data_ = -1;
};

// r1 and r3 match, and r2 between them cannot be read. The scan has to go on past it to reach r3,
// so 2 are affected, and r2 keeps its fields and its key.
TEST_F(GlobalChangeTest, ASlotThatCannotBeReadIsNeitherCountedNorRewritten) {
  const auto r1 = Store({{Field::A1, "First"}, {Field::SU, "Art"}});
  const auto r2 = Store({{Field::A1, "Second"}, {Field::SU, "Other"}});
  const auto r3 = Store({{Field::A1, "Third"}, {Field::SU, "Art"}});
  // The database is closed before the file system is exchanged, so that the data file is opened
  // again through the new object, which learns its handle that way.
  ASSERT_TRUE(refdb::CloseDatabase());
  // Record n starts at n times the record size, so record 2 lies two record sizes into the file
  // and one slot stands in front of record 1.
  FailingSlotRead failing(static_cast<std::int64_t>(r2) * refdb::RecordSize);
  recstore::SetFileSystem(&failing);
  ASSERT_TRUE(refdb::OpenDatabase());
  // A change of letter case only: the record read before the failing slot still matches.
  Dialogue("art", "ART", "y", "");
  At([&] { EXPECT_EQ(Box(20, 17, 20, 65), " Number of records affected: 2\n"); });
  Type("y");
  Type("x");
  GlobalSubjectChange(refdb::Database);
  // The order matters: files opened through the failing object are closed through it, then the
  // default is put back, and only the last open can read slot 2 for the checks. The object is
  // local, so it must not stay installed after the test.
  refdb::CloseDatabase();
  recstore::SetFileSystem(nullptr);
  ASSERT_TRUE(refdb::OpenDatabase());
  EXPECT_EQ(StoredField(r1, Field::SU), "ART");
  EXPECT_EQ(StoredField(r3, Field::SU), "ART");
  // The buffer held record 1 when slot 2 failed: nothing of it reached slot 2.
  EXPECT_EQ(StoredField(r2, Field::A1), "Second");
  EXPECT_EQ(StoredField(r2, Field::SU), "Other");
  EXPECT_EQ(Key(3), (Entries{{"ART", r1}, {"ART", r3}, {"OTHER", r2}}));
}

}  // namespace
}  // namespace maint
