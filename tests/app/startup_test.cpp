// Start-up of kard5: the memory check, the database opened, created or refused, KARD.CFG, the
// switches, and the fixed screen with its status line.
#include <csignal>

#include "app/menus.h"
#include "recstore/file_layer.h"
#include "shell_fixture.h"

namespace apptest {
namespace {

// The screen an empty directory starts with: background, logo, main menu on QUIT, status line.
constexpr const char* kStartScreen =
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒\n"
    "▒▒┌─────────────────────────────────────────────────────────────────────────┐▒▒▒\n"
    "▒▒│ ──      ──        ──────        ────────        ────────                │▒▒▒\n"
    "▒▒│ ──    ──        ──      ──      ──      ──      ──      ──              │▒▒▒\n"
    "▒▒│ ──  ──          ──      ──      ──      ──      ──      ──  Literature  │▒▒▒\n"
    "▒▒│ ────            ──────────      ────────        ──      ──  References  │▒▒▒\n"
    "▒▒│ ──  ──          ──      ──      ──  ──          ──      ──              │▒▒▒\n"
    "▒▒│ ──    ──        ──      ──      ──    ──        ──      ──  Version 5.0 │▒▒▒\n"
    "▒▒│ ──      ──      ──      ──      ──      ──      ────────                │▒▒▒\n"
    "▒▒└─────────────────────────────────────────────────────────────────────────┘▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒╓──────────────────────── Main Menu ─────────────────────────╖▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒║ LIST       Sequential view of database (last record first) ║▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒║ ADD                          Enter an item in the database ║▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒║ SEARCH                  Search for an item in the database ║▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒║ EXPORT                              Reports/Bibliographies ║▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒║ VIEW                                   View any ASCII file ║▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒║ MAINTENANCE     ReIndex/Global Change/Install Editor/Shell ║▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒║ INFORMATION                                 Help with KARD ║▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒║ QUIT                                           Quit to DOS ║▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒╙────────────────────────────────────────────────────────────╜▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒\n"
    "▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒\n"
    " KARD5 5.0 - Literature Reference Manager No SaveFile           Records: 0      \n";

// Colours of the same screen: b background (white on black), c logo (white / cyan on cyan),
// s shadow, m menu window and its hot keys (white on blue), f its frame and title (grey on
// blue), h the highlight bar (black on grey), t the status line (black on cyan).
constexpr const char* kStartColours =
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
    "bbCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCbbb\n"
    "bbCcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccCssb\n"
    "bbCcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccCssb\n"
    "bbCcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccCssb\n"
    "bbCcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccCssb\n"
    "bbCcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccCssb\n"
    "bbCcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccCssb\n"
    "bbCcccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccCssb\n"
    "bbCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCssb\n"
    "bbbbsssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssb\n"
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
    "bbbbbbbbbffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffbbbbbbbbb\n"
    "bbbbbbbbbfmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmfssbbbbbbb\n"
    "bbbbbbbbbfmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmfssbbbbbbb\n"
    "bbbbbbbbbfmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmfssbbbbbbb\n"
    "bbbbbbbbbfmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmfssbbbbbbb\n"
    "bbbbbbbbbfmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmfssbbbbbbb\n"
    "bbbbbbbbbfmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmfssbbbbbbb\n"
    "bbbbbbbbbfmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmfssbbbbbbb\n"
    "bbbbbbbbbfhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhfssbbbbbbb\n"
    "bbbbbbbbbffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffssbbbbbbb\n"
    "bbbbbbbbbbbssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssssbbbbbbb\n"
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
    "tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt\n";

// Turns an attribute byte into the letter used in kStartColours. The high hex digit is the
// background and the low one the foreground: 0x1F is white (F) on blue (1). With 0x33 both are
// cyan, so the logo's frame characters are in the screen text but cannot be seen as lines.
const std::map<std::uint8_t, char> kStartLegend = {
    {0x0F, 'b'}, {0x3F, 'c'}, {0x33, 'C'}, {0x07, 's'}, {0x1F, 'm'},
    {0x17, 'f'}, {0x70, 'h'}, {0x30, 't'},
};

// Follows one whole first run: the action captures the menu, q ends the program, and the files
// left on disk are then opened again to prove that they are usable.
TEST_F(ShellTest, EmptyDirectoryCreatesTheDatabaseAndShowsTheMainMenu) {
  std::string screen, colours;
  // The action runs inside Run, when the program reaches this point of the script. The screen is
  // copied out there because it no longer shows the menu once q has been handled.
  keys_->PushAction([&] {
    screen = Screen();
    colours = ui::AttributeGrid(kStartLegend);
  });
  keys_->PushKey('q');
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(screen, kStartScreen);
  EXPECT_EQ(colours, kStartColours);
  // The creation's window was on the terminal with its texts while the files were made.
  const ui::Frame* creating = ui::testing::FirstFrameWithBox(*keys_, 10, 10, 15, 55);
  // An ASSERT, since the pointer is dereferenced next. The window is looked for among the recorded
  // frames because it is closed before the menu is captured.
  ASSERT_NE(creating, nullptr);
  EXPECT_TRUE(creating->Shows("│ Data files missing. Creating new database  │"));
  EXPECT_TRUE(creating->Shows("│ and new indexes."));
  EXPECT_TRUE(fs::exists("KARD5.DAT"));
  EXPECT_TRUE(fs::exists("KARD5.IX"));
  EXPECT_EQ(fs::file_size("KARD5.DAT"), 1000u);  // the header slot only
  // A refused database would give -1, so 0 means that it opened and holds no records.
  EXPECT_EQ(OpenAgainAndCount(), 0);
  // The current directory is still the test's own here; TearDown changes back later.
  EXPECT_EQ(app::HomeDirectory, fs::current_path().string());
  EXPECT_FALSE(app::ProgramPath.empty());
}

TEST_F(ShellTest, StatusLineNamesTheSaveFileAndCountsLiveRecords) {
  MakeDatabase(3);
  // The page stack has to exist before the database is opened and is released after it is closed,
  // the same order as in MakeDatabase. Deleting record 2 of 3 leaves the two live records that the
  // status line must count.
  recstore::PageStackCreate(64);
  ASSERT_TRUE(refdb::OpenDatabase());
  recstore::RecordDelete(refdb::Database, 2);
  ASSERT_TRUE(refdb::CloseDatabase());
  recstore::PageStackRelease();
  // The file holds just an empty line: its presence is enough for the status line to name it.
  WriteFile("QUERY.TXT", "\r\n");

  std::string status;
  keys_->PushAction([&] { status = ui::TheConsole().RowCp437(25); });
  keys_->PushKey('q');
  Run();
  EXPECT_EQ(status, " KARD5 5.0 - Literature Reference Manager SaveFile: QUERY.TXT   Records: 2      ");
}

TEST_F(ShellTest, MissingIndexEndsWithTheMessageAndCreatesNothing) {
  MakeDatabase(2);
  fs::remove("KARD5.IX");
  // Kept for the comparison at the end. Creating a new database here would overwrite the data
  // file, which is the loss the message warns of.
  std::string before = ReadFile("KARD5.DAT");

  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Cp(1).substr(0, 8), "Error.  ");
  EXPECT_EQ(Cp(2).substr(0, 58), "KARD5.DAT file found but index file (KARD5.IX) is missing.");
  EXPECT_EQ(Cp(3).substr(0, 52), "Run KARD5Rx utility to rebuild file. If you were to ");
  EXPECT_EQ(Cp(4).substr(0, 55), "continue with KARD at this time, you data file would be");
  EXPECT_EQ(Cp(5).substr(0, 23), "overwritten and lost...");
  EXPECT_FALSE(fs::exists("KARD5.IX"));
  EXPECT_EQ(ReadFile("KARD5.DAT"), before);
  // The script is empty and no key is read, so the message ends the program without waiting for
  // the user.
  EXPECT_EQ(keys_->KeysRead(), 0);
}

TEST_F(ShellTest, FilesThatCannotBeOpenedAreNotReplaced) {
  // A database whose last run did not end cleanly: the files as they were on disk while the
  // program was still changing them.
  recstore::PageStackCreate(64);
  ASSERT_TRUE(refdb::CreateDatabase());
  AddTestRecord(1);
  // Record 1 reaches the disk with this flush, while record 2 is added after it and the database
  // stays open.
  recstore::FileBlockFlushAll();
  AddTestRecord(2);
  // Both files must be read before CloseDatabase, which would bring them to a cleanly closed
  // state. They are written back after the close, so that its own writing cannot undo the staged
  // state.
  std::string data = ReadFile("KARD5.DAT");
  std::string index = ReadFile("KARD5.IX");
  ASSERT_TRUE(refdb::CloseDatabase());
  recstore::PageStackRelease();
  WriteFile("KARD5.DAT", data);
  WriteFile("KARD5.IX", index);

  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Cp(1).substr(0, 7), "Error. ");
  EXPECT_NE(Row(2).find("KARD5.DAT and KARD5.IX were found but cannot be opened"), std::string::npos);
  // The number is fixed but the wording comes from IsamErrorText, so the message may be reworded
  // there without breaking this test.
  std::string reason = "Error 10010: " + recstore::IsamErrorText(10010);
  EXPECT_EQ(Cp(3).substr(0, reason.size()), reason);
  EXPECT_NE(Row(4).find("KARD5Rx"), std::string::npos);
  EXPECT_EQ(ReadFile("KARD5.DAT"), data);
  EXPECT_EQ(ReadFile("KARD5.IX"), index);
}

TEST_F(ShellTest, PageStackThatCannotBeBuiltEndsWithTheMemoryLines) {
  // One buffer fewer than MaxHeight is too few for the page stack. The missing files checked below
  // show that the program gives up before it creates a database.
  options_.pageBuffers = recstore::MaxHeight - 1;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Cp(1).substr(0, 43), "Insufficient memory to run this application");
  EXPECT_EQ(Cp(2).substr(0, 32), "Minimum free RAM required: 344 K");
  EXPECT_FALSE(fs::exists("KARD5.DAT"));
  EXPECT_FALSE(fs::exists("KARD5.IX"));
}

TEST_F(ShellTest, CreationFailureIsFatalAndSaysWhy) {
  // A disk that refuses the new index file.
  recstore::FaultInjectingFileSystem faulty(recstore::DefaultFileSystem());
  // Only creations are counted, so reads and writes do not shift the number below. The data file
  // is the first creation and the index the second, which fails as if the disk were full.
  faulty.CountOnly({recstore::FileOp::Create});
  faulty.FailAt(2, ENOSPC);
  recstore::SetFileSystem(&faulty);
  const int code = Run();
  // The default file system is put back before any check, because faulty is a local object and the
  // global pointer must not outlive it. TearDown needs working files as well.
  recstore::SetFileSystem(nullptr);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(Cp(1).substr(0, 12), "FATAL ERROR.");
  EXPECT_NE(Row(2).find("could not be created"), std::string::npos);
  // The creation window must be closed on the failure path too.
  EXPECT_EQ(app::WindowCount, 0);
}

// One row of the switch table: the parameters as typed and the state that ApplySwitches must
// leave. The status foreground is 0 in each case and is therefore not a field.
struct SwitchCase {
  std::vector<std::string> arguments;
  int background;  // status background colour
  bool readOnly;
  bool tall;
};

TEST_F(ShellTest, SwitchesFollowTheirRules) {
  // Without M the background stays 3, and M makes it 7. For PM, M is applied first and gives 7
  // with read-only off, then P turns read-only on, so the row expects 7, true, false.
  const std::vector<SwitchCase> cases = {
      {{}, 3, false, false},
      {{"p"}, 3, true, false},
      {{"/M"}, 7, false, false},
      {{"-v"}, 3, false, true},
      {{"MPV"}, 7, true, true},
      {{"vmp"}, 7, true, true},   // M, P, V are applied in that order, whatever the order typed
      {{"PM"}, 7, true, false},   // M before P: P wins over M's read-only off
      {{"VM"}, 7, false, true},   // M clears tall mode, V comes after it
      {{"xxxxp"}, 3, true, false},  // the fifth character still counts
      {{"xxxxxm"}, 3, false, false},  // the sixth does not
      {{"x", "m"}, 7, false, false},
      {{"p", "x"}, 3, true, false},
      {{"v", "v"}, 3, false, false},  // V is not looked for in two parameters
      {{"m", "p", "v"}, 3, false, false},  // three parameters: all ignored
      {{"abc"}, 3, false, false},
  };
  for (const SwitchCase& c : cases) {
    std::string label;
    for (const std::string& a : c.arguments) label += "[" + a + "]";
    // ApplySwitches changes just what its letters ask for, so without this reset a P or V from one
    // case would still count in the next.
    app::ResetProgramState();
    // Starts as true so that the last check of the loop can see read-only mode turn it off.
    app::SetInterruptEndsProgram(true);
    app::ApplySwitches(c.arguments);
    EXPECT_EQ(app::StatusForeground, 0) << label;
    EXPECT_EQ(app::StatusBackground, c.background) << label;
    EXPECT_EQ(app::ReadOnlyMode, c.readOnly) << label;
    EXPECT_EQ(app::TallScreenMode, c.tall) << label;
    EXPECT_EQ(app::InterruptEndsProgram(), !c.readOnly) << label;
  }
}

TEST_F(ShellTest, MonochromeSwitchColoursTheStatusLineAndTheLogo) {
  std::uint8_t status = 0, logoText = 0, logoFrame = 0;
  keys_->PushAction([&] {
    // Column 1 of row 25 is the status line, row 3 column 5 lies inside the logo, and row 2 column
    // 3 is the corner of its frame. Without the switch these cells are 0x30, 0x3F and 0x33, so the
    // expected values below differ in all three places.
    status = AttrAt(25, 1);
    logoText = AttrAt(3, 5);
    logoFrame = AttrAt(2, 3);
  });
  keys_->PushKey('q');
  Run({"m"});
  EXPECT_EQ(status, 0x70);
  EXPECT_EQ(logoText, 0x1F);
  EXPECT_EQ(logoFrame, 0x17);
}

TEST_F(ShellTest, TallSwitchUsesTheTerminalsRowsUntilTheExitScreen) {
  // This replaces the console that SetUp made, so keys_ must be pointed at the new one before
  // anything is queued.
  keys_ = &ui::UseHeadless(50);
  int rowsInMenu = 0;
  keys_->PushAction([&] { rowsInMenu = ui::TheConsole().Rows(); });
  keys_->PushKey('q');
  Run({"v"});
  EXPECT_EQ(rowsInMenu, 50);
  // Read after Run has returned, when the exit screen has put the console back to 25 rows.
  EXPECT_EQ(ui::TheConsole().Rows(), 25);

  // A terminal of fewer than 43 rows keeps the normal screen.
  keys_ = &ui::UseHeadless(30);
  // rowsInMenu still holds 50 from the first run, so the 25 expected below cannot be a leftover.
  // This run opens the database that the first one created.
  keys_->PushAction([&] { rowsInMenu = ui::TheConsole().Rows(); });
  keys_->PushKey('q');
  Run({"v"});
  EXPECT_EQ(rowsInMenu, 25);
}

TEST_F(ShellTest, ConfigurationGivesTheEditorPathAndTheViewerItem) {
  struct Case {
    std::string file;
    std::string editor;
  };
  // The path is the first line without its line end, cut to 40 characters: of 45 letters e, 40
  // remain, and the second line is ignored. An empty file gives an empty path.
  const std::vector<Case> cases = {
      {"/usr/bin/vi\r\n", "/usr/bin/vi"},
      {"", ""},
      {std::string(45, 'e') + "\r\nsecond line\r\n", std::string(40, 'e')},
      {"/usr/bin/less", "/usr/bin/less"},  // no line end
  };
  for (const Case& c : cases) {
    WriteFile("KARD.CFG", c.file);
    // A value that no case expects, so the empty file must really clear the path and not merely
    // leave it alone.
    app::EditorPath = "stale";
    app::ReadConfiguration();
    EXPECT_EQ(app::EditorPath, c.editor) << c.file;
  }
  fs::remove("KARD.CFG");
  // Cleared by hand this time: the check is that a missing file leaves the path empty, not that it
  // resets an older one.
  app::EditorPath.clear();
  app::ReadConfiguration();
  EXPECT_EQ(app::EditorPath, "");

  // The viewer item follows KARD.CFG, which may carry a DOS disk's lower-case name.
  WriteFile("kard.cfg", "vi\r\n");
  std::string viewRow;
  // Row 18 is the VIEW line of the menu. Cp gives one byte for each cell, so string positions are
  // screen columns; in the UTF-8 text of Row the shaded background would take three bytes a cell.
  keys_->PushAction([&] { viewRow = Cp(18); });
  keys_->PushKey('q');
  Run();
  EXPECT_EQ(app::EditorPath, "vi");
  // Nine background cells, the frame and one blank come first, so the item starts at index 11. Its
  // 58 characters end before the blank at the right frame.
  EXPECT_EQ(viewRow.substr(11, 58), "VIEW                      Call External File Viewer/Editor");
}

}  // namespace
}  // namespace apptest
