/*
 * Runs the user-selected export as a chain of prompts in one window, then writes the chosen file.
 * Field digits, sort digit, file name and layout letter are asked for in that order, and leaving
 * at any of them closes the window before a file is created. Two steps take effect before the last
 * prompt: the selection flags are cleared and the sort index may be refilled, so a later quit
 * leaves those changes behind. report::WriteUserRecords finally combines flags, sort key and
 * layout into the file.
 */
#include "export/user_select.h"

#include <optional>

#include "app/dialogs.h"
#include "app/own_files.h"
#include "app/record_text.h"
#include "app/state.h"
#include "app/text_file.h"
#include "app/window.h"
#include "export/line_input.h"
#include "export/sort_window.h"
#include "report/user_select.h"
#include "ui/console.h"
#include "ui/window.h"

namespace exports {

void UserSelectedExport() {
  app::Window window(2, 3, 21, 76, app::BluePanel);
  ui::TitleWindow(1, ui::Attribute(0, app::StatusBackground), " User-Selected Fields / Sort ");
  // Hides the cursor as well, because several prompts leave through here while it is still shown.
  auto closeWindow = [&window] {
    HideCursor();
    window.Close();
  };
  ui::WriteWindow(2, 2, "This option allows you to select which fields to include in your output");
  ui::WriteWindow(3, 2, "file and further to select the field you want to use for sorting.");
  ui::WriteWindow(5, 2, "1 - Author");
  ui::WriteWindow(5, 15, "3 - Publisher");
  ui::WriteWindow(5, 35, "5 - Subject");
  ui::WriteWindow(5, 52, "7 - Notes ");
  ui::WriteWindow(6, 2, "2 - Title");
  ui::WriteWindow(6, 15, "4 - Classification");
  ui::WriteWindow(6, 35, "6 - Descriptors");
  ui::WriteWindow(8, 2, "Using the number to the left of each field shown above, select which to");
  ui::WriteWindow(9, 2, "include in your file (e.g., for author and title only, enter 12). The ");
  ui::WriteWindow(10, 2, "order of your #'s is not important. Fields appear in the order above.");
  ui::WriteWindow(11, 2, "Available formats ([E] recommended for subsequent word processing):");
  ui::WriteWindow(13, 2, "[A] No Labels. Fields flush left     [B] Fields indented under author ");
  ui::WriteWindow(14, 2, "[C] Labels. Fields flush left        [D] Author (only) indented");
  ui::WriteWindow(15, 2, "[E] Soft returns separate fields.  Hard return after PUBL and/or NOTE");

  ShowCursor();
  ui::WriteWindow(17, 2, "Do you want to continue with this option (y/n)? ");
  const ui::KeyCode go = ReadEchoedKeyAt(17, 50);
  if (go == 'N' || go == ui::KeyTerminate) return closeWindow();

  std::string digits;
  // An empty line asks again, and so does any answer to the confirmation other than Y, Q or the
  // terminate key; digits is set on Y alone.
  for (;;) {
    ui::WriteWindow(17, 2, app::Blanks(60));
    ui::WriteWindow(17, 2, "Enter field #'s: ");
    std::optional<std::string> typed = ReadLineAt(17, 20);
    if (!typed) return closeWindow();
    if (typed->empty()) continue;
    ui::WriteWindow(18, 2, "Use fields as entered above (Y/N/Q)? ");
    const ui::KeyCode answer = ReadEchoedKeyAt(18, 39);
    ui::WriteWindow(18, 2, app::Blanks(45));
    if (answer == 'Q' || answer == ui::KeyTerminate) return closeWindow();
    if (answer == 'Y') {
      digits = *typed;
      break;
    }
  }

  // The flags keep their values from an earlier export, so the old choice is cleared here; the new
  // digits are set only once a file name is accepted.
  report::ClearSelectionFlags(Reports());
  ui::KeyCode sortDigit = 0;
  // sortDigit starts at 0, below '1', so the question is put at least once. A digit from 1 to 5 is
  // taken whether or not that field was selected for output.
  while (sortDigit < '1' || sortDigit > '5') {
    ui::WriteWindow(18, 2, app::Blanks(60));
    ui::WriteWindow(18, 2, "Sort output on field number (1 2 3 4 5): ");
    sortDigit = ReadEchoedKeyAt(18, 43, false);
    if (sortDigit == ui::KeyTerminate) return closeWindow();
  }
  HideCursor();
  const std::string_view sortKind = report::UserSortKind(static_cast<char>(sortDigit));
  // An empty kind skips the refill; the sort key passed to WriteUserRecords is looked up
  // separately from the same digit.
  if (!sortKind.empty()) SortIndex(sortKind);

  std::optional<std::string> name;
  for (;;) {
    ui::WriteWindow(18, 2, app::Blanks(70));
    ui::WriteWindow(18, 2, "Enter name for output file (RETURN = USERLIST.TXT): ");
    ShowCursor();
    name = ReadLineAt(18, 54);
    HideCursor();
    if (!name) return closeWindow();
    if (name->empty()) *name = UserListFileName;
    // The default name passes this check too. It has to come before the writer below, which opens
    // the name in Create mode.
    const std::string own = app::OwnFileBehind(*name);
    if (own.empty()) break;
    app::AlertChirp();
    ui::WriteWindow(18, 2, app::Blanks(70));
    ui::WriteWindow(18, 2, "That is " + own + ", KARD5's own file. Press any key to try again...");
    app::WaitForKey();
  }

  report::SetSelectionFlags(Reports(), digits);

  ui::KeyCode layout = 0;
  while (layout < 'A' || layout > 'E') {
    ui::WriteWindow(18, 2, app::Blanks(70));
    ui::WriteWindow(18, 2, "Format (A, B, C, D or E): ");
    layout = ReadEchoedKeyAt(18, 29);
    if (layout == ui::KeyTerminate) return closeWindow();
  }

  app::TextFileWriter out(*name, app::TextFileWriter::Mode::Create);
  app::Window creating(13, 35, 6, 40, app::RedBox);
  ui::WriteWindow(2, 2, "Creating file: " + UpperName(*name));
  ui::WriteWindow(3, 2, "Fields: " + digits + "  Sort field: " + static_cast<char>(sortDigit));
  ui::TheConsole().Refresh();
  report::WriteUserRecords(Reports(), report::UserSortKey(static_cast<char>(sortDigit)),
                           static_cast<char>(layout), out);
  creating.Close();
  out.Close();
  // The window stays on the screen until the export menu closes its windows.
  window.HandOn();
}

}  // namespace exports
