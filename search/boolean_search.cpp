#include "search/boolean_search.h"

#include <cstdint>
#include <string>

#include "app/dialogs.h"
#include "app/save_file.h"
#include "app/state.h"
#include "app/window.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/match.h"
#include "screens/edit.h"
#include "screens/form.h"
#include "screens/record_display.h"
#include "search/match_view.h"
#include "search/query_entry.h"
#include "search/search_menu.h"
#include "ui/console.h"
#include "ui/window.h"

namespace search {

namespace {

constexpr std::size_t kQueryLength = 70;  // characters of the query that are kept

// The query window: two lines of help, "Query >>" and a 60-wide field on screen row 22. Asks
// again, after the error message, until the query holds a connector or is empty.
std::string EnterBooleanQuery() {
  app::Window window(18, 3, 6, 75, app::BlueBox);
  for (;;) {
    ui::WriteWindow(1, 1,
                    "Enter search below using the AND, OR, or NOT connector. Use single word");
    ui::WriteWindow(2, 1,
                    "terms in your search and only 1 connector (e.g., Computer AND software).");
    ui::WriteWindow(3, 1, app::Blanks(73));
    ui::WriteWindow(4, 1, app::Blanks(73));
    std::string typed;
    screens::StartForm(112, 31, ' ', true);
    ui::WriteWindow(4, 1, "Query >>");
    screens::DefineTextField(13, 22, 60, typed);
    screens::RunForm();
    ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
    std::string query = refdb::UpperText(typed.substr(0, kQueryLength));
    if (query.empty() || refdb::HasConnector(query)) return query;
    app::ErrorBeep();
    ui::WriteWindow(4, 1, "Error! Search query MUST contain AND OR or NOT connector");
    ui::TheConsole().Delay(1400);
  }
}

}  // namespace

void BooleanSearch(std::string_view /*kind: the search always examines DE*/) {
  const std::string query = EnterBooleanQuery();  // its window is closed again
  if (query.empty() || refdb::Database == nullptr) return;
  const refdb::BooleanScan scan(refdb::ParseBooleanQuery(query));
  app::CloseTopWindow();  // the search menu window, handed on by the menu
  // The result window stays open when the search ends: the search menu closes it.
  app::Window(2, 2, 22, 78, app::BluePanel.Flat().Still()).HandOn();

  ui::Console& console = ui::TheConsole();
  const std::int32_t n = recstore::RecordSlots(refdb::Database);
  std::int32_t& r = app::CurrentRecordNumber;
  r = 0;
  bool everMatched = false;
  // After S, P, E or D the same record is tested again.
  bool hold = false;
  ExaminedCounter examined;
  ui::WriteWindow(1, 2, "Query: " + query);
  ui::WriteWindow(1, 40, "Type: " + SearchLabel);
  ui::WriteWindow(2, 2, "Records examined: ");
  WriteAbortBar();

  while (r <= n - 1) {
    // A key typed between matches ends the search; it stays in the keyboard buffer for the
    // search menu to discard.
    if (console.KeyPressed()) {
      app::ShowStatusLine();
      return;
    }
    // The last record was tested in the round that reached it.
    if (r == n - 1) {
      EndOfFileNotice();
      return;
    }
    if (hold)
      hold = false;
    else
      ++r;
    recstore::RecordGet(refdb::Database, r, app::RecordBuffer.data());
    const bool readable = recstore::IsamSuccess;
    if (!everMatched) examined.Show(r);
    if (!readable || !scan.Matches(app::RecordBuffer)) continue;

    everMatched = true;
    app::ClearRecordArea();
    screens::ShowRecord(app::RecordBuffer);
    app::WriteStatus(ContinueBar);
    for (bool next = false; !next;) {
      switch (app::ReadAnswerKey()) {
        case 'E':
          screens::EditRecord(r);
          hold = next = true;
          break;
        case 'S':
          exports::SendToSaveFile();
          hold = next = true;
          break;
        case 'P':
          exports::PrintRecord(r);
          hold = next = true;
          break;
        case 'D':
          screens::DeleteRecordScreen(r);
          hold = next = true;
          break;
        case 'C':
          next = true;
          break;
        case 'Q':
          app::ShowStatusLine();
          return;
        default:
          break;
      }
    }
  }
}

}  // namespace search
