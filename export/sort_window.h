// The "Sorting..." window that the exports show while the sort index (key 5) is refilled.
//
// refdb::BuildSortIndex computes and reports through its ProgressObserver; SortingWindow is the
// observer that draws: it opens a small white-on-red box at row 13, column 51 (5 rows by 26
// columns, shadow, growing) with "Sorting..." when the refill starts and closes it when the
// refill ends, counting the window in app::WindowCount meanwhile. It owns no state beyond the
// window it has open. SortIndex is the call the export screens make.
#pragma once

#include <string_view>

#include "app/window.h"
#include "refdb/progress.h"

namespace exports {

class SortingWindow : public refdb::ProgressObserver {
 public:
  void SortingStarted() override;
  void SortingFinished() override;

 private:
  app::Window window_;
};

// Refills key 5 for a sort kind ("AT", "CA", "PUBL", "CLASS") into app::RecordBuffer behind
// the "Sorting..." window. False for an unknown kind (key 5 is then left empty).
bool SortIndex(std::string_view kind);

}  // namespace exports
