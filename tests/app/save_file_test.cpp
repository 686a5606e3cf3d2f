// The SaveFile QUERY.TXT byte for byte, and the printed record through a capturing print
// command and a missing one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/record_text.h"
#include "app/save_file.h"
#include "app/state.h"
#include "tests/screens/screen_fixture.h"

namespace exports {
namespace {

using refdb::Field;

// Loads one record into app::RecordBuffer, from which SendToSaveFile and PrintRecord take their
// text without being handed a record. The tests compare the resulting bytes, so a change to the
// record here must also be made in kEntry and in the printed texts.
class SaveFileTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Stored after the base set-up, so that nothing done there can replace it. The escape \x81
    // ends before the n because n is no hex digit; a letter from a to f in that place would be
    // swallowed into it.
    app::RecordBuffer = screentest::MakeRecord(
        {{Field::A1, "Knuth, Donald E."},
         {Field::T1, "The art of computer programming"},
         {Field::T2, "Volume 1"},
         {Field::PB, "Addison-Wesley, 1968"},
         {Field::CL, "QA76.6"},
         {Field::SU, "Algorithms"},
         {Field::DE, "lists trees"},
         {Field::N3, "M\x81nchen copy"}});  // ü in code page 437
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a printer command left set would reach
    // tests that run afterwards.
    unsetenv("KARD5_PRINTER");
    ScreenTest::TearDown();
  }
};

// A blank line opens the entry and another closes it, so two entries in a row are parted by two
// blank lines.
constexpr const char* kEntry =
    "\r\n"
    "Knuth, Donald E.\r\n"
    "     The art of computer programming\r\n"
    "Volume 1\r\n"
    "Addison-Wesley, 1968\r\n"
    "\r\n"
    "     QA76.6\r\n"
    "     Algorithms\r\n"
    "     lists trees\r\n"
    "     M\x81nchen copy\r\n"
    "\r\n";

TEST_F(SaveFileTest, FirstSendCreatesTheFileAndLaterSendsAppend) {
  ASSERT_FALSE(std::filesystem::exists("QUERY.TXT"));
  app::ShowStatusLine();
  // Taken with the status line already drawn. The equal screen after the send therefore also shows
  // that sending leaves that line alone; the file's name appears at the next ShowStatusLine.
  const std::string screenBefore = ui::TheConsole().ScreenText();
  SendToSaveFile();
  EXPECT_EQ(testsupport::ReadFile("QUERY.TXT"), kEntry);
  EXPECT_NE(std::find(console_->Delays().begin(), console_->Delays().end(), 500),
            console_->Delays().end());
  EXPECT_EQ(ui::TheConsole().ScreenText(), screenBefore);  // the box has closed
  SendToSaveFile();
  EXPECT_EQ(testsupport::ReadFile("QUERY.TXT"), std::string(kEntry) + kEntry);
  app::ShowStatusLine();
  EXPECT_EQ(Row(25).substr(42, 19), "SaveFile: QUERY.TXT");
}

TEST_F(SaveFileTest, TheBoxIsUpWhileTheEntryIsWritten) {
  // Armed before the send, because the box is gone again when SendToSaveFile returns. One snapshot
  // means that a send pauses for 500 exactly once.
  screentest::SnapshotBackend& snapshots = SnapshotAtDelay(500);
  SendToSaveFile();
  ASSERT_EQ(snapshots.Snapshots().size(), 1u);
  EXPECT_EQ(SnapshotRows(snapshots.Snapshots()[0], 5, 8),
            "                                            ┌───────────────────────┐\n"
            "                                            │ Writing to QUERY.TXT  │\n"
            "                                            └───────────────────────┘\n"
            "\n");
}

TEST_F(SaveFileTest, EntriesFollowTheRecordTextSwitches) {
  testsupport::WriteFile("QUERY.TXT", "kept\r\n");
  TextSwitches.Subject = false;
  SendToSaveFile();
  std::string expected = std::string("kept\r\n") + kEntry;
  // Five blanks, the ten letters of Algorithms and CR LF make the 17 characters to cut, so no
  // empty line stays behind.
  expected.erase(expected.find("     Algorithms\r\n"), 17);
  EXPECT_EQ(testsupport::ReadFile("QUERY.TXT"), expected);
}

TEST_F(SaveFileTest, PrintedLayoutIgnoresTheSwitches) {
  TextSwitches.Class = TextSwitches.Subject = TextSwitches.Descriptor = false;
  // Labels are padded to seven columns, as in " Subj: ", and the unlabelled note gets seven
  // blanks, which keeps the texts aligned.
  EXPECT_EQ(PrintedRecordLines(app::RecordBuffer),
            (std::vector<std::string>{"", "Knuth, Donald E.", "     The art of computer programming",
                                      "Volume 1", "Addison-Wesley, 1968", "", "Class: QA76.6",
                                      " Subj: Algorithms", " Desc: lists trees",
                                      "       M\x81nchen copy", ""}));
  // An empty A1 is still a line; the note label belongs to N1 only.
  refdb::Record record = screentest::MakeRecord({{Field::A2, "second"}, {Field::N1, "first"},
                                                 {Field::N6, "sixth"}});
  // The first empty string opens the record and the second is the empty A1; the other unset fields
  // give no line.
  EXPECT_EQ(PrintedRecordLines(record),
            (std::vector<std::string>{"", "", "     second", "", " Note: first", "       sixth", ""}));
}

TEST_F(SaveFileTest, PrintSendsTheLinesToThePrintCommand) {
  // The print command keeps what it receives; its path has a blank-free name and an argument.
  testsupport::WriteFile("printer.sh", "#!/bin/sh\ncat > \"$1\"\n");
  ASSERT_EQ(chmod("printer.sh", 0755), 0);
  const std::string command = (dir_.Path() / "printer.sh").string() + " " +
                              (dir_.Path() / "printed.txt").string();
  // The last argument overwrites a value already set, so a printer configured outside the tests is
  // not used.
  setenv("KARD5_PRINTER", command.c_str(), 1);
  const std::string screenBefore = ui::TheConsole().ScreenText();
  PrintRecord(1);
  EXPECT_EQ(testsupport::ReadFile("printed.txt"),
            "\r\nKnuth, Donald E.\r\n     The art of computer programming\r\nVolume 1\r\n"
            "Addison-Wesley, 1968\r\n\r\nClass: QA76.6\r\n Subj: Algorithms\r\n"
            " Desc: lists trees\r\n       M\x81nchen copy\r\n\r\n");
  EXPECT_EQ(ui::TheConsole().ScreenText(), screenBefore);
  EXPECT_EQ(console_->KeysRead(), 0);
}

TEST_F(SaveFileTest, AMissingPrintCommandGivesTheNotReadyBox) {
  setenv("KARD5_PRINTER", (dir_.Path() / "no-such-printer").c_str(), 1);
  // This block is queued, not run here: it must come before the key in the script, so that it sees
  // the box before x closes it.
  At([&] {
    EXPECT_EQ(Rows(5, 9),
              "    ┌────────────────────────────┐\n"
              "    │ Error!  Printer not ready. │\n"
              "    │ Press any key to continue  │\n"
              "    └────────────────────────────┘\n"
              "\n");
    EXPECT_EQ(AttrAt(6, 6), 0x4F);
    EXPECT_EQ(AttrAt(10, 7), 0x07);  // the shadow row
  });
  Type("x");
  PrintRecord(1);
  std::vector<ui::ToneRecord> chirp;
  // Seven tones, 2000 to 5000 in steps of 500, each with duration 3.
  for (int hertz = 2000; hertz <= 5000; hertz += 500) chirp.push_back({hertz, 3});
  EXPECT_EQ(console_->Tones(), chirp);
  EXPECT_FALSE(std::filesystem::exists("printed.txt"));
  EXPECT_EQ(Rows(5, 9), "\n\n\n\n\n");  // closed again
}

// The user types nothing while the print command runs: the script's keys are for the screen.
class NoKeysWhilePrinting : public ui::HeadlessBackend {
 public:
  // Only the poll is overridden. Reading a key is inherited, so the queued x still closes the box.
  bool KeyPressed(ui::Console&) override { return false; }
};

TEST_F(SaveFileTest, AFailingPrintCommandShowsItsOwnFirstLineInThePrinterBoxAndReturns) {
  testsupport::WriteFile("lp.sh", "#!/bin/sh\necho 'lp: Error - No default destination.' >&2\nexit 1\n");
  ASSERT_EQ(chmod("lp.sh", 0755), 0);
  setenv("KARD5_PRINTER", (dir_.Path() / "lp.sh").c_str(), 1);
  auto backend = std::make_unique<NoKeysWhilePrinting>();
  // The pointer is taken before the move empties backend, and the console then owns the object.
  console_ = backend.get();
  ui::TheConsole().SetBackend(std::move(backend));
  const std::string screenBefore = ui::TheConsole().ScreenText();
  At([&] {
    EXPECT_EQ(Rows(5, 8),
              "    ┌─────────────────────────────────────────────┐\n"
              "    │ Error!  lp: Error - No default destination. │\n"
              "    │ Press any key to continue                   │\n"
              "    └─────────────────────────────────────────────┘\n");
    EXPECT_EQ(AttrAt(6, 6), 0x4F);
  });
  Type("x");
  PrintRecord(1);
  EXPECT_EQ(console_->Tones().size(), 7u);  // the alert chirp
  EXPECT_EQ(ui::TheConsole().ScreenText(), screenBefore);
}

}  // namespace
}  // namespace exports
