// The entries of a file mapped into records on a second thread, while the import files the
// records before them: reading and mapping a large file costs about as much as adding its
// records, and neither needs to wait for the other. The entries come out in file order; only
// the thread that takes them touches the database.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "interchange/entry.h"
#include "interchange/mapping.h"

namespace tool {

struct MappedEntry {
  interchange::Entry Entry;
  interchange::MappedRecord Mapped;
};

class MappedEntries {
 public:
  // Starts reading `reader`, which must outlive this object; the signals that end an import
  // (SIGINT, SIGTERM, SIGHUP) stay with the thread that made it.
  explicit MappedEntries(interchange::EntryReader& reader);
  // Stops the reading thread, however far it got.
  ~MappedEntries();
  MappedEntries(const MappedEntries&) = delete;
  MappedEntries& operator=(const MappedEntries&) = delete;

  // The next entry and its record, kept until the next call; null after the last. What the
  // reading thread threw is thrown here, in its place in the file.
  MappedEntry* Next();

 private:
  void Read();

  // Entries go across in batches, so that the threads meet once per batch, not per entry;
  // at most a few batches wait, so memory stays small however large the file.
  static constexpr std::size_t kBatch = 256;
  static constexpr std::size_t kWaiting = 8;

  interchange::EntryReader& reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<MappedEntry>> full_;  // guarded by mutex_
  bool finished_ = false;                      // guarded by mutex_: no more batches come
  bool stopping_ = false;                      // guarded by mutex_: the reading is to end
  std::exception_ptr failure_;                 // guarded by mutex_
  // Batches handed out go back to be freed by the reading thread, which made their texts.
  std::vector<std::vector<MappedEntry>> spent_;  // guarded by mutex_
  std::vector<MappedEntry> taking_;            // the batch being handed out
  std::size_t taken_ = 0;
  std::thread thread_;
};

}  // namespace tool
