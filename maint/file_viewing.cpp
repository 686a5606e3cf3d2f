/*
 * Lets the user choose a file by extension and view it while the database is closed. The typed
 * extension becomes a mask, the mask fills the picker, and the picked path goes either to the
 * external viewer or to the text browser. Each window is closed before the next stage draws. The
 * database is closed before the first question, so cancelling at the question or in the picker has
 * to open it again.
 */
#include "maint/file_viewing.h"


#include "app/dialogs.h"
#include "app/ending.h"
#include "app/state.h"
#include "app/window.h"
#include "app/text_file.h"
#include "maint/viewer.h"
#include "recstore/file_layer.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "screens/form.h"
#include "ui/console.h"
#include "ui/cp437.h"
#include "ui/file_picker.h"
#include "ui/keys.h"
#include "ui/text_browser.h"
#include "ui/window.h"
#include "viewer/link.h"

namespace maint {

namespace {

constexpr std::string_view kPickerBar =
    " Select file with cursor arrow keys.        RETURN = View File       ESC = Exit ";
constexpr std::string_view kBrowserBar =
    " F5 = Toggle ZOOM  ALT-F5 = Resize  CTRL-F5 = Move    PgUp/PgDn     ESC = Close ";

}  // namespace

void ShowTextFile(const std::string& fileName) {
  if (fileName.empty()) return;
  ui::TextBrowser browser;
  browser.LoadFile(fileName);
  browser.SetColours(0x1F, 0x17, 0x1F, 0x1F);
  browser.SetWindow(2, 2, 77, 22, 3);
  browser.Run();
}

void ViewFiles(std::string_view /*word*/) {
  ui::Console& console = ui::TheConsole();
  refdb::CountedFlush();
  if (!refdb::TryCloseDatabase()) {
    app::AlertChirp();
    ui::WriteText("ERROR closing file");
    app::EndProgram(0);
  }

  app::Window question(4, 18, 12, 45, app::RedBox);
  ui::WriteCentred(2, "You may enter any valid file extension.");
  ui::WriteCentred(3, "KARD will present a list of all files");
  ui::WriteCentred(4, "that match the extension you enter.");
  ui::WriteWindow(6, 2, "Press RETURN to list all *.TXT files.");
  ui::WriteWindow(7, 2, "Enter * to list of all available files.");
  ui::WriteWindow(9, 2, "Extension to view (<\xC4\xD9 = TXT)? ");
  console.SetCursorShape(ui::CursorShape::Underline);
  std::string extension;
  screens::StartForm(0x70, 0x1F, ' ', true);
  // The field takes screen coordinates, column first. The window starts at row 4, column 18, so
  // the question at (9, 2) stands at screen row 13, column 20; its 31 characters put the answer at
  // column 51.
  screens::DefineTextField(51, 13, 3, extension);
  const ui::KeyCode ended = screens::RunForm();
  if (ended == ui::KeyEsc) {
    console.SetCursorShape(ui::CursorShape::Hidden);
    question.Close();
    refdb::OpenDatabase();
    return;
  }
  // An empty answer gives "*.TXT", "doc" gives "*.DOC" and "*" gives "*.*".
  const std::string mask = extension.empty() ? "*.TXT" : "*." + refdb::UpperText(extension);
  console.SetCursorShape(ui::CursorShape::Hidden);
  question.Close();

  app::WriteStatus(kPickerBar);
  std::string chosen;
  int lastKey = ui::KeyEsc;
  {
    // The picker exists only inside this block, so its path and last key are copied out before it
    // is destroyed.
    ui::FilePicker picker;
    picker.SetWindow(8, 5, 71, 22, 1);
    picker.SetColours(0x1E, 0x17, 0x1F, 0x1F);
    picker.SetMask(mask);
    picker.Run();
    picker.Remove();
    chosen = picker.ChosenPath();
    lastKey = picker.LastKey();
  }
  // The last key is tested as well as the path, so leaving with Esc or the close box counts as
  // cancelling even if a path is set.
  if (lastKey == ui::KeyEsc || lastKey == ui::KeyCloseBox || chosen.empty()) {
    refdb::OpenDatabase();
    return;
  }
  app::ShowStatusLine();

  if (viewer::ConfigExists()) {
    RunViewer(chosen);
    return;
  }
  // The picker's choice is the file system's spelling already; it may have gone meanwhile.
  if (recstore::FileExists(chosen)) {
    app::WriteStatus(kBrowserBar);
    ShowTextFile(chosen);
    // Open first, so that the status line counts the records again.
    refdb::OpenDatabase();
    app::ShowStatusLine();
    return;
  }
  app::Window box(1, 1, 5, 80,
                  ui::WindowStyle{ui::Attribute(0, app::StatusBackground), ui::Attribute(15, 0)}
                      .Flat());
  ui::WriteLine();
  // The path is UTF-8, while window text is CP437, hence the conversion before it is written.
  ui::WriteLine("Error. " + refdb::UpperText(ui::Utf8ToCp437(chosen)) + " was not found.");
  ui::WriteLine("Press any key to continue...");
  app::WaitForKey();
  box.Close();
  refdb::OpenDatabase();
}

}  // namespace maint
