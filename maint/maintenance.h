// The maintenance menu of kard5 (the main menu's MAINTENANCE item) and the shell it opens.
//
// The menu lives in its own window above the main menu and leads to the global subject change
// (maint/global_change.h), the index rebuild (maint/rebuild_screen.h), a command shell, and the
// installation and removal of the external viewer (maint/viewer.h). Every item returns to the
// main menu with the windows above the main menu closed (app::CloseUpperWindows), so the caller
// finds WindowCount at 2 (the logo and the main menu windows) as it was.
//
// The shell: the database is closed, the screen saved and the terminal handed to the command
// interpreter (COMSPEC if set, else SHELL, else /bin/sh), started directly with no arguments
// and an environment whose PROMPT and PS1 are "Enter EXIT to return to KARD", CR LF and the
// previous PROMPT; that text is also printed before the interpreter starts. Afterwards kard5
// changes back to HomeDirectory and, as long as the data file is missing there (the user
// removed it meanwhile), starts the interpreter again; then the screen comes back and the
// database is opened again.
//
// State read and changed: app::WindowCount, app::EditorPath, app::HomeDirectory,
// app::TallScreenMode, refdb::Database (closed and opened again by the shell), KARD.CFG.
#pragma once

#include <string>

namespace maint {

// The item numbers of the maintenance menu.
enum MaintenanceItem {
  ItemGlobalChange = 1,
  ItemRebuild,
  ItemShell,
  ItemInstall,
  ItemUninstall,
  ItemQuit
};

// Shows the maintenance menu (Esc shows it again) and runs the chosen item.
void MaintenanceMenu();

// The SHELL item: runs the command interpreter until the data file is found after it returns.
void DosShell();

// Runs the command interpreter once with the prompt text in PROMPT, printed once on the
// terminal as it starts (the terminal is handed over around the run). Returns 0 when it ran, the DOS error number when it could not be
// started, -5 when the program has no environment and -6 when there is no memory for its copy.
int RunCommandInterpreter(const std::string& promptText);

}  // namespace maint
