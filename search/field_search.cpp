#include "search/field_search.h"

#include <cstdint>
#include <string>

#include "app/dialogs.h"
#include "app/state.h"
#include "app/window.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/match.h"
#include "screens/record_display.h"
#include "search/match_view.h"
#include "search/query_entry.h"
#include "search/search_menu.h"
#include "ui/console.h"
#include "ui/window.h"

namespace search {

namespace {

constexpr std::size_t kQueryLength = 70;  // characters of the query that are kept

}  // namespace

void FieldSearch(std::string_view kind) {
  const std::string typed = EnterQuery(kind == KindClass ? 40 : 57);
  const std::string query = refdb::UpperText(typed.substr(0, kQueryLength));
  if (query.empty() || refdb::Database == nullptr) return;
  app::CloseTopWindow();  // the search menu window, handed on by the menu
  // The record window stays open when the search ends: the search menu closes it.
  screens::OpenRecordWindow().HandOn();

  ui::Console& console = ui::TheConsole();
  const refdb::FieldScan scan(kind, query);
  const std::int32_t n = recstore::RecordSlots(refdb::Database);
  std::int32_t r = 0;
  std::int32_t firstMatch = 0;
  bool found = false;
  ScanDirection direction = ScanDirection::Forward;
  bool stop = false;
  // The " Searching " title stays on the frame while records are passed over; it is written
  // again after anything else has run (a match, a box at either end).
  bool searchingShown = false;
  ExaminedCounter examined;
  ui::WriteWindow(1, 2, "Query: " + query);
  ui::WriteWindow(1, 40, "Type: " + SearchLabel);
  ui::WriteWindow(2, 2, "Records examined: ");
  WriteAbortBar();

  while (r <= n - 1) {
    // Until the first match any key aborts; it stays in the keyboard buffer for the search
    // menu to discard. From then on the match view reads the keys.
    if (!found && console.KeyPressed()) {
      app::ShowStatusLine();
      return;
    }
    if (found && direction == ScanDirection::Forward && r == n - 1) {
      const ui::KeyCode key = ScanEdgeBox(EdgeKind::EndOfFile, direction);
      searchingShown = false;
      direction = ScanDirection::Backward;
      if (key == 'Q') {
        app::ShowStatusLine();
        return;
      }
    }
    if (found && direction == ScanDirection::Backward && r == firstMatch) {
      ScanEdgeBox(EdgeKind::FirstMatch, direction);
      searchingShown = false;
    }
    if (direction == ScanDirection::Forward && r <= n - 1)
      ++r;
    else if (direction == ScanDirection::Backward && r > 0)
      --r;
    if (!searchingShown) {
      ui::TitleWindow(4, 147, " Searching ");
      searchingShown = true;
    }
    // Record N is reached only when nothing matched: the scan ends without testing it.
    const bool inFile = r <= n - 1;
    if (inFile) recstore::RecordGet(refdb::Database, r, app::RecordBuffer.data());
    if (!found) examined.Show(r - 1);
    // A slot that cannot be read is passed over like a deleted one.
    if (!inFile || !recstore::IsamSuccess || !scan.Matches(app::RecordBuffer)) {
      // Standing is only ever asked for on the first match; should that record no longer be
      // read as a match, the scan moves on instead of reading it for ever.
      if (direction == ScanDirection::Standing) direction = ScanDirection::Forward;
      continue;
    }
    ui::TitleWindow(4, ui::Attribute(15, 1), std::string(23, '\xC4'));
    searchingShown = false;
    if (!found) firstMatch = r;
    found = true;
    const ui::KeyCode key = ShowMatch(r, direction, stop);
    if (key == 'B') direction = ScanDirection::Backward;
    if (key == 'F') direction = ScanDirection::Forward;
    if (key == 'Q' || stop) {
      app::ShowStatusLine();
      return;
    }
  }
  if (!found) {
    ui::TitleWindow(4, ui::Attribute(15, 1), std::string(23, '\xC4'));
    EndOfFileNotice();
  }
}

}  // namespace search
