/*
 * Produces the one-line-per-record lists, on screen or to disk. WriteLineList rejects unknown
 * kinds, refills the sort index if the kind needs it, and then chooses between BriefListOnScreen
 * and LineListToDisk. Both take their lines from the report module; the screen version reads
 * records through the shared app::RecordBuffer.
 */
#include "export/line_lists.h"

#include "app/dialogs.h"
#include "app/own_files.h"
#include "app/record_text.h"
#include "app/state.h"
#include "app/text_file.h"
#include "app/window.h"
#include "export/line_input.h"
#include "export/sort_window.h"
#include "report/line_lists.h"
#include "report/record_walk.h"
#include "ui/console.h"
#include "ui/window.h"

namespace exports {

namespace {

bool IsBriefKind(std::string_view kind) { return kind == "TI" || kind == "SU" || kind == "AU"; }

// The file behind the "Writing NAME" box.
void LineListToDisk(std::string_view kind, int key, std::string_view fileName) {
  if (app::RefuseOwnFile(fileName)) return;
  app::Window note(13, 51, 5, 25, app::RedBox);
  ui::WriteWindow(2, 2, "Writing " + UpperName(fileName));
  ui::TheConsole().Refresh();
  app::TextFileWriter out(fileName, app::TextFileWriter::Mode::Create);
  report::WriteLineListBody(Reports(), kind, key, out);
  out.Close();
  // Closed after the file, so the "Writing" box stays up until the output is finished.
  note.Close();
}

// True for S at "Send to [S]creen or [D]isk (S/D)? ".
bool AskForScreen() {
  app::Window question(10, 10, 5, 43, app::RedBox);
  ui::WriteWindow(2, 2, "Send to [S]creen or [D]isk (S/D)? ");
  ShowCursor();
  const ui::KeyCode key = ReadUpperKeyAt(2, 36);
  HideCursor();
  question.Close();
  return key == 'S';
}

}  // namespace

void BriefListOnScreen(std::string_view kind, int key) {
  std::string_view title = kind == "TI"   ? " Title List (Brief) "
                           : kind == "SU" ? " Subject List "
                                          : "  Author List (Brief) ";
  std::string_view heading =
      kind == "TI"   ? "Title (abbr)                                  author (abbr)"
      : kind == "SU" ? "SUBJECT                          Title (Abbr)"
                     : "Author (Abbr)                                  Title (abbr)";
  app::Window list(2, 2, 22, 77, app::BluePanel);
  const std::uint8_t titleAttr = ui::Attribute(0, app::StatusBackground);
  ui::TitleWindow(1, titleAttr, title);
  ui::TitleWindow(3, titleAttr, " \xAF = truncated ");
  ui::WriteWindow(2, 2, heading);
  auto clearPage = [] {
    // Clears rows 4 to 20, two more than the records use, and leaves the heading in row 2 alone.
    for (int row = 4; row <= 20; ++row) ui::WriteWindow(row, 2, app::Blanks(74));
  };
  clearPage();
  int row = 4;
  bool quit = false;
  report::WalkFromBlank(key, app::RecordBuffer, [&] {
    // Rows 4 to 18 hold 15 records. The test comes before a record is drawn, so the page prompt
    // appears only when a sixteenth record exists; a list of exactly 15 goes straight to the end
    // message.
    if (row > 18) {
      ui::TitleWindow(5, titleAttr, " Q to Quit, any other key to continue ");
      // ReadKey does not fold case here, so both q and Q are tested.
      const ui::KeyCode answer = app::ReadKey();
      if (answer == 'Q' || answer == 'q' || answer == ui::KeyTerminate) {
        quit = true;
        return false;
      }
      clearPage();
      row = 4;
    }
    ui::WriteWindow(row, 2, report::BriefScreenLine(kind, app::RecordBuffer));
    ++row;
    return true;
  });
  // After a quit the user has already answered a prompt, so the end message and its extra key are
  // skipped.
  if (!quit) {
    ui::TitleWindow(5, titleAttr, " End of File.  Any key to continue... ");
    app::WaitForKey();
  }
}

void WriteLineList(std::string_view kind, int key, std::string_view fileName) {
  // A kind without a heading is unknown; it returns before any sorting or question.
  if (report::LineListHeading(kind).empty()) return;
  const std::string_view sortKind = report::ListSortKind(kind);
  // Sorting comes before the question because the screen and the disk route both walk the index as
  // it stands. An empty sort kind means that no refill is needed.
  if (!sortKind.empty()) SortIndex(sortKind);
  // The kind is tested first, so AT and CA never show the question.
  if (IsBriefKind(kind) && AskForScreen()) {
    BriefListOnScreen(kind, key);
    return;
  }
  LineListToDisk(kind, key, fileName);
}

}  // namespace exports
