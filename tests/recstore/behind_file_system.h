// The real file system with writes that run behind their caller, for the tests of the writes
// FileWriteStart hands to the file layer's writer thread: it can make the next write to one
// handle move nothing, as a full disk does, and tells which thread made a handle's last write.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "recstore/file_layer.h"

namespace recstore::testing {

class BehindFileSystem final : public FileSystem {
 public:
  void FailNextWrite(int handle) { failHandle_.store(handle); }
  // From now on every write made on the writer thread (behind) or on the thread that made this
  // file system (at once) first waits `delay`: a disk that is slow for one of the two ways.
  void SlowDown(bool behind, std::chrono::microseconds delay) {
    slowBehind_ = behind;
    delay_ = delay;
  }
  std::thread::id WriterOf(int handle) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [h, id] : writers_) {
      if (h == handle) return id;
    }
    return {};
  }

  bool WritesMayRunBehind() const override { return true; }
  bool WritesMayWait() const override { return true; }
  IoResult WriteAt(int handle, std::int64_t offset, const void* buffer,
                   std::size_t length) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      std::erase_if(writers_, [handle](const auto& w) { return w.first == handle; });
      writers_.emplace_back(handle, std::this_thread::get_id());
    }
    if (delay_.count() > 0 && (std::this_thread::get_id() != maker_) == slowBehind_)
      std::this_thread::sleep_for(delay_);
    int armed = handle;
    if (failHandle_.compare_exchange_strong(armed, -1)) return IoResult{};
    return base_.WriteAt(handle, offset, buffer, length);
  }

  int Create(const std::string& path, int& handle) override { return base_.Create(path, handle); }
  int Open(const std::string& path, int& handle) override { return base_.Open(path, handle); }
  int Close(int handle) override { return base_.Close(handle); }
  int Erase(const std::string& path) override { return base_.Erase(path); }
  int Rename(const std::string& from, const std::string& to) override {
    return base_.Rename(from, to);
  }
  IoResult ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t length) override {
    return base_.ReadAt(handle, offset, buffer, length);
  }
  int Truncate(int handle, std::int64_t length) override { return base_.Truncate(handle, length); }
  int Size(int handle, std::int64_t& size) override { return base_.Size(handle, size); }
  int Sync(int handle) override { return base_.Sync(handle); }
  int Exists(const std::string& path) override { return base_.Exists(path); }
  int OpenLock(const std::string& path, bool create, int& handle, std::string& identity) override {
    return base_.OpenLock(path, create, handle, identity);
  }
  int TryLock(int handle, bool shared, std::string& holder) override {
    return base_.TryLock(handle, shared, holder);
  }
  void CloseLock(int handle) override { base_.CloseLock(handle); }
  int OpenForReading(const std::string& path, int& handle) override {
    return base_.OpenForReading(path, handle);
  }

 private:
  FileSystem& base_ = DefaultFileSystem();
  std::atomic<int> failHandle_{-1};
  const std::thread::id maker_ = std::this_thread::get_id();
  bool slowBehind_ = false;  // set before the writes it slows, as the delay
  std::chrono::microseconds delay_{0};
  std::mutex mutex_;
  std::vector<std::pair<int, std::thread::id>> writers_;
};

}  // namespace recstore::testing
