/*
 * Runs an entry reader on a second thread and hands the mapped entries to the caller of Next in
 * file order. Read fills batches and queues them in full_; Next empties one batch at a time and
 * returns it through spent_. One condition variable serves both directions, so each wait tests its
 * own predicate after waking.
 */
#include "tool/mapped_entries.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace tool {

MappedEntries::MappedEntries(interchange::EntryReader& reader) : reader_(reader) {
  // The new thread starts with these signals blocked, so their handler runs here.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  thread_ = std::thread([this] { Read(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

MappedEntries::~MappedEntries() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // Read may be asleep waiting for room in full_. It tests stopping_ only between batches, so the
  // join can last until the current batch is read.
  changed_.notify_all();
  thread_.join();
}

void MappedEntries::Read() {
  std::vector<MappedEntry> batch;
  std::exception_ptr failure;
  for (bool last = false; !last;) {
    batch.clear();
    batch.reserve(kBatch);
    try {
      interchange::Entry entry;
      while (batch.size() < kBatch && reader_.Next(entry)) {
        interchange::MappedRecord mapped = interchange::EntryToRecord(entry);
        batch.push_back({std::move(entry), std::move(mapped)});
      }
      // A short batch marks the end: 600 entries cross as 256, 256 and 88, while 512 end with an
      // empty third batch that only sets finished_.
      last = batch.size() < kBatch;
    } catch (...) {
      // The entries before it still go across; the failure follows them.
      failure = std::current_exception();
      last = true;
    }
    std::vector<std::vector<MappedEntry>> spent;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || full_.size() < kWaiting; });
      if (stopping_) return;
      if (!batch.empty()) full_.push_back(std::move(batch));
      if (last) {
        finished_ = true;
        failure_ = failure;
      }
      spent.swap(spent_);
    }
    changed_.notify_all();
    spent.clear();  // freed here, outside the lock
  }
}

MappedEntry* MappedEntries::Next() {
  if (taken_ >= taking_.size()) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!taking_.empty()) spent_.push_back(std::move(taking_));
    taking_.clear();
    taken_ = 0;
    changed_.wait(lock, [this] { return !full_.empty() || finished_; });
    if (full_.empty()) {
      // The exchange clears failure_, so the exception is thrown once and a later call returns
      // null.
      if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
      return nullptr;
    }
    taking_ = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    changed_.notify_all();
  }
  return &taking_[taken_++];
}

}  // namespace tool
