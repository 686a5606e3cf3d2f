// The progress observer: how the long-running database routines (the index
// rebuild, the sort index, the key upkeep of an edit) tell a screen what to
// draw, without refdb knowing that a screen exists.
//
// The caller owns the observer and passes a pointer (or none) into the
// routine; the routine calls it synchronously, from its own thread, and keeps
// no pointer afterwards. Every hook does nothing by default, so a screen
// overrides only what it draws. Coordinates are 1-based rows and columns of
// the window named in the hook's comment.
#pragma once

#include <string_view>

namespace refdb {

class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;

  // Index rebuild of more than 10 record slots: open the progress window with
  // the legend names (the rebuild passes "AUTH" and "TITL") and its empty gauge.
  virtual void GaugeOpened(std::string_view /*name1*/, std::string_view /*name3*/) {}
  // Fill one gauge cell of the progress window with the dark shade 0xB2:
  // row 10 is the lowest cell, row 1 the highest; column 6..9 is the pass.
  virtual void GaugeCell(int /*row*/, int /*column*/) {}
  // The four passes are done: close the progress window and write the closing
  // texts into the current window ("Indexing completed." ...).
  virtual void GaugeClosed() {}
  // Everything has been written to disk after GaugeClosed: blank the
  // "Cleaning up..." remainder (18 blanks at row 8, column 15 of the current window).
  virtual void RebuildCleanedUp() {}

  // BuildSortIndex: open the "Sorting..." window / close it again.
  virtual void SortingStarted() {}
  virtual void SortingFinished() {}

  // Changing a record whose key texts changed: open the "Updating indexes..."
  // window before the first key is touched / close it after the last.
  virtual void IndexUpdateStarted() {}
  virtual void IndexUpdateFinished() {}
};

}  // namespace refdb
