#include "screens/add.h"

#include <string>

#include "app/dialogs.h"
#include "app/ending.h"
#include "app/state.h"
#include "app/window.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "screens/form.h"
#include "screens/record_display.h"
#include "screens/record_form.h"
#include "ui/console.h"
#include "ui/cp437.h"
#include "ui/window.h"

namespace screens {

namespace {

// Status line texts, each as long as written: (a) leaves column 80 and "Record Filed." the
// last seven columns as they were.
constexpr std::string_view kEnterData =
    " Enter data in fields above.      Press RETURN in last field or ESC when done. ";
constexpr std::string_view kFileIt =
    " File this Record?  [Y]es  [N]o  [A]bandon this record                          ";
constexpr std::string_view kBlankRecord =
    " BLANK RECORD. O.K to abandon this one (y/n)?                                   ";
constexpr std::string_view kAborting =
    " Aborting this record. It will not be added to the database...                  ";
constexpr std::string_view kFiled =
    "Record Filed.  Add another to the database (y/n)?                        ";
constexpr std::string_view kTryAgain =
    "Do you want to try adding a record again (y/n)?                                 ";

// The record store could not add the record: nothing sensible can go on. The program ends
// after the database has been flushed and closed, with the message on the restored terminal
// and an exit status that says it failed.
[[noreturn]] void FatalAddFailure() {
  std::string text = recstore::IsamErrorText(recstore::IsamError).substr(0, 80);
  while (ui::WindowDepth() > 0) ui::CloseWindow();
  app::WindowCount = 0;
  app::EndWithError(ui::Cp437ToUtf8("Fatal Error: " + text), 1);
}

void AddWithKeys() {
  app::Window note(4, 50, 4, 25, app::RedBox);
  ui::WriteWindow(1, 2, "One moment. Adding");
  ui::WriteWindow(2, 2, "to file and indexing.");
  ui::TheConsole().Refresh();
  {
    // The record and its keys are written whole: a signal meanwhile ends the program after.
    ui::TerminationHold hold;
    if (!refdb::AddRecord(app::RecordBuffer, app::CurrentRecordNumber)) FatalAddFailure();
  }
}

}  // namespace

void AddRecords() {
  ui::Console& console = ui::TheConsole();
  app::Window recordWindow = OpenRecordWindow();
  ui::TitleWindow(2, ui::Attribute(7, 1), "\xB3 add a record \xB3");
  for (;;) {
    app::ClearRecordArea();
    ShowFieldLabels();
    StartForm(0x70, 0x07, ' ', true);
    DefineRecordForm();
    bool blank = false;
    for (;;) {
      app::WriteStatus(kEnterData);
      console.SetCursorShape(ui::CursorShape::Underline);
      RunForm();
      console.SetCursorShape(ui::CursorShape::Hidden);
      FormToRecord();
      blank = refdb::RecordIsBlank(app::RecordBuffer);
      app::WriteStatus(blank ? kBlankRecord : kFileIt);
      const ui::KeyCode key = app::ReadAnswerKey();
      console.SetCursorShape(ui::CursorShape::Hidden);
      if (key == 'Y') break;
      if (key == 'N') {
        RecordToForm();  // the form runs again with the values just typed
        continue;
      }
      if (key == 'A') {
        app::WriteStatus(kAborting);
        console.Delay(400);
        recordWindow.Close();
        app::ShowStatusLine();
        return;
      }
      // Any other key: the form runs again, its values unchanged.
    }
    if (!blank) AddWithKeys();
    app::WriteStatus(blank ? kTryAgain : kFiled);
    if (!app::AskYesNo()) break;
  }
  recordWindow.Close();
  app::ShowStatusLine();
}

}  // namespace screens
