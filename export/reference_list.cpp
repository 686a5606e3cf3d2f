/*
 * Runs the bibliography dialogue from start to finish: choose a field, choose a record format,
 * type the search text, name the file, then search and report. Each step can end the dialogue
 * early, mostly through the `leave` lambda, which restores the screen and the shared TextSwitches.
 * Once all answers are in, the sort index is refilled before the search, so that the matches come
 * out in author and title order.
 */
#include "export/reference_list.h"

#include <array>

#include "app/dialogs.h"
#include "app/own_files.h"
#include "app/menus.h"
#include "app/record_text.h"
#include "app/state.h"
#include "app/text_file.h"
#include "app/window.h"
#include "export/line_input.h"
#include "export/sort_window.h"
#include "report/reference_list.h"
#include "screens/form.h"
#include "ui/menu.h"
#include "ui/console.h"
#include "ui/window.h"

namespace exports {

namespace {

struct FieldChoice {
  std::string_view Label;
  std::string_view ReportName;
};

// The order must match the menu in ChooseField, because the menu number minus 1 is the index here:
// CLASS is item 4 and entry 3. QUIT, item 8, has no entry.
constexpr std::array<FieldChoice, 7> kFields = {{
    {"AUTHOR ", "Author"},
    {"  TITLE ", "Title"},
    {"   PUBL ", "Publisher"},
    {"  CLASS ", "Classification"},
    {"SUBJECT ", "Subject"},
    {"   DESC ", "Descriptor"},
    {"   NOTE ", "Note"},
}};

std::string_view FormatText(char format) {
  switch (format) {
    case 'F': return "Full Records";
    case 'A': return "Annotated Cites";
    default: return "Brief Citations";
  }
}

// The field menu, in the current window; 0 after Esc, 8 for QUIT.
int ChooseField() {
  app::BuildMenus();
  ui::MenuRecord menu = app::MakeMenu(
      {"AUTHOR", "TITLE ", "PUBL  ", "CLASS ", "SUBJ  ", "DESC  ", "NOTE  ", "QUIT  "}, 8,
      "11111111");
  HideCursor();
  // Unlike the export menu, this one is not repeated after Esc; the caller treats 0 as leaving.
  ui::PopupMenu(menu);
  return menu.CurrentItem;
}

// Writes the status report of a run with matches and waits for a key.
void StatusReport(std::string_view query, long count, std::string_view fileName, char format,
                  int field) {
  app::Window report(10, 20, 7, 45, app::RedBox);
  ui::TitleWindow(1, ui::Attribute(7, 4), " Bibliograpy Status Report ");
  ui::TitleWindow(6, ui::Attribute(7, 4), " Press any key to continue ");
  // A query of 25 characters shows its first 20 and three dots; one of exactly 20 is shown whole,
  // without dots.
  std::string topic(query.substr(0, 20));
  if (query.size() > 20) topic += "...";
  ui::WriteWindow(1, 2, "          TOPIC: " + topic);
  ui::WriteWindow(2, 2, "NUMBER OF CITES: " + std::to_string(count));
  ui::WriteWindow(3, 2, "   FILE CREATED: " + UpperName(fileName));
  ui::WriteWindow(4, 2, "  RECORD FORMAT: ");
  ui::WriteWindow(4, 19, FormatText(format));
  ui::WriteWindow(5, 2, " FIELD SEARCHED: ");
  // The index is valid because ReferenceList has already turned away fields outside 1 to 7.
  ui::WriteWindow(5, 19, kFields[static_cast<std::size_t>(field - 1)].ReportName);
  app::WaitForKey();
}

}  // namespace

void ReferenceList() {
  // The switches are shared state, so they are set to their defaults on entry in case an earlier
  // export changed them.
  ResetRecordTextSwitches();
  app::Window window(2, 3, 21, 75, app::BluePanel);
  ui::TitleWindow(1, ui::Attribute(0, app::StatusBackground), " Bibliography Generator ");
  ui::WriteCentred(2, "This function creates a bibliography (to disk).  Select the field to");
  ui::WriteCentred(3, "search, then enter the text you wish to match.");
  ui::WriteCentred(4, "Output file will be sorted by author, and within author, by title.");
  // The common way out for early returns. The normal end does not use it, because there the window
  // has to stay open.
  auto leave = [&window] {
    HideCursor();
    window.Close();
    ResetRecordTextSwitches();
  };

  app::Window fieldMenu(10, 10, 10, 9, app::BlueBox);
  const int field = ChooseField();
  // QUIT closes the field menu and this window together. The switches need no reset here, since
  // nothing has changed them since the one on entry.
  if (field == 8) {
    app::CloseUpperWindows();
    return;
  }
  fieldMenu.Close();
  if (field < 1 || field > 7) return leave();
  const std::string_view label = kFields[static_cast<std::size_t>(field - 1)].Label;

  ui::WriteWindow(14, 2, "Field to search: " + std::string(label));
  ui::WriteWindow(16, 2, ":: Full      :: All fields appear in output file.");
  ui::WriteWindow(17, 2, ":: Annotated :: Author, Title, Publ, and Note(s).");
  ui::WriteWindow(18, 2, ":: Brief     :: Author, Title, Publ only ");

  ui::KeyCode format = 0;
  // The key arrives upper-cased, so only capitals are tested. Any other key repeats the question.
  while (format != 'F' && format != 'A' && format != 'B' && format != 'Q') {
    // Blanking the row removes a rejected answer: the prompt fills columns 2 to 49, the echo
    // stands in column 50, and 52 blanks cover both.
    ui::WriteWindow(9, 2, app::Blanks(52));
    ui::WriteWindow(9, 2, "Full, Annotated, or Brief records (F/A/B/Quit): ");
    ShowCursor();
    format = ReadEchoedKeyAt(9, 50);
    HideCursor();
    // A request to end the program is turned into Q; otherwise the loop would ask again.
    if (format == ui::KeyTerminate) format = 'Q';
  }
  // Only the annotated format switches fields off here. Full and Brief keep the defaults, and the
  // format letter is also passed to the report writer.
  if (format == 'A') TextSwitches.Class = TextSwitches.Subject = TextSwitches.Descriptor = false;
  if (format == 'Q') return leave();

  for (int row = 9; row <= 18; ++row) ui::WriteWindow(row, 2, app::Blanks(70));
  ui::WriteCentred(10, "Enter string to search below. You need not enter the complete");
  ui::WriteCentred(11, "contents of the field. KARD5 will consider it a match if the");
  ui::WriteCentred(12, "text you enter is found ANYWHERE in the field (even inside words).");
  ui::WriteCentred(13, "For this reason, you may want to preceed short terms with a space");
  ui::WriteWindow(15, 2, std::string(label) + " >>");

  ShowCursor();
  screens::StartForm(112, 31, ' ', true);
  std::string query;
  screens::DefineField(17, 17, 40, 1, query, 'L');
  // An empty query ends the dialogue, as an empty string is contained in any text and so could not
  // select anything.
  if (screens::RunForm() == ui::KeyTerminate || query.empty()) return leave();

  std::string fileName;
  for (;;) {
    ui::WriteWindow(15, 2, "Name for output file (default - KARDIO.TXT) >>");
    ShowCursor();
    screens::StartForm(112, 31, ' ', true);
    screens::DefineTextField(53, 17, 16, fileName);
    const ui::KeyCode ended = screens::RunForm();
    HideCursor();
    if (ended == ui::KeyTerminate) return leave();
    // Filled in before the tests below, so the default name is refused too when KARDIO.TXT already
    // exists.
    if (fileName.empty()) fileName = ReferenceListFileName;
    const std::string own = app::OwnFileBehind(fileName);
    // An existing file is never replaced.
    if (own.empty() && !app::TextFileExists(fileName)) break;
    ui::WriteWindow(16, 2, own.empty() ? "File " + fileName + " already exists. "
                                       : "File " + fileName + " is " + own + ", KARD5's own file. ");
    ui::WriteWindow(17, 2, "Press any key to try again...");
    app::WaitForKey();
    // Clears the prompt and both message rows before the name is asked for again.
    for (int row = 15; row <= 17; ++row) ui::WriteWindow(row, 2, app::Blanks(65));
  }

  // The loop above ended only on a name that is not in use, so Create replaces no existing file
  // here.
  app::TextFileWriter out(fileName, app::TextFileWriter::Mode::Create);
  // Must come before the search, because the references are written in the order of this index.
  SortIndex("AT");
  app::Window checking(12, 12, 5, 35, ui::WindowStyle{ui::Attribute(15, 2), ui::Attribute(15, 2)});
  ui::WriteWindow(2, 2, "Checking for matches...");
  ui::TheConsole().Refresh();
  const long count =
      report::WriteMatchingReferences(Reports(), field, query, static_cast<char>(format), out);
  checking.Close();

  // `count` is the number of matching references; the status report appears only when there is at
  // least one.
  if (count > 0) {
    StatusReport(query, count, fileName, static_cast<char>(format), field);
    out.Close();
  } else {
    out.Close();
    ui::WriteWindow(16, 2, "Sorry. No matches found.");
    ui::WriteWindow(17, 2, "Press any key to continue...");
    app::WaitForKey();
  }
  // Undoes the switches turned off for the annotated format, so that later exports start from the
  // defaults.
  ResetRecordTextSwitches();
  // The window stays on the screen until the export menu closes its windows.
  window.HandOn();
}

}  // namespace exports
