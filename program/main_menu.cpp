// The main loop, the main menu and the items the shell runs itself (INFORMATION, QUIT).
//
// Every item but INFORMATION and QUIT runs a screen of its own layer (screens, search,
// export, maint).
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/menus.h"
#include "program/program.h"
#include "app/state.h"
#include "app/window.h"
#include "app/text_file.h"
#include "refdb/database.h"
#include "ui/console.h"
#include "ui/text_browser.h"
#include "ui/window.h"

#include "export/export_menu.h"
#include "maint/file_viewing.h"
#include "maint/maintenance.h"
#include "screens/add.h"
#include "screens/browse.h"
#include "search/search_menu.h"

#ifndef KARD5_SHARE_FROM_BIN
#define KARD5_SHARE_FROM_BIN "../share/kard5"
#endif

namespace app {

std::vector<std::string> HelpDirectories;

namespace {

constexpr const char* kHelpFile = "KARD5.DOC";
constexpr std::string_view kBrowserStatus =
    " F5 = Toggle ZOOM  ALT-F5 = Resize  CTRL-F5 = Move    PgUp/PgDn     ESC = Close ";

std::string ProgramDirectory() {
  std::string path = ProgramPath;
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string FindHelpFile() {
  if (TextFileExists(kHelpFile)) return FileSystemName(kHelpFile);
  std::vector<std::string> directories = HelpDirectories;
  if (directories.empty()) {
    // An installed program finds the manual in its share directory; one run from the build tree
    // finds the copy the build put beside it.
    directories.push_back(ProgramDirectory() + "/" + KARD5_SHARE_FROM_BIN);
    directories.push_back(ProgramDirectory() + "/share/kard5");
  }
  for (const std::string& directory : directories) {
    std::string candidate = directory + "/" + kHelpFile;
    if (TextFileExists(candidate)) return FileSystemName(candidate);
  }
  return "";
}

void ShowHelp() {
  std::string help = FindHelpFile();
  if (!help.empty()) {
    WriteStatus(kBrowserStatus);
    ui::TextBrowser browser;
    browser.LoadFile(help);
    browser.SetColours(0x1F, 0x17, 0x1F, 0x1F);
    browser.SetWindow(2, 2, 77, 22, 3);
    browser.Run();
    ShowStatusLine();
    return;
  }
  Window box(10, 10, 5, 40, RedBox);
  ui::WriteWindow(2, 2, "Error. KARD5.DOC not found.");
  ui::WriteWindow(3, 2, "Press any key to continue...");
  WaitForKey();
}

void CloseFiles() {
  Window note(10, 6, 5, 22, RedPanel);
  ui::WriteWindow(2, 2, "Closing files...");
  ui::TheConsole().Refresh();
  refdb::CountedFlush();
  refdb::CloseDatabase();
  note.Close();
  QuitRequested = true;
}

void MainMenu() {
  ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
  EmptyKeyboardBuffer();
  // The main menu's window stays open under the screen it starts; the main loop (or that
  // screen's CloseUpperWindows) closes it.
  Window(13, 10, 10, 62, BluePanel.Framed(4)).HandOn();
  ui::TitleWindow(2, ui::Attribute(7, 1), " Main Menu ");
  QuitRequested = false;
  BuildMenus();
  for (;;) {
    ui::PopupMenu(MainMenuRecord);
    switch (MainMenuRecord.CurrentItem) {
      case MenuList:
        screens::ListBrowse();
        return;
      case MenuAdd:
        screens::AddRecords();
        return;
      case MenuSearch:
        search::SearchMenu();
        return;
      case MenuExport:
        exports::ExportMenu();
        return;
      case MenuView:
        maint::ViewFiles("ANY");
        CloseUpperWindows();
        return;
      case MenuMaintenance:
        maint::MaintenanceMenu();
        return;
      case MenuInformation:
        ShowHelp();
        return;
      case MenuQuit:
        CloseFiles();
        return;
      default:
        continue;  // Esc: the menu again, on its default item
    }
  }
}

void MainLoop() {
  QuitRequested = false;
  while (!QuitRequested) {
    ShowStatusLine();
    EmptyKeyboardBuffer();
    CloseWindowsAbove(1);  // all but the logo window
    MainMenu();
  }
}

}  // namespace app
