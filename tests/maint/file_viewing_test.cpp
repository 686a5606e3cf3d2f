// File viewing: the extension prompt and Esc, the masks the picker lists, the built-in browser,
// the external viewer when KARD.CFG exists, a file that vanished, and a failed close. The
// database is closed from the start until every way out.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "maint/file_viewing.h"
#include "recstore/file_layer.h"
#include "tests/maint/maint_fixture.h"

namespace maint {
namespace {

using mainttest::CapturedStdout;
namespace fs = std::filesystem;

// Runs the file viewer from a directory with known files and a stored record, playing scripted
// keys against it. Each test queues its keys, and often checks of the screen in between, before
// calling ViewFiles, which then works through them. The checks made while viewing expect the
// database to be closed, and ExpectOpen afterwards requires it to be open again with its data and
// no extra window left. The screen saved at the end of SetUp is what later comparisons measure
// against.
class FileViewingTest : public mainttest::MaintTest {
 protected:
  void SetUp() override {
    MaintTest::SetUp();
    Store({{refdb::Field::A1, "Kept"}});
    app::ShowStatusLine();
    // The names differ in case and extension, and one has no extension, so each mask has something
    // to find and something to leave out.
    WriteFile("AUTHLIST.TXT", "Line one\r\nLine two\r\n");
    WriteFile("b.txt", "b\r\n");
    WriteFile("NOTES.DOC", "notes\r\n");
    WriteFile("README", "readme\r\n");
    // Saved last, so that the picture includes the status line written above.
    before_ = ui::TheConsole().ScreenText();
  }
  // The names the picker lists, under its directory row and rule.
  static std::string Listed() { return Box(8, 10, 21, 40); }
  void ExpectOpen() {
    // A fatal check, because reading the stored field below needs an open database.
    ASSERT_NE(refdb::Database, nullptr);
    EXPECT_EQ(StoredField(1, refdb::Field::A1), "Kept");
    EXPECT_EQ(app::WindowCount, 2);
  }
  void ExpectClosed() { EXPECT_EQ(refdb::Database, nullptr); }
  std::string before_;
};

// Both bars are 80 characters long because they are compared with the whole bottom row. Which of
// them is up tells whether the picker or the browser is waiting for keys.
constexpr const char* kPickerBar =
    " Select file with cursor arrow keys.        RETURN = View File       ESC = Exit ";
constexpr const char* kBrowserBar =
    " F5 = Toggle ZOOM  ALT-F5 = Resize  CTRL-F5 = Move    PgUp/PgDn     ESC = Close ";

TEST_F(FileViewingTest, EscAtTheExtensionPromptReturnsWithTheDatabaseOpen) {
  At([&] {
    EXPECT_EQ(Box(4, 18, 15, 62),
              "┌───────────────────────────────────────────┐\n"
              "│                                           │\n"
              "│  You may enter any valid file extension.  │\n"
              "│   KARD will present a list of all files   │\n"
              "│    that match the extension you enter.    │\n"
              "│                                           │\n"
              "│ Press RETURN to list all *.TXT files.     │\n"
              "│ Enter * to list of all available files.   │\n"
              "│                                           │\n"
              "│ Extension to view (<─┘ = TXT)?            │\n"
              "│                                           │\n"
              "└───────────────────────────────────────────┘\n");
    EXPECT_EQ(AttrAt(6, 21), 0x4F);
    EXPECT_EQ(AttrAt(4, 18), 0x4F);
    EXPECT_EQ(AttrAt(13, 51), 0x70);  // the entry field, directly behind the prompt
    EXPECT_EQ(ui::TheConsole().CursorRow(), 13);
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 51);
    ExpectClosed();
  });
  // Esc comes after part of an extension was typed; the entry is given up and no picker follows.
  Type("do");
  Keys({ui::KeyEsc});
  ViewFiles("ANY");
  ExpectOpen();
  EXPECT_EQ(ui::TheConsole().ScreenText(), before_);
}

// One run of the picker: the suffix for the test's name, what is typed before Return, the mask
// expected in the frame, and the exact list.
struct MaskCase {
  const char* name;
  const char* typed;
  const char* title;
  // Holds all fourteen rows of the list area, one line end each, so unused rows are bare line ends
  // and an unexpected extra name would be noticed.
  const char* listed;
};

class MaskTest : public FileViewingTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTest, ThePickerListsTheFilesOfTheExtension) {
  const MaskCase& c = GetParam();
  Type(std::string(c.typed) + "\r");
  At([&] {
    EXPECT_EQ(ui::TheConsole().RowText(25), kPickerBar);
    // The title sits inside the frame's top line, so it is searched for, and a failure prints the
    // row.
    EXPECT_NE(Box(5, 8, 5, 71).find(c.title), std::string::npos) << Box(5, 8, 5, 71);
    EXPECT_EQ(Listed(), c.listed);
    ExpectClosed();
  });
  Keys({ui::KeyEsc});
  ViewFiles("ANY");
  ExpectOpen();
  // The main loop writes the status line again; the picker's bar stays until then.
  EXPECT_EQ(ui::TheConsole().RowText(25), kPickerBar);
  // The bottom row is left out because it still shows the picker's bar.
  EXPECT_EQ(Box(1, 1, 24, 80), SnapshotBox(before_, 1, 1, 24, 80));
}

// An empty answer means TXT, and "*" becomes *.*, which takes in README as well. Case matters
// neither in matching nor in sorting: b.txt is found by *.TXT and stands between AUTHLIST.TXT and
// KARD5.DAT.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTest,
    ::testing::Values(
        MaskCase{"Return", "", " *.TXT ",
                 "..\nAUTHLIST.TXT\nb.txt\n\n\n\n\n\n\n\n\n\n\n\n"},
        MaskCase{"Star", "*", " *.* ",
                 "..\nAUTHLIST.TXT\nb.txt\nKARD5.DAT\nKARD5.IX\nNOTES.DOC\nREADME\n\n\n\n\n\n\n\n"},
        MaskCase{"LowerCase", "doc", " *.DOC ", "..\nNOTES.DOC\n\n\n\n\n\n\n\n\n\n\n\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileViewingTest, TheChosenFileIsShownInTheBrowser) {
  Type("\r");
  // The picker starts on "..", so one step down reaches AUTHLIST.TXT.
  Keys({ui::KeyDown, ui::KeyEnter});
  At([&] {
    EXPECT_EQ(ui::TheConsole().RowText(25), kBrowserBar);
    EXPECT_NE(Rows(2, 2).find(" AUTHLIST.TXT "), std::string::npos);
    EXPECT_EQ(Box(3, 3, 5, 76), "Line one\nLine two\n\n");
    ExpectClosed();
  });
  // One Esc closes the browser and ends the viewing; the picker does not come back for another
  // choice.
  Keys({ui::KeyEsc});
  ViewFiles("ANY");
  ExpectOpen();
  EXPECT_EQ(ui::TheConsole().ScreenText(), before_);  // the normal status line again
}

TEST_F(FileViewingTest, WithKardCfgTheExternalViewerShowsTheFile) {
  // The script writes each argument in brackets on a line of its own, so the record shows how many
  // it got and where each begins and ends.
  const std::string viewer =
      Script("viewer", "for a in \"$@\"; do echo \"[$a]\"; done > " + InDir("record.txt") + "\n");
  WriteFile("KARD.CFG", viewer + "\r\n");
  app::EditorPath = viewer;
  Type("\r");
  Keys({ui::KeyDown, ui::KeyEnter});  // no key for a browser: it must not run
  {
    CapturedStdout out(InDir("out.txt"));
    ViewFiles("ANY");
  }
  // A single bracketed line proves that the viewer ran once with one argument, the full path of
  // the file.
  EXPECT_EQ(testsupport::ReadFile(InDir("record.txt")),
            "[" + (fs::current_path() / "AUTHLIST.TXT").string() + "]\n");
  EXPECT_EQ(console_->Suspends(), 1);
  ExpectOpen();
}

TEST_F(FileViewingTest, WithKardCfgButNoEditorPathNothingIsShown) {
  WriteFile("KARD.CFG", "\r\n");
  Type("\r");
  Keys({ui::KeyDown, ui::KeyEnter});
  {
    CapturedStdout out(InDir("out.txt"));
    ViewFiles("ANY");
  }
  // The console is handed over once even though there is no program to start.
  EXPECT_EQ(console_->Suspends(), 1);
  // The picker used up the keys and nothing asked for another, so the built-in browser does not
  // step in.
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  ExpectOpen();
}

TEST_F(FileViewingTest, AFileThatVanishedAfterThePickerListedItIsReported) {
  const std::string path = (fs::current_path() / "b.txt").string();
  Type("\r");
  Keys({ui::KeyDown, ui::KeyDown});
  // This runs after the highlight reached b.txt and before Enter, so the file is listed but gone
  // by the time it is opened.
  At([&] { fs::remove("b.txt"); });
  Keys({ui::KeyEnter});
  At([&] {
    // Written as lines of ordinary output: the last line end scrolls the three rows up.
    const std::string line = "Error. " + refdb::UpperText(path) + " was not found.";
    // The message is padded to 78 characters, the 80 columns less the two sides of the frame. This
    // requires a path short enough for the message to fit in one row.
    EXPECT_EQ(Box(1, 1, 5, 80),
              "┌──────────────────────────────────────────────────────────────────────────────┐\n"
              "│" + line + std::string(78 - line.size(), ' ') + "│\n"
              "│Press any key to continue...                                                  │\n"
              "│                                                                              │\n"
              "└──────────────────────────────────────────────────────────────────────────────┘\n");
    EXPECT_EQ(AttrAt(2, 3), 0x30);  // black on the status background
    EXPECT_EQ(AttrAt(1, 1), 0x0F);
  });
  Type("x");
  ViewFiles("ANY");
  ExpectOpen();
}

TEST_F(FileViewingTest, AFailedCloseEndsTheProgram) {
  // The database has unwritten changes, and every write fails from now on.
  Store({{refdb::Field::A1, "More"}});
  recstore::FaultInjectingFileSystem faults(recstore::DefaultFileSystem());
  // Only writes are counted, so opening or reading a file cannot use up the count before the first
  // write.
  faults.CountOnly({recstore::FileOp::Write});
  faults.FailAt(1, EIO, recstore::FaultInjectingFileSystem::npos, true);
  // The block runs in a child process, so the failing file system is never installed in the test
  // program itself, and its teardown works with the normal one. No keys are queued, since the
  // program has to end before it asks anything.
  EXPECT_EXIT(
      {
        recstore::SetFileSystem(&faults);
        ViewFiles("ANY");
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace maint
