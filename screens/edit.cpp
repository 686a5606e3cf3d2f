/*
 * Changes or deletes the record the caller has already read into app::RecordBuffer. Editing copies
 * the buffer into the form, lets the user repeat until the answer is yes, and only then copies the
 * form back and hands the record to the database together with its former key texts. Deleting asks
 * in a box of its own and passes the buffer and number on. Both hold off termination signals
 * around the database change.
 */
#include "screens/edit.h"

#include <string>

#include "app/dialogs.h"
#include "app/state.h"
#include "app/window.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "screens/form.h"
#include "screens/record_display.h"
#include "screens/record_form.h"
#include "ui/console.h"
#include "ui/window.h"

namespace screens {

namespace {

constexpr std::string_view kEditBar =
    " Use \x19\x18 to move between fields.  Home/End to move within field.     ESC = Done ";

// The "Updating indexes..." window, shown while the keys of a changed record are updated.
class UpdatingIndexesWindow final : public refdb::ProgressObserver {
 public:
  // The refresh puts the window on the screen before the index work begins, as no key is read
  // meanwhile that would wait for the user.
  void IndexUpdateStarted() override {
    window_ = app::Window(4, 50, 4, 25, app::RedBox);
    ui::WriteWindow(1, 2, "One moment please.");
    ui::WriteWindow(2, 2, "Updating indexes...");
    ui::TheConsole().Refresh();
  }
  void IndexUpdateFinished() override { window_.Close(); }

 private:
  // Assigned only when an index update starts, so an edit without one shows no window.
  app::Window window_;
};

}  // namespace

void EditRecord(std::int32_t& recordNumber) {
  if (!refdb::RecordIsLive(app::RecordBuffer)) return;
  if (app::ReadOnlyMode) {
    app::NotAuthorizedBox();
    return;
  }
  ui::Console& console = ui::TheConsole();
  refdb::CountedFlush();
  // Taken before FormToRecord overwrites the buffer; afterwards the old key texts could no longer
  // be derived from it.
  const refdb::KeyTexts before = refdb::RecordKeyTexts(app::RecordBuffer);
  for (;;) {
    // Every turn starts from the stored record: what was typed before an N is discarded.
    app::ClearRecordArea();
    ShowRecord(app::RecordBuffer);
    // The order is fixed: StartForm drops the old fields, DefineRecordForm empties the form texts,
    // and only then can RecordToForm fill them. ShowRecord comes earlier because the form draws a
    // field only when the cursor enters it.
    StartForm(0x70, 0x07, ' ', true);
    DefineRecordForm();
    RecordToForm();
    app::WriteStatus(kEditBar);
    console.SetCursorShape(ui::CursorShape::Underline);
    RunForm();
    console.SetCursorShape(ui::CursorShape::Hidden);
    // The question has 17 characters; 63 blanks fill the line to 80 and cover the rest of the edit
    // bar.
    app::WriteStatus("OK to file (y/n)?" + app::Blanks(80 - 17));
    if (app::AskYesNo()) break;
  }
  FormToRecord();
  refdb::CountedFlush();
  UpdatingIndexesWindow window;
  // The window's opening waits; a signal then must not end the program between the rewritten
  // record and its keys.
  ui::TerminationHold hold;
  refdb::ChangeRecord(recordNumber, app::RecordBuffer, before, &window);
}

void DeleteRecordScreen(std::int32_t& recordNumber) {
  if (app::ReadOnlyMode) {
    app::NotAuthorizedBox();
    return;
  }
  ui::Console& console = ui::TheConsole();
  app::Window box(19, 5, 5, 60, app::RedBox);
  if (refdb::RecordIsLive(app::RecordBuffer)) {
    ui::WriteWindow(2, 2, "Are you sure you want to delete this record (y/n)? ");
    ui::GotoWindow(2, 54);
    console.SetCursorShape(ui::CursorShape::Underline);
    const ui::KeyCode key = app::ReadAnswerKey();
    // Only codes that fit one character are echoed; anything but Y, special keys included, leaves
    // the record alone.
    if (key >= 1 && key <= 255) ui::WriteWindow(2, 54, std::string(1, static_cast<char>(key)));
    console.SetCursorShape(ui::CursorShape::Hidden);
    const bool confirmed = key == 'Y';
    if (confirmed) {
      ui::TerminationHold hold;
      refdb::DeleteRecord(recordNumber, app::RecordBuffer);
    }
    // The box has to go first, since window writes land in the current window and the message
    // belongs in the record window.
    box.Close();
    if (confirmed) {
      // The record window is current again.
      app::ClearRecordArea();
      ui::WriteWindow(10, 10, "Record Deleted.");
    }
    return;
  }
  ui::WriteWindow(1, 2, "Error.");
  ui::WriteWindow(2, 2, "Record already blank. Cannot be deleted.");
  ui::WriteWindow(3, 2, "Press any key to continue.");
  app::WaitForKey();
}

}  // namespace screens
