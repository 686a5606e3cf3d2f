/*
 * Links an outside program to KARD and runs it on a file. The installation asks for a name until
 * it is confirmed or given up, searches for it, and keeps the result in app::EditorPath and
 * KARD.CFG; an empty EditorPath stands for no link. RunViewer later makes its command line from
 * the same EditorPath. It expects a closed database and opens it again whenever it returns, with
 * the screen saved before the child runs and restored after.
 */
#include "maint/viewer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "app/dialogs.h"
#include "app/own_files.h"
#include "app/state.h"
#include "app/window.h"
#include "app/text_file.h"
#include "maint/child_program.h"
#include "maint/screen_support.h"
#include "recstore/file_layer.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "screens/form.h"
#include "ui/console.h"
#include "ui/window.h"
#include "viewer/link.h"

namespace maint {

namespace {

constexpr char kLineCharacter = '\xC4';

// Starts at column 2, inside the frame: a count of 57 clears columns 2 to 58.
void BlankRow(int row, int count) { BlankAt(row, 2, count); }

}  // namespace

void InstallViewer() {
  ui::Console& console = ui::TheConsole();
  // The entry loop overwrites EditorPath, so the old value is kept for the case where KARD.CFG is
  // refused.
  const std::string previousPath = app::EditorPath;
  const std::uint8_t frameTitle = ui::Attribute(7, 1);
  app::Window window(3, 5, 20, 67, app::BluePanel);
  ui::TitleWindow(1, frameTitle, " Editor/Viewer installation ");
  std::size_t bottomTitle = 0;
  if (!app::EditorPath.empty()) {
    const std::string title = " CURRENT SETTING: " + refdb::UpperText(app::EditorPath) + " ";
    ui::TitleWindow(5, ui::Attribute(15, 4), title);
    // The length decides how much line is needed to cover this title later. A 14 character setting
    // makes 18 + 14 + 1 = 33, below the minimum of 36; one of 40 makes 59.
    bottomTitle = title.size();
  }

  console.SetCursorShape(ui::CursorShape::Underline);
  ui::WriteWindow(10, 6, "Do you wish to continue (y/n)? ");
  ui::GotoWindow(10, 37);
  const ui::KeyCode go = app::ReadAnswerKey();
  console.SetCursorShape(ui::CursorShape::Hidden);
  if (go == 'Y') {
    BlankRow(10, 57);
    ui::WriteWindow(10, 2, "DOS path will be searched for program you select.");
    ui::WriteWindow(11, 2, "Enter full path if known (e.g., C:\\WP51\\WP.EXE).");
    std::string entry;
    bool quit = false;
    for (;;) {
      // After an N these rows still hold the last question and name.
      BlankRow(14, 57);
      BlankRow(13, 40);
      ui::WriteWindow(13, 2, "Viewer/Editor? ");
      console.SetCursorShape(ui::CursorShape::Underline);
      screens::StartForm(0x70, 0x1F, ' ', true);
      // The form counts from the screen, column before row. 22 is the window's column 5 plus 17,
      // just after the 15 character prompt that starts at 2; 16 is its row 3 plus 13. Moving the
      // window means changing both.
      screens::DefineTextField(22, 16, static_cast<int>(viewer::EditorPathLength), entry);
      screens::RunForm();
      app::EditorPath = entry;
      if (entry.empty()) {
        quit = true;
        break;
      }
      console.SetCursorShape(ui::CursorShape::Hidden);
      BlankRow(13, 57);
      BlankRow(14, 57);
      ui::WriteWindow(13, 2, refdb::UpperText(entry) + " selected.");
      ui::WriteWindow(14, 2, "Is this correct (Y/N/Quit)?");
      console.SetCursorShape(ui::CursorShape::Underline);
      ui::GotoWindow(14, 30);
      const ui::KeyCode answer = app::ReadAnswerKey();
      console.SetCursorShape(ui::CursorShape::Hidden);
      // Q and Y both leave the loop and quit tells them apart; another key asks for the name
      // again.
      if (answer == 'Q') quit = true;
      if (answer == 'Q' || answer == 'Y') break;
    }
    if (!quit) {
      BlankRow(14, 57);
      ui::WriteWindow(14, 2, "Checking for " + refdb::UpperText(entry));
      console.Delay(300);
      const viewer::ProgramSearch search = viewer::ProgramOnPath(entry);
      BlankRow(14, 40);
      if (search.Found) {
        ui::WriteWindowAttr(14, 2, "Success. " + refdb::UpperText(search.Name) + " located.", 0x1B);
        console.Delay(1100);
        app::EditorPath = viewer::EditorPathFor(entry, search);
      } else {
        app::AlertChirp();
        ui::WriteWindow(14, 2, "Warning! " + refdb::UpperText(entry) + " not found");
        ui::WriteWindow(15, 2, "Checking path...");
        BlankRow(14, 50);
        ui::WriteWindow(14, 2, "Program not found on DOS path.");
        ui::WriteWindow(15, 2, "No link will be created.");
        // The empty path carries the failure onward: it skips the check of KARD.CFG, has StoreLink
        // remove the link, and selects the closing text.
        app::EditorPath.clear();
        ui::WriteWindow(16, 2, "Press any key to continue...");
        app::WaitForKey();
      }

      // A KARD.CFG that leads to another file of the program (a link) is not written through.
      if (!app::EditorPath.empty() && app::RefuseOwnFile(viewer::ConfigFileName, true)) {
        app::EditorPath = previousPath;
        console.SetCursorShape(ui::CursorShape::Hidden);
        return;
      }
      viewer::FileFailure failure;
      if (!viewer::StoreLink(app::EditorPath, app::TextFilesAreUtf8(), &failure))
        app::RunTimeError(failure.Code, failure.What);

      // The whole interior width: the success message of a found name longer than
      // EditorPath holds reaches past the 58 columns a DOS name needed.
      for (int row = 10; row <= 17; ++row) BlankRow(row, 64);
      // The line characters cover the bottom title, also a current setting longer than they.
      ui::TitleWindow(5, frameTitle,
                      std::string(std::max<std::size_t>(36, bottomTitle), kLineCharacter));
      if (!app::EditorPath.empty()) {
        ui::WriteCentred(12, "KARD.CFG has been created. This ASCII file contains");
        ui::WriteCentred(13, "the name of the EDITOR/VIEWER you will use. If you");
        ui::WriteCentred(14, "later decide you no longer want to use that program,");
        ui::WriteCentred(15, "delete KARD.CFG and KARD's internal viewer will be used.");
      } else {
        ui::WriteCentred(12, "Unable to locate the program you wanted to use. Please");
        ui::WriteCentred(13, "move program to your KARD sub-directory, or to a directory");
        ui::WriteCentred(14, "on your DOS path, or enter the FULL PATH NAME on your");
        ui::WriteCentred(15, "next installation attempt.");
      }
      ui::WriteCentred(17, "Press any key to continue");
      // Has to follow the line characters, which would cover it. For the same name it is two
      // characters shorter than the CURRENT SETTING title, so it could not cover that one alone.
      if (!app::EditorPath.empty())
        ui::TitleWindow(5, frameTitle, " Editor/Viewer: " + refdb::UpperText(app::EditorPath) + " ");
      app::WaitForKey();
    }
  }
  console.SetCursorShape(ui::CursorShape::Hidden);
}

void RunViewer(const std::string& fileName) {
  ui::Console& console = ui::TheConsole();
  const int rows = console.Rows();
  std::vector<ui::Cell> saved;
  try {
    saved = console.Save(1, 1, rows, ui::ScreenColumns);
  } catch (const std::bad_alloc&) {
    // Without memory for the saved screen the program is not run, but the caller still expects an
    // open database.
    refdb::OpenDatabase();
    return;
  }
  console.SetCursorShape(ui::CursorShape::Underline);

  const std::vector<std::string> command = viewer::ViewerCommand(app::EditorPath, fileName);
  RunChildOnTerminal(command.front(), command);

  // The database is looked for in the current directory, so this must come before OpenDatabase.
  if (chdir(app::HomeDirectory.c_str()) != 0) {
    const int error = errno;
    app::RunTimeError(recstore::DosErrorFromErrno(error),
                      "cannot return to " + app::HomeDirectory + " (" + std::strerror(error) + ")");
  }
  // The terminal may have changed size meanwhile: with 50 rows saved and 25 there now, 25 are
  // restored; with 25 saved and 50 now, also 25.
  console.Restore(1, 1, std::min(rows, console.Rows()), ui::ScreenColumns, saved);
  console.SetCursorShape(ui::CursorShape::Hidden);
  refdb::OpenDatabase();
}

}  // namespace maint
