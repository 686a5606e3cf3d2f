// The progress observer: how the long-running database routines (the index
// rebuild, the sort index, the key upkeep of an edit) tell a screen what to
// draw, without refdb knowing that a screen exists.
//
// The caller owns the observer and passes a pointer (or none) into the
// routine; the routine calls it synchronously, from its own thread, and keeps
// no pointer afterwards. Every hook does nothing by default, so a screen
// overrides only what it draws, and where.
#pragma once

#include <string_view>

namespace refdb {

class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;

  // Index rebuild of more than 10 record slots: the gauge starts, with the
  // legend names of its passes (the rebuild passes "AUTH" and "TITL").
  virtual void GaugeOpened(std::string_view /*name1*/, std::string_view /*name3*/) {}
  // Pass 1..4 of the rebuild has read `tenths` tenths (1..10) of the slots.
  virtual void PassProgress(int /*pass*/, int /*tenths*/) {}
  // The four passes are done; what is left is writing everything to disk.
  virtual void GaugeClosed() {}
  // Everything has been written to disk after GaugeClosed.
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
