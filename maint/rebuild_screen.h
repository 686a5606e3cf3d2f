// The index rebuild dialogue of the maintenance menu: the question, the optional removal of the
// SaveFile, and the rebuild (refdb::RebuildIndexes) with its progress window.
//
// refdb computes and announces its progress through refdb::ProgressObserver; RebuildProgress is
// the observer that draws it: the progress window of app::ProgressWindow with one dark-shade
// gauge cell per tenth of a pass (row 10 the lowest cell, row 1 the highest; column 6..9 the
// pass), then the closing texts in the rebuild window ("Indexing completed." ...), and after the
// last flush the "Cleaning up..." remainder blanked (18 blanks at row 8, column 15). The rebuild window is left
// open when RebuildIndexesScreen returns after a rebuild (the maintenance menu closes it).
// Reads and changes app::RecordBuffer and app::WindowCount; may erase QUERY.TXT.
#pragma once

#include <string_view>

#include "app/window.h"
#include "refdb/progress.h"

namespace maint {

// Draws the rebuild's progress. The current window when the rebuild starts is the one the
// closing texts go to.
class RebuildProgress : public refdb::ProgressObserver {
 public:
  void GaugeOpened(std::string_view name1, std::string_view name3) override;
  void PassProgress(int pass, int tenths) override;
  void GaugeClosed() override;
  void RebuildCleanedUp() override;

 private:
  app::Window gauge_;  // the progress window while it is up
};

// The maintenance menu's REBUILD item. A termination signal during the rebuild is held until
// the keys are complete and on the disk.
void RebuildIndexesScreen();

// At start-up, when the last rebuild of the indexes was interrupted (the database is not open):
// says so and asks whether to finish it; on Y builds the keys again from the records with the
// same progress display and leaves refdb::Database open. Returns whether it is open with
// complete keys; false when the user answered anything but Y (nothing is changed then) or the
// rebuild failed. Every window it opens is closed again.
bool FinishRebuildScreen();

}  // namespace maint
