/*
 * Leads the user through a subject replacement in one window: an introduction, a loop that takes
 * both texts until they are confirmed, an optional count, a last question and the change itself.
 * Until that last question is answered, no record is changed, and each earlier question offers a
 * way on or out. CountSubject and ChangeSubject both work through the shared app::RecordBuffer.
 * The final message depends on the number of changed records, which stays zero when the change was
 * skipped.
 */
#include "maint/global_change.h"

#include <cstdint>
#include <string>
#include <utility>

#include "app/dialogs.h"
#include "app/state.h"
#include "app/window.h"
#include "maint/screen_support.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/record.h"
#include "refdb/subject_change.h"
#include "screens/form.h"
#include "ui/console.h"
#include "ui/window.h"

namespace maint {

namespace {

// Limits both texts. A full one after the 11-character "Change --> " takes 41 columns, which fits
// the 48 that BlankRow clears; a larger width must keep to that.
constexpr int kSubjectWidth = 30;

// Blanking a row of the window writes 48 blanks from column 2.
void BlankRow(int row) { BlankAt(row, 2, 48); }
// Both `first` and `last` are included.
void BlankRows(int first, int last) {
  for (int row = first; row <= last; ++row) BlankRow(row);
}

// Asks at (row, 2) and reads the answer with the cursor directly after the question, where it
// is echoed.
ui::KeyCode Ask(int row, std::string_view question) {
  ui::WriteWindow(row, 2, question);
  // The question's own trailing blank separates it from the answer: 31 characters from column 2
  // put the answer at column 33.
  const int column = 2 + static_cast<int>(question.size());
  ui::GotoWindow(row, column);
  const ui::KeyCode key = app::ReadAnswerKey();
  EchoAnswer(row, column, key);
  return key;
}

}  // namespace

void GlobalSubjectChange(recstore::FileBlock* database) {
  ui::Console& console = ui::TheConsole();
  app::Window screen(2, 16, 22, 52, app::BluePanel);
  ui::TitleWindow(1, ui::Attribute(15, 1), " GLOBAL CHANGE ");
  static constexpr std::pair<int, const char*> kIntroduction[] = {
      {2, "This function allows you to change a given "},
      {3, "subject heading to another term in all records"},
      {4, "in your KARD5.DAT file.  "},
      {6, "The text you enter must be an exact match (case"},
      {7, "is NOT important) for the text in a record or no"},
      {8, "change(s) will be made. Important: The case of"},
      {9, "your replacement text IS important--as that is"},
      {10, "what will be put in the record."},
      {12, "If desired, a report on the number of records"},
      {13, "affected by your change may be requested"},
      {14, "prior to any conversion."},
      {16, "You may want to run the LIST SUBJECTS function "},
      {17, "under EXPORT/VIEW before using this utility."},
  };
  for (const auto& [row, text] : kIntroduction) ui::WriteWindow(row, 2, text);
  console.SetCursorShape(ui::CursorShape::Underline);
  const ui::KeyCode go = Ask(19, "Do you want to continue (y/n)? ");
  console.SetCursorShape(ui::CursorShape::Hidden);
  if (go != 'Y') {
    screen.Close();
    return;
  }

  // Declared outside the loop because the count and the change after it need the confirmed texts.
  std::string oldText;
  std::string newText;
  for (;;) {
    // Clears the introduction from row 12 down and, on later rounds, the previous confirmation;
    // rows 2 to 10 stay readable while the user types.
    BlankRows(12, 19);
    ui::WriteWindow(14, 2, "Below, enter the subject as it now appears");
    ui::WriteWindow(15, 2, "in your database (case is NOT important):");
    screens::StartForm(0x70, 0x1F, ' ', true);
    // Fields use screen coordinates, column first. The window starts at row 2, column 16, so (18,
    // 18) is window row 16, column 2, and the second field at (18, 21) is window row 19.
    screens::DefineTextField(18, 18, kSubjectWidth, oldText);
    // The key that ended the form is not looked at, so leaving a field does not cancel; the
    // question below does that.
    screens::RunForm();
    console.SetCursorShape(ui::CursorShape::Hidden);
    ui::WriteWindow(18, 2, "Enter replacement text (Case IS important):");
    screens::StartForm(0x70, 0x1F, ' ', true);
    screens::DefineTextField(18, 21, kSubjectWidth, newText);
    screens::RunForm();
    BlankRows(14, 19);
    ui::WriteWindow(14, 2, "Change --> " + oldText);
    ui::WriteWindow(15, 2, " to    ==> " + newText);
    console.SetCursorShape(ui::CursorShape::Underline);
    const ui::KeyCode answer = Ask(17, "O.K. to proceed (Y/N/Quit)? ");
    // Y goes on and Q leaves; another key, N included, starts the entry again.
    if (answer == 'Y') break;
    if (answer == 'Q') {
      console.SetCursorShape(ui::CursorShape::Hidden);
      screen.Close();
      return;
    }
  }

  // 32-bit counts: a database of more than 32767 slots is counted right.
  bool counted = false;
  std::int32_t affected = 0;
  BlankRow(17);
  if (Ask(17, "Count affected records (y/n)? ") == 'Y') {
    counted = true;
    BlankRow(17);
    ui::WriteWindow(17, 2, "Counting affected records...");
    // Puts the message on the screen before the count starts.
    console.Refresh();
    const refdb::SubjectCount count = refdb::CountSubject(database, oldText, app::RecordBuffer);
    affected = count.Affected;
    BlankRows(17, 18);
    ui::WriteWindow(17, 2, "Number of records examined: " + app::NumberText(count.Examined));
    ui::WriteWindow(18, 2, "Number of records affected: " + app::NumberText(affected));
  }

  std::int32_t changed = 0;
  // A count of zero skips both the question and the change and leads to the "No matches found"
  // message. Without a count the question is asked, because the number of matches is unknown.
  if (!counted || affected != 0) {
    console.SetCursorShape(ui::CursorShape::Underline);
    const ui::KeyCode answer = Ask(20, "Make change (Y/N/Q)? ");
    console.SetCursorShape(ui::CursorShape::Hidden);
    if (answer == 'N' || answer == 'Q') {
      screen.Close();
      return;
    }
    BlankRow(17);
    BlankRow(18);
    BlankRow(20);
    ui::WriteWindow(18, 2, "Working...");
    console.Refresh();
    changed = refdb::ChangeSubject(database, oldText, newText, app::RecordBuffer);
    // The 13 blanks cover the 10 characters of "Working..." before the shorter "Done. " is
    // written.
    ui::WriteWindow(18, 2, app::Blanks(13));
    ui::WriteWindow(18, 2, "Done. ");
  }

  console.SetCursorShape(ui::CursorShape::Hidden);
  if (changed == 0) {
    // Starts at column 2 and so overwrites "Done. " if a change ran without finding a match.
    ui::WriteWindow(18, 2, "No matches found. No changes made.");
    BlankRow(19);
    ui::WriteWindow(19, 2, "Press any key for main menu...");
  } else {
    // "Done. " fills columns 2 to 7, so the number continues the same line at column 8, as in
    // "Done. 12 record(s) modified."
    ui::WriteWindow(18, 8, app::NumberText(changed) + " record(s) modified.");
    refdb::FlushNow();
    BlankRow(19);
    ui::WriteWindow(19, 2, "Press any key... ");
  }
  app::WaitForKey();
  // The outcome stays on the screen until the maintenance menu closes its windows.
  screen.HandOn();
}

}  // namespace maint
