// The spine of kard5: start-up, the main loop with its main menu, help, closing and the exit
// screen.
//
// Kard5Main runs the whole program on TheConsole() (the terminal for the real program, the
// headless console for tests) in the current directory, where the database lives, and returns
// the exit code; the program state it sets up is app/state.h and refdb's Database. It returns
// for every way the program ends by itself (QUIT, the start-up refusals); the ways that end it
// from within (a termination signal, Ctrl-C, a run-time error, a fatal add) go through
// app/ending.h and app/text_file.h, which close the database first.
//
// The pieces are public so that tests can run one of them on a prepared console.
#pragma once

#include <string>
#include <vector>

#include "recstore/isam.h"

namespace app {

struct StartOptions {
  // Page buffers asked of PageStackCreate; fewer than the engine's minimum fails the memory check.
  int pageBuffers = recstore::DefaultPageBuffers;
  // The console runs on the terminal: Ctrl-C typed there is to end the program (outside
  // read-only mode).
  bool terminal = false;
  // Where KARD5.DOC is looked for when the current directory has none; empty: the share
  // directory of the installed program and share/kard5 beside the program (the build tree).
  std::vector<std::string> helpDirectories;
};

// The program: arguments without the program name.
int Kard5Main(const std::vector<std::string>& arguments, const StartOptions& options = {});

// The command-line switches M, P and V (see Kard5Main's comment in startup.cpp for the rules).
void ApplySwitches(const std::vector<std::string>& arguments);

// KARD.CFG: at most 40 characters of its first line become EditorPath.
void ReadConfiguration();

// Opens the database, creating an empty one when both files are missing; sets ProgramPath and
// HomeDirectory. False when the program has to end: the reason is on the plain screen (the
// index file is missing, the files exist but cannot be opened, or creating them failed) and
// nothing was created or changed.
bool OpenDatabase();

// The fixed screen: background, status line, logo window (WindowCount becomes 1).
void DrawFixedScreen();

// Until QUIT: status line, empty keyboard, close the windows above the logo, main menu.
void MainLoop();
// Shows the main menu once and runs the chosen item.
void MainMenu();
// INFORMATION: KARD5.DOC in the text browser, or the help-file-missing window.
void ShowHelp();
// The help file's name for the file system; empty when there is none.
std::string FindHelpFile();
// QUIT: the closing-files window, flush, close; sets QuitRequested.
void CloseFiles();
// After the main loop: closes every window, normal rows, the exit banners.
void ExitScreen();

}  // namespace app
