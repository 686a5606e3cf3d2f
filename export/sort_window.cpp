#include "export/sort_window.h"

#include "app/state.h"
#include "refdb/rebuild.h"
#include "ui/console.h"
#include "ui/window.h"

namespace exports {

void SortingWindow::SortingStarted() {
  window_ = app::Window(13, 51, 5, 26, app::RedBox);
  ui::WriteWindow(2, 2, "Sorting...");
  // Seen while the sort runs: the sort itself does not touch the console.
  ui::TheConsole().Refresh();
}

void SortingWindow::SortingFinished() { window_.Close(); }

bool SortIndex(std::string_view kind) {
  SortingWindow window;
  return refdb::BuildSortIndex(kind, app::RecordBuffer, &window);
}

}  // namespace exports
