// The maintenance menu in both states of the viewer link, its items, the uninstall item, the
// installation dialogue (KARD.CFG byte for byte), and the shell run as a real child program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "maint/maintenance.h"
#include "maint/viewer.h"
#include "tests/maint/maint_fixture.h"

// POSIX leaves the declaration of this array to the program. One shell test sets it to null to run
// the menu with no environment at all.
extern char** environ;

namespace maint {
namespace {

using mainttest::CapturedStdout;
using mainttest::ScopedEnv;
using refdb::Field;
namespace fs = std::filesystem;

class MaintenanceTest : public mainttest::MaintTest {
 protected:
  // The maintenance window with its frame: rows 4 to 11, columns 44 to 77.
  static std::string MenuWindow() { return Box(4, 44, 11, 77); }
};

// One state of the viewer link. With linked set, the test writes KARD.CFG itself, and editorPath
// goes both into that file and into app::EditorPath. Both forms of installItem are 30 characters
// wide, so the frame stays in place.
struct MenuCase {
  const char* name;
  bool linked;            // KARD.CFG exists
  const char* editorPath;
  const char* installItem;
  const char* attributes;  // the interior rows, columns 45 to 76
};

class MenuTest : public MaintenanceTest, public ::testing::WithParamInterface<MenuCase> {};

// The first check sees the menu as it opens. Down and Esc then bring it up again, and the second
// check finds the highlight on Quit as before, so the moved selection was not kept.
TEST_P(MenuTest, ShowsItsSixItemsAndEscShowsItAgain) {
  const MenuCase& c = GetParam();
  if (c.linked) WriteFile("KARD.CFG", std::string(c.editorPath) + "\r\n");
  app::EditorPath = c.editorPath;
  const std::string before = ui::TheConsole().ScreenText();
  auto check = [&] {
    EXPECT_EQ(MenuWindow(),
              "┌───────── Maintenance ──────────┐\n"
              "│ GLOBAL Change (SUBJECTS)       │\n"
              "│ REBUILD Indexes                │\n"
              "│ SHELL to DOS                   │\n"
              "│ " + std::string(c.installItem) + " │\n"
              "│ UNINSTALL External Edit/Viewer │\n"
              "│ Quit to Main Menu              │\n"
              "└────────────────────────────────┘\n");
    // Each cell becomes one letter: w for the normal colour, H for the highlighted item and d for
    // a disabled one. Without a link only the uninstall item shows d, and its outer columns keep
    // the normal colour.
    EXPECT_EQ(AttrBox(5, 45, 10, 76, {{0x1F, 'w'}, {0x70, 'H'}, {0x18, 'd'}}), c.attributes);
    EXPECT_EQ(AttrBox(4, 44, 4, 77, {{0x17, 'f'}}), std::string(34, 'f') + "\n");
  };
  At(check);
  if (!c.linked) Type("u");  // the hot key of a disabled item does nothing
  Keys({ui::KeyDown, ui::KeyEsc});
  At(check);  // again on the default item
  Type("q");
  MaintenanceMenu();
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), before);
  EXPECT_EQ(testsupport::Exists("KARD.CFG"), c.linked);
}

INSTANTIATE_TEST_SUITE_P(
    States, MenuTest,
    ::testing::Values(
        MenuCase{"NoLink", false, "", "INSTALL External Editor/Viewer",
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wddddddddddddddddddddddddddddddw\n"
                 "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH\n"},
        MenuCase{"Linked", true, "/usr/bin/less", "INSTALL [NEW] Editor/Viewer   ",
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceTest, TheSubjectChangeAndTheRebuildReturnWithTheirWindowsClosed) {
  Store({{Field::A1, "Smith"}});
  // The author index is emptied here, so that the SMITH entry found at the end has to come from
  // the rebuild.
  recstore::IndexClear(refdb::Database, refdb::AuthorKeyNumber);
  const std::string before = ui::TheConsole().ScreenText();
  Type("g");
  At([&] { EXPECT_NE(Rows(2, 2).find("GLOBAL CHANGE"), std::string::npos); });
  Type("n");
  // The menu returns to its caller once an item has run, so the rebuild below needs a second call.
  MaintenanceMenu();
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), before);

  Type("r");
  Type("y");
  At([&] { EXPECT_NE(Rows(16, 16).find("Done. Press any key"), std::string::npos); });
  Type("x");
  MaintenanceMenu();
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(Key(1), (testsupport::Entries{{"SMITH", 1}}));
}

TEST_F(MaintenanceTest, UninstallDeletesKardCfgAndSaysSoForAMoment) {
  WriteFile("KARD.CFG", "/usr/bin/less\r\n");
  app::EditorPath = "/usr/bin/less";
  // No key is typed for the message, because it goes away by itself; the screen is therefore
  // caught at the delay of 700 and examined afterwards. Exactly one snapshot means that the
  // message was shown once.
  auto& snapshots = SnapshotAtDelay(700);
  const std::string before = ui::TheConsole().ScreenText();
  Type("u");
  MaintenanceMenu();
  EXPECT_FALSE(testsupport::Exists("KARD.CFG"));
  EXPECT_EQ(app::EditorPath, "");
  ASSERT_EQ(snapshots.Snapshots().size(), 1u);
  EXPECT_EQ(SnapshotBox(snapshots.Snapshots()[0], 9, 6, 11, 40),
            "┌─────────────────────────────────┐\n"
            "│ Link to external editor removed │\n"
            "└─────────────────────────────────┘\n");
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), before);
}

// Every test starts with an existing link, held both in KARD.CFG and in app::EditorPath. The two
// do not always change together, so the tests check which of them each way out of the dialogue
// alters. bin/myview is a program that the search can find.
class InstallTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    fs::create_directory(dir_.Path() / "bin");
    Script("bin/myview", "exit 0\n");
    WriteFile("KARD.CFG", kOldLink + "\r\n");
    app::EditorPath = kOldLink;
  }
  // The installation window's interior rows 10 to 18.
  static std::string Lower() { return Box(13, 6, 21, 70); }
  static std::string Config() { return testsupport::ReadFile("KARD.CFG"); }

  const std::string kOldLink = "/usr/local/lib/some/old/viewer/program";
  const std::string kUnchanged = kOldLink + "\r\n";
};

TEST_F(InstallTest, TheQuestionShowsTheCurrentSettingAndAnythingButYesLeaves) {
  const std::string before = ui::TheConsole().ScreenText();
  Type("i");
  At([&] {
    EXPECT_EQ(Box(3, 5, 4, 71),
              "┌─ Editor/Viewer installation ────────────────────────────────────┐\n"
              "│                                                                 │\n");
    EXPECT_EQ(Box(13, 5, 13, 71),
              "│     Do you wish to continue (y/n)?                              │\n");
    EXPECT_EQ(Box(22, 5, 22, 71),
              "└──── CURRENT SETTING: /USR/LOCAL/LIB/SOME/OLD/VIEWER/PROGRAM ────┘\n");
    EXPECT_EQ(AttrAt(22, 30), 0x4F);  // the current setting white on red
    EXPECT_EQ(AttrAt(3, 8), 0x17);
  });
  Type("n");
  MaintenanceMenu();
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), before);
  EXPECT_EQ(app::EditorPath, kOldLink);
  EXPECT_EQ(Config(), kUnchanged);
}

// Each case runs the whole dialogue and then checks the window, app::EditorPath and KARD.CFG. A
// search that fails deletes the file and empties EditorPath, so the old link does not survive a
// failed replacement.
TEST_F(InstallTest, AProgramFoundIsLinkedInKardCfgAndOneNotFoundRemovesTheLink) {
  struct Case {
    std::string name;
    std::string path;     // PATH while the search runs
    std::string typed;
    std::string linked;   // EditorPath afterwards; empty: not found
    std::string located;  // the name in the success message
  };
  const std::string bin = InDir("bin");
  const std::string longDirectory = InDir("a-directory-name-that-makes-it-long");
  fs::create_directory(longDirectory);
  Script("a-directory-name-that-makes-it-long/longview", "exit 0\n");
  const std::vector<Case> cases = {
      // A full path that exists is stored exactly as typed.
      {"FullPath", "/nonexistent", bin + "/myview", bin + "/myview", bin + "/myview"},
      // A bare name found on PATH is stored as directory, separator and name; empty entries
      // and missing directories are passed over.
      {"OnPath", "::/nonexistent:" + bin, "myview", bin + "/myview", bin + "/myview"},
      // Found, but too long for EditorPath: the name as typed finds it again.
      {"LongName", longDirectory, "longview", "longview", longDirectory + "/longview"},
      {"NotFound", bin, "noviewer", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The full path contains the temporary directory's name, whose length depends on the machine.
    // Beyond 40 characters the test stops here rather than with a puzzling difference on the
    // screen.
    ASSERT_LE(c.typed.size(), 40u);
    WriteFile("KARD.CFG", kUnchanged);
    app::EditorPath = kOldLink;
    ScopedEnv path("PATH", c.path);
    auto& snapshots = SnapshotAtDelay(1100);
    Type("i");
    Type("y");
    Type(c.typed + "\r");
    At([&] {
      // The row inside the frame is 65 wide: one blank, the name, the 10 characters of "
      // selected." and the padding. For myview that is 1 + 6 + 10 + 48 = 65.
      EXPECT_EQ(Box(16, 5, 17, 71),
                "│ " + refdb::UpperText(c.typed) + " selected." +
                    std::string(54 - c.typed.size(), ' ') + "│\n"
                    "│ Is this correct (Y/N/Quit)?                                     │\n");
    });
    Type("Y");
    // Only a failed search waits for a key of its own here; after a success the message stays for
    // a delay and the last page follows without one.
    if (c.linked.empty()) {
      At([&] {
        EXPECT_EQ(Box(17, 5, 19, 71),
                  "│ Program not found on DOS path.                                  │\n"
                  "│ No link will be created.                                        │\n"
                  "│ Press any key to continue...                                    │\n");
        EXPECT_EQ(console_->Tones().size(), 7u);  // the alert chirp
      });
      Type("x");
    }
    At([&] {
      if (c.linked.empty()) {
        EXPECT_EQ(Lower(),
                  "\n"
                  "\n"
                  "     Unable to locate the program you wanted to use. Please\n"
                  "   move program to your KARD sub-directory, or to a directory\n"
                  "      on your DOS path, or enter the FULL PATH NAME on your\n"
                  "                   next installation attempt.\n"
                  "\n"
                  "                    Press any key to continue\n"
                  "\n");
        // The line characters wipe the current setting, also one longer than they.
        EXPECT_EQ(Box(22, 5, 22, 71),
                  "└─────────────────────────────────────────────────────────────────┘\n");
      } else {
        EXPECT_EQ(Lower(),
                  "\n"
                  "\n"
                  "       KARD.CFG has been created. This ASCII file contains\n"
                  "       the name of the EDITOR/VIEWER you will use. If you\n"
                  "      later decide you no longer want to use that program,\n"
                  "    delete KARD.CFG and KARD's internal viewer will be used.\n"
                  "\n"
                  "                    Press any key to continue\n"
                  "\n");
        // The new title replaces the current setting, which the line characters wiped.
        const std::string bottom = Box(22, 5, 22, 71);
        EXPECT_NE(bottom.find(" Editor/Viewer: " + refdb::UpperText(c.linked) + " "),
                  std::string::npos) << bottom;
        EXPECT_EQ(bottom.find("CURRENT"), std::string::npos) << bottom;
        EXPECT_EQ(bottom.find("OLD/VIEWER"), std::string::npos) << bottom;
      }
    });
    Type("x");
    MaintenanceMenu();
    EXPECT_EQ(app::WindowCount, 2);
    EXPECT_EQ(app::EditorPath, c.linked);
    if (c.linked.empty()) {
      EXPECT_FALSE(testsupport::Exists("KARD.CFG"));  // the old link is gone
      EXPECT_TRUE(snapshots.Snapshots().empty());
    } else {
      // For LongName the file holds just longview, while the success message names the full path
      // where the program was found.
      EXPECT_EQ(Config(), c.linked + "\r\n");
      ASSERT_EQ(snapshots.Snapshots().size(), 1u);
      // In light cyan on blue at screen row 17, column 7, cut at the window's edge.
      const std::string message = "Success. " + refdb::UpperText(c.located) + " located.";
      EXPECT_EQ(SnapshotBox(snapshots.Snapshots()[0], 17, 7, 17, 70), message.substr(0, 64) + "\n");
    }
    // "Checking for ..." stays a moment.
    EXPECT_NE(std::find(console_->Delays().begin(), console_->Delays().end(), 300),
              console_->Delays().end());
  }
}

// Nothing follows the empty line in the script, as neither the check question nor the last page
// appears. KARD.CFG keeps its text, so the file and EditorPath differ afterwards.
TEST_F(InstallTest, AnEmptyEntryEmptiesEditorPathAndKeepsKardCfg) {
  Type("i");
  Type("y");
  Type("\r");
  MaintenanceMenu();
  EXPECT_EQ(app::EditorPath, "");
  EXPECT_EQ(Config(), kUnchanged);
  EXPECT_EQ(app::WindowCount, 2);
}

// EditorPath takes the typed name before the question is answered, and quitting does not put the
// old one back.
TEST_F(InstallTest, QuitAtTheCheckKeepsKardCfgButEditorPathHoldsTheTypedName) {
  Type("i");
  Type("y");
  Type("other\r");
  Type("q");
  MaintenanceMenu();
  EXPECT_EQ(app::EditorPath, "other");
  EXPECT_EQ(Config(), kUnchanged);
}

TEST_F(InstallTest, NoAtTheCheckAsksForTheNameAgain) {
  const std::string program = InDir("bin/myview");
  Type("i");
  Type("y");
  Type("first\r");
  Type("n");
  // The two rows that held the selected name and the question must be clear again except for the
  // new prompt. The prompt ends in column 20 and the cursor stands after one blank, in column 22.
  At([&] {
    EXPECT_EQ(Box(16, 5, 17, 71),
              "│ Viewer/Editor?                                                  │\n"
              "│                                                                 │\n");
    EXPECT_EQ(ui::TheConsole().CursorRow(), 16);
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 22);
  });
  Type(program + "\r");
  Type("y");
  Type("x");
  MaintenanceMenu();
  EXPECT_EQ(app::EditorPath, program);
  EXPECT_EQ(Config(), program + "\r\n");
}

class ShellTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    Store({{Field::A1, "Kept"}});
    before_ = ui::TheConsole().ScreenText();
  }
  // A stand-in for the command interpreter that notes its arguments, environment and
  // directory, then runs `more` (shell commands).
  std::string Interpreter(const std::string& name, const std::string& more = "") {
    // The text is appended, so a second run adds to the record instead of replacing it, which lets
    // the tests count runs. $0 tells which interpreter was started and $# how many arguments it
    // was given.
    return Script(name, "{ echo \"run $0 args=$#\"; echo \"PROMPT=$PROMPT\"; echo \"PS1=$PS1\"; "
                        "echo \"pwd=$(pwd)\"; } >> " + InDir("record.txt") + "\n" + more);
  }
  std::string Record() { return testsupport::ReadFile(InDir("record.txt")); }
  // The shell comes back to the screen it left, with the database open again.
  void ExpectBack(int runs) {
    // Both counts are taken relative to base_, since one test runs the shell twice. Using one base
    // for both relies on each earlier suspend having had its resume.
    EXPECT_EQ(console_->Suspends() - base_, runs);
    EXPECT_EQ(console_->Resumes() - base_, runs);
    EXPECT_EQ(app::WindowCount, 2);
    EXPECT_EQ(ui::TheConsole().ScreenText(), before_);
    EXPECT_EQ(ui::TheConsole().GetCursorShape(), ui::CursorShape::Hidden);
    ASSERT_NE(refdb::Database, nullptr);
    EXPECT_EQ(StoredField(1, Field::A1), "Kept");
  }
  std::string before_;
  int base_ = 0;
};

// In the first case COMSPEC and SHELL name different scripts, and the path in the record shows
// that COMSPEC wins; in the second COMSPEC is not set and SHELL is used.
TEST_F(ShellTest, RunsTheInterpreterWithThePromptInItsEnvironmentAndComesBack) {
  struct Case {
    const char* name;
    bool comspec;  // COMSPEC names the interpreter, else SHELL does
    std::optional<std::string> prompt;
  };
  const std::string interpreter = Interpreter("interpreter");
  const std::string other = Interpreter("other");
  for (const Case& c : {Case{"Comspec", true, "$P$G"}, Case{"Shell", false, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(InDir("record.txt"));
    ScopedEnv comspec("COMSPEC", c.comspec ? std::optional<std::string>(interpreter) : std::nullopt);
    ScopedEnv shell("SHELL", c.comspec ? other : interpreter);
    ScopedEnv prompt("PROMPT", c.prompt);
    // The shell's own prompt is left alone: the text is not shown a second time by it.
    ScopedEnv ps1("PS1", "user> ");
    base_ = console_->Suspends();
    // The line is put in front of the user's PROMPT: with $P$G the interpreter sees the line, its
    // line end and then $P$G; with no PROMPT it sees the line alone.
    const std::string promptText = "Enter EXIT to return to KARD\r\n" + c.prompt.value_or("");
    Type("s");
    {
      // The inner scope ends the capture before out.txt is read: the destructor flushes what is
      // still buffered and gives standard output back to the test.
      CapturedStdout out(InDir("out.txt"));
      MaintenanceMenu();
    }
    EXPECT_EQ(Record(), "run " + interpreter + " args=0\n"
                        "PROMPT=" + promptText + "\n"
                        "PS1=user> \n"
                        "pwd=" + dir_.Path().string() + "\n");
    // Printed once, before the interpreter starts.
    EXPECT_EQ(testsupport::ReadFile(InDir("out.txt")), promptText);
    ExpectBack(1);
  }
}

// KARD5.DAT is gone after the first run, so the interpreter is started again. The second run finds
// no KARD5.DAT and moves the file back, and the database can be opened.
TEST_F(ShellTest, ADataFileRemovedInTheShellStartsTheInterpreterAgain) {
  // The first run moves the data file away, the second brings it back.
  const std::string interpreter =
      Interpreter("interpreter", "if [ -f KARD5.DAT ]; then mv KARD5.DAT KARD5.BAK; "
                                 "else mv KARD5.BAK KARD5.DAT; fi\n");
  ScopedEnv comspec("COMSPEC", interpreter);
  Type("s");
  {
    CapturedStdout out(InDir("out.txt"));
    MaintenanceMenu();
  }
  const std::string record = Record();
  const std::string run = "run " + interpreter + " args=0\n";
  EXPECT_EQ(record.find(run), 0u) << record;
  EXPECT_NE(record.find(run, 1), std::string::npos) << record;  // a second run
  // The first run's line starts at 0, the second is searched for from 1 and a third from one past
  // the second; not finding it shows that the repetition ended as soon as the file was back.
  EXPECT_EQ(record.find(run, record.find(run, 1) + 1), std::string::npos) << record;
  ExpectBack(2);
}

// Only s is typed, so a message that waited for a key would find none. The console is still
// suspended and resumed once, as for a run that worked.
TEST_F(ShellTest, AnInterpreterThatCannotBeStartedIsNotReported) {
  ScopedEnv comspec("COMSPEC", InDir("no-such-interpreter"));
  Type("s");
  {
    CapturedStdout out(InDir("out.txt"));
    MaintenanceMenu();
  }
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  EXPECT_TRUE(console_->Tones().empty());
  ExpectBack(1);
}

// The message and its key come before the search for KARD5.DAT. That search then succeeds, so the
// interpreter is not started a second time.
TEST_F(ShellTest, AHomeDirectoryThatIsGoneIsReportedBeforeTheDataFileIsLookedFor) {
  ScopedEnv comspec("COMSPEC", Interpreter("interpreter"));
  app::HomeDirectory = InDir("gone");
  Type("s");
  // Seen while standard output is caught: checked afterwards.
  std::string shown;
  std::size_t tones = 0;
  At([&] {
    shown = Rows(1, 4);
    tones = console_->Tones().size();
  });
  Type("x");
  {
    CapturedStdout out(InDir("out.txt"));
    MaintenanceMenu();
  }
  EXPECT_EQ(shown,
            "\n"
            "Can not return to KARD subdirectory.\n"
            "Press any key for DOS prompt...\n"
            "\n");
  EXPECT_EQ(tones, 7u);  // the alert chirp
  ExpectBack(1);  // the data file is still in the current directory
}

TEST_F(ShellTest, NoEnvironmentAtAllIsReportedAsErrorMinusFive) {
  Type("s");
  At([&] { EXPECT_EQ(Rows(1, 3), "Error: -5\nPress any key\n\n"); });
  Type("x");
  char** saved = environ;
  // With the array set to null the menu finds no environment to pass on. It is put back straight
  // after the call and before the checks that follow, so a failed ASSERT cannot leave the process
  // without one.
  environ = nullptr;
  MaintenanceMenu();
  environ = saved;
  EXPECT_EQ(console_->Suspends(), 0);
  EXPECT_EQ(app::WindowCount, 2);
  ASSERT_NE(refdb::Database, nullptr);
}

// KARD.CFG is a symbolic link to the data file here, so writing the new setting into it would
// write into KARD5.DAT. The dialogue reports this after the program has been confirmed, and the
// file size and the reopening at the end check the data file.
TEST_F(InstallTest, AKardCfgThatLeadsToTheDatabaseIsNotWrittenThrough) {
  const std::string program = InDir("bin/myview");
  refdb::CountedFlush();
  const std::uintmax_t dataSize = fs::file_size("KARD5.DAT");
  // SetUp has written a regular KARD.CFG, and a symbolic link cannot be created over an existing
  // name.
  fs::remove("KARD.CFG");
  fs::create_symlink("KARD5.DAT", "KARD.CFG");
  Type("i");
  Type("y");
  Type(program + "\r");
  Type("y");
  At([&] {
    EXPECT_EQ(Box(6, 5, 7, 44),
              "│ Error!  KARD.CFG leads to KARD5.DAT. │\n"
              "│ Nothing was written. Press any key   │\n");
  });
  Type("x");
  MaintenanceMenu();
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  EXPECT_EQ(app::WindowCount, 2);
  // Here EditorPath holds the old link at the end, unlike after a quit, where the typed name
  // stays.
  EXPECT_EQ(app::EditorPath, kOldLink);
  // is_symlink looks at the name itself and not at its target, so this also shows that the link
  // was not replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink("KARD.CFG"));
  ASSERT_TRUE(refdb::CloseDatabase());
  EXPECT_EQ(fs::file_size("KARD5.DAT"), dataSize);
  EXPECT_TRUE(refdb::OpenDatabase()) << recstore::IsamError;
}

}  // namespace
}  // namespace maint
