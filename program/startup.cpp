// Start-up of kard5, in this order: the page stack (the memory check), "Initializing...", the
// program state, KARD.CFG, the command-line switches, the screen rows, the database, the fixed
// screen, the main loop, and at the end the exit screen.
//
// Switches: with exactly one parameter, its first five characters (upper-cased) are tested for
// M (status colours 0 on 7, read-only and tall mode off), then P (read-only mode on, tall mode
// off, Ctrl-C no longer ends the program), then V (tall mode on), in that order whatever the
// order of the letters. With exactly two parameters, an M in either gives the colours 0 on 7 and
// a P in either read-only mode; V is not looked for and M clears nothing. Three or more
// parameters are all ignored, and so is every other letter.
#include <unistd.h>

#include <climits>
#include <initializer_list>
#include <string>

#include "app/dialogs.h"
#include "app/ending.h"
#include "app/menus.h"
#include "program/program.h"
#include "app/state.h"
#include "app/window.h"
#include "app/text_file.h"
#include "recstore/file_layer.h"
#include "recstore/isam.h"
#include "maint/rebuild_screen.h"
#include "refdb/database.h"
#include "ui/console.h"
#include "ui/cp437.h"
#include "ui/window.h"
#include "viewer/link.h"

namespace app {

extern std::vector<std::string> HelpDirectories;

namespace {

// Writes lines at the plain screen's cursor (no window), as the program's last words before it
// ends; they stay on the terminal afterwards.
void PlainLine(std::string_view text = {}) { ui::WriteLine(text); }

// A parameter as the switches see it: code page 437, its first five characters, upper-cased.
std::string SwitchText(const std::string& parameter) {
  std::string text = ui::Utf8ToCp437(parameter).substr(0, 5);
  for (char& ch : text) ch = UpperChar(ch);
  return text;
}

bool Has(const std::string& text, char letter) { return text.find(letter) != std::string::npos; }

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

std::string RunningProgram() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "kard5";
  return std::string(buffer, static_cast<std::size_t>(n));
}

// The word KARD in block letters of the line character, seven rows high.
constexpr const char* kLogo[7] = {
    "#...#   .###.   ####.   ####.",
    "#..#.   #...#   #...#   #...#",
    "#.#..   #...#   #...#   #...#",
    "##...   #####   ####.   #...#",
    "#.#..   #...#   #.#..   #...#",
    "#..#.   #...#   #..#.   #...#",
    "#...#   #...#   #...#   ####.",
};

void DrawLogo() {
  for (int row = 0; row < 7; ++row) {
    std::string line;
    for (const char* p = kLogo[row]; *p != '\0'; ++p) {
      // Every dot of the design is two cells wide.
      const char* cell = *p == '#' ? "\xC4\xC4" : "  ";
      line += cell;
    }
    ui::WriteWindow(row + 1, 2, line);
  }
  ui::WriteWindow(3, 62, "Literature");
  ui::WriteWindow(4, 62, "References");
  ui::WriteWindow(6, 62, "Version 5.0");
}

}  // namespace

void ApplySwitches(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1) {
    std::string text = SwitchText(arguments[0]);
    if (Has(text, 'M')) {
      StatusForeground = 0;
      StatusBackground = 7;
      ReadOnlyMode = false;
      TallScreenMode = false;
    }
    if (Has(text, 'P')) {
      ReadOnlyMode = true;
      TallScreenMode = false;
      SetInterruptEndsProgram(false);
    }
    if (Has(text, 'V')) TallScreenMode = true;
  } else if (arguments.size() == 2) {
    for (const std::string& argument : arguments) {
      std::string text = SwitchText(argument);
      if (Has(text, 'M')) {
        StatusForeground = 0;
        StatusBackground = 7;
      }
      if (Has(text, 'P')) {
        ReadOnlyMode = true;
        SetInterruptEndsProgram(false);
      }
    }
  }
}

void ReadConfiguration() {
  if (!viewer::ConfigExists()) return;
  viewer::FileFailure failure;
  if (!viewer::ReadConfig(&EditorPath, &failure)) RunTimeError(failure.Code, failure.What);
}

namespace {

// The plain-screen report of a database that is not opened, and the sentence every such report
// ends with: the program ends without having changed a file.
void RefusalLines(std::initializer_list<std::string_view> lines) {
  PlainLine("Error. ");
  for (std::string_view line : lines) PlainLine(line);
}

// The real cause when a file of the database cannot be used at all; empty when it can be
// opened (for writing or, failing that, for reading) or does not exist.
std::string FileObstacle(const std::string& name) {
  const recstore::FileTrouble trouble = recstore::ExamineFile(name);
  if (trouble == recstore::FileTrouble::None || trouble == recstore::FileTrouble::Missing ||
      trouble == recstore::FileTrouble::NotWritable)
    return {};
  return recstore::ResolveFileName(name) + " " + recstore::FileTroubleText(trouble) + ".";
}

bool Writable(const std::string& name) {
  return recstore::ExamineFile(name) != recstore::FileTrouble::NotWritable;
}

// Tells the user that the database is opened in read-only mode because its files may not be
// written, and waits for a key.
void ReadOnlyNotice() {
  Window notice(10, 10, 6, 46, BlueBox);
  ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
  ui::WriteWindow(2, 2, "KARD5.DAT or KARD5.IX cannot be written:");
  ui::WriteWindow(3, 2, "the database is opened in read-only mode.");
  ui::WriteWindow(4, 2, "Press any key to continue...");
  WaitForKey();
}

}  // namespace

bool OpenDatabase() {
  const std::string dataFile = recstore::DataFileName(refdb::BaseName);
  const std::string indexFile = recstore::IndexFileName(refdb::BaseName);
  if (refdb::RepairInterrupted()) {
    // The repair moved the records to KARD5.SAV; what KARD5.DAT holds now may be a partial
    // copy, and anything added to it would be lost when the repair starts again from KARD5.SAV.
    RefusalLines({"KARD5.SAV was found: a repair by KARD5Rx was interrupted.",
                  "Run KARD5Rx again to finish it; it keeps every record of",
                  "KARD5.SAV and KARD5.DAT. Nothing has been changed."});
    return false;
  }
  for (const std::string& name : {dataFile, indexFile}) {
    const std::string obstacle = FileObstacle(name);
    if (obstacle.empty()) continue;
    RefusalLines({obstacle, "The database cannot be used until that is put right.",
                  "Nothing has been changed."});
    return false;
  }
  bool dataExists = recstore::FileExists(dataFile);
  if (dataExists && !recstore::FileExists(indexFile)) {
    PlainLine("Error. ");
    PlainLine("KARD5.DAT file found but index file (KARD5.IX) is missing.");
    PlainLine("Run KARD5Rx utility to rebuild file. If you were to ");
    PlainLine("continue with KARD at this time, you data file would be");
    PlainLine("overwritten and lost...");
    return false;
  }
  const bool forReading = dataExists && (!Writable(dataFile) || !Writable(indexFile));
  if (!(forReading ? refdb::OpenDatabaseForReading() : refdb::OpenDatabase())) {
    int error = recstore::IsamError;
    if (error == recstore::DatabaseInUse) {
      RefusalLines({recstore::DatabaseInUseText(),
                    "End that program first. Nothing has been changed."});
      return false;
    }
    if (dataExists && recstore::IndexRebuildInterrupted(refdb::BaseName) && !forReading) {
      // The records are whole; only the keys were being built again.
      if (maint::FinishRebuildScreen()) {
        ProgramPath = RunningProgram();
        HomeDirectory = CurrentDirectory();
        return true;
      }
      if (refdb::Database != nullptr) refdb::CloseDatabase();
      ui::TheConsole().Clear();
      ui::GotoWindow(1, 1);
      RefusalLines({"The last REBUILD of the indexes was interrupted: KARD5.IX is incomplete.",
                    "Start KARD5 again and answer Y to finish it (or run KARD5Rx).",
                    "Nothing has been changed."});
      return false;
    }
    if (dataExists) {
      // Both files are there but the record store refuses them (an unclean end of the last run,
      // damage): creating a database now would destroy the records.
      PlainLine("Error. ");
      PlainLine("KARD5.DAT and KARD5.IX were found but cannot be opened:");
      PlainLine("Error " + NumberText(error) + ": " + recstore::IsamErrorText(error));
      PlainLine("Run KARD5Rx utility to rebuild the file. No new database");
      PlainLine("has been created, so your data file is as it was.");
      return false;
    }
    Window notice(10, 10, 6, 46, BlueBox);
    ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
    ui::WriteWindow(2, 2, "Data files missing. Creating new database");
    ui::WriteWindow(3, 2, "and new indexes.");
    ui::TheConsole().Refresh();
    bool created = refdb::CreateDatabase();
    notice.Close();
    if (!created) {
      int createError = recstore::IsamError;
      ui::TheConsole().SetCursorShape(ui::CursorShape::Underline);
      ui::TheConsole().Clear();
      ui::GotoWindow(1, 1);
      // The record store's reason stays on the screen with the message.
      PlainLine("FATAL ERROR.");
      PlainLine("The new database could not be created. Error " + NumberText(createError) + ": " +
                recstore::IsamErrorText(createError));
      return false;
    }
  }
  if (forReading) {
    ReadOnlyMode = true;
    ReadOnlyNotice();
  }
  // The program's own file, and the directory the database was opened in: the programs started
  // from the maintenance menu come back there.
  ProgramPath = RunningProgram();
  HomeDirectory = CurrentDirectory();
  return true;
}

void DrawFixedScreen() {
  ui::Console& console = ui::TheConsole();
  console.Fill(1, 1, 25, 80, 0xB1, 0x0F);
  ShowStatusLine();
  // The logo window stays until the exit screen closes every window.
  const ui::WindowStyle cyan{ui::Attribute(15, 3), ui::Attribute(3, 3)};
  const ui::WindowStyle logo = StatusBackground == 7 ? BluePanel.Still() : cyan.Still();
  Window(2, 3, 9, 75, logo).HandOn();
  DrawLogo();
}

void ExitScreen() {
  ui::Console& console = ui::TheConsole();
  CloseWindowsAbove(0);
  if (console.TallMode()) console.SetTallMode(false);
  ui::InitWindows();
  console.Clear(0x07);
  console.SetCursorShape(ui::CursorShape::Underline);
  ui::SetTextAttribute(0x0F);
  ui::GotoWindow(1, 1);
  PlainLine("KARD5 Version 5.0 - Literature Reference Manager");
  PlainLine();
  PlainLine("Your references are kept in KARD5.DAT and KARD5.IX in this directory.");
  PlainLine();
  console.Delay(1500);
  PlainLine();
  PlainLine("Compile date: May 16, 1991");
  PlainLine();
  PlainLine();
}

int Kard5Main(const std::vector<std::string>& arguments, const StartOptions& options) {
  ui::Console& console = ui::TheConsole();
  ui::InitWindows();
  SetInterruptEndsProgram(true);
  InstallTerminationHandler();
  HelpDirectories = options.helpDirectories;

  recstore::PageStackCreate(options.pageBuffers);
  if (!recstore::IsamSuccess) {
    console.Clear();
    ui::GotoWindow(1, 1);
    PlainLine("Insufficient memory to run this application");
    PlainLine("Minimum free RAM required: 344 K");
    return 1;
  }
  console.Clear();
  console.PutText(15, 10, "Initializing...", 0x07);

  ResetProgramState();
  ReadConfiguration();
  if (!arguments.empty()) ApplySwitches(arguments);
  if (options.terminal) InstallInterruptKey(InterruptEndsProgram());
  console.SetTallMode(TallScreenMode);

  WindowCount = 0;
  console.Clear();
  ui::GotoWindow(1, 1);
  // A database that could not be opened ends the program with the reason on the screen and an
  // exit status that says it did not run.
  if (!OpenDatabase()) {
    recstore::PageStackRelease();
    return 1;
  }
  DrawFixedScreen();
  MainLoop();
  ExitScreen();
  recstore::PageStackRelease();
  return 0;
}

}  // namespace app
