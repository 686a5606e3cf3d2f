#include "maint/maintenance.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/dialogs.h"
#include "app/menus.h"
#include "app/state.h"
#include "app/window.h"
#include "app/text_file.h"
#include "maint/child_program.h"
#include "maint/global_change.h"
#include "maint/rebuild_screen.h"
#include "maint/screen_support.h"
#include "maint/viewer.h"
#include "recstore/file_layer.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "ui/console.h"
#include "ui/menu.h"
#include "ui/window.h"
#include "viewer/link.h"

namespace maint {

namespace {

// The maintenance menu record: six items of 30 characters, default item 6; the uninstall item
// is offered only while KARD.CFG exists.
ui::MenuRecord MaintenanceMenuRecord() {
  const bool linked = viewer::ConfigExists();
  return app::MakeMenu(
      {
          "GLOBAL Change (SUBJECTS)      ",
          "REBUILD Indexes               ",
          "SHELL to DOS                  ",
          app::EditorPath.empty() ? "INSTALL External Editor/Viewer" : "INSTALL [NEW] Editor/Viewer   ",
          "UNINSTALL External Edit/Viewer",
          "Quit to Main Menu             ",
      },
      ItemQuit, linked ? "111111" : "111101");
}

void UninstallViewer() {
  viewer::FileFailure failure;
  if (!viewer::EraseConfig(&failure)) app::RunTimeError(failure.Code, failure.What);
  app::EditorPath.clear();
  app::Window note(9, 6, 3, 35, app::RedBox);
  ui::WriteWindow(1, 2, "Link to external editor removed");
  ui::TheConsole().Delay(700);
  app::CloseUpperWindows();
}

// The interpreter: COMSPEC if set, else SHELL, else /bin/sh.
std::string CommandInterpreter() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != 0) return value;
  }
  return "/bin/sh";
}

}  // namespace

int RunCommandInterpreter(const std::string& promptText) {
  std::vector<std::string> environment;
  if (!ProcessEnvironment(environment)) return -5;
  try {
    environment = EnvironmentWith(environment, "PROMPT", promptText);
  } catch (const std::bad_alloc&) {
    return -6;
  }
  // The text is printed once as the interpreter starts. It is not made the shell's PS1 as
  // well: a shell that shows PS1 showed it a second time, and a shell whose start-up file sets
  // its own prompt (bash on most systems) never showed it at all.
  const std::string interpreter = CommandInterpreter();
  return RunChildOnTerminal(interpreter, {interpreter}, &environment, promptText);
}

void DosShell() {
  ui::Console& console = ui::TheConsole();
  const int rows = console.Rows();
  std::vector<ui::Cell> saved;
  try {
    saved = console.Save(1, 1, rows, ui::ScreenColumns);
  } catch (const std::bad_alloc&) {
    return;
  }
  recstore::FileBlockClose(refdb::Database);
  // A plain window over the whole screen: it clears the screen for the shell.
  app::Window plain(1, 1, rows, ui::ScreenColumns,
                    ui::WindowStyle{ui::Attribute(15, 0), ui::Attribute(15, 0)}
                        .Framed(0)
                        .Flat()
                        .Still());
  console.SetCursorShape(ui::CursorShape::Underline);
  for (;;) {
    const char* previous = std::getenv("PROMPT");
    const std::string promptText =
        std::string("Enter EXIT to return to KARD\r\n") + (previous != nullptr ? previous : "");
    const int result = RunCommandInterpreter(promptText);
    if (result < 0) {
      app::AlertChirp();
      ui::WriteLine("Error: " + app::NumberText(result));
      ui::WriteLine("Press any key");
      app::WaitForKey();
    }
    if (app::TallScreenMode) ui::ClearWindow();
    if (chdir(app::HomeDirectory.c_str()) != 0) {
      app::AlertChirp();
      ui::WriteLine();
      ui::WriteLine("Can not return to KARD subdirectory.");
      ui::WriteLine("Press any key for DOS prompt...");
      app::WaitForKey();
    }
    if (recstore::FileExists(recstore::DataFileName(refdb::BaseName))) break;
  }
  console.Restore(1, 1, rows, ui::ScreenColumns, saved);
  console.SetCursorShape(ui::CursorShape::Hidden);
  app::CloseUpperWindows();
  refdb::OpenDatabase();
}

void MaintenanceMenu() {
  // Every item ends with CloseUpperWindows, which closes this window with any its screen left.
  app::Window menuWindow(4, 44, 8, 34, app::BluePanel);
  ui::TitleWindow(2, ui::Attribute(7, 1), " Maintenance ");
  ui::MenuRecord menu = MaintenanceMenuRecord();
  do {
    ui::PopupMenu(menu);
  } while (menu.CurrentItem == 0);
  switch (menu.CurrentItem) {
    case ItemGlobalChange:
      GlobalSubjectChange(refdb::Database);
      break;
    case ItemRebuild:
      RebuildIndexesScreen();
      break;
    case ItemShell:
      DosShell();
      return;
    case ItemInstall:
      InstallViewer();
      break;
    case ItemUninstall:
      UninstallViewer();
      return;
    default:
      break;
  }
  app::CloseUpperWindows();
}

}  // namespace maint
