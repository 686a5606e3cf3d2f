#include "recstore/large_memory.h"

#include <pthread.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace recstore {
namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
// Below this, a table is ordinary heap memory.
constexpr std::size_t LargeFrom = HugePage;

std::size_t Reserved(std::size_t bytes) { return (bytes + HugePage - 1) / HugePage * HugePage; }

// `length` bytes (a multiple of HugePage) starting on a HugePage boundary; null when the
// system has no memory.
void* MapAligned(std::size_t length) {
  // One huge page more than needed, so that an aligned stretch of `length` lies inside; the
  // ends outside it are given back at once.
  void* mapped = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::uintptr_t tail = aligned + length;
  const std::uintptr_t end = start + length + HugePage;
  if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
#ifdef MADV_HUGEPAGE
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // a hint: may be refused
#endif
  return reinterpret_cast<void*>(aligned);
}

// Tables of one huge page are the pieces a file's held blocks are carved from, taken one after
// another while the file holds writes, at times several in a burst. The system clears a page
// of memory when it is first touched, which in a virtual machine can cost milliseconds a
// piece; a thread of its own keeps a few pieces touched ahead, so that the writer finds them
// ready. A process made by fork keeps the pieces (its own copies) and makes the thread again
// when it takes one.
class SparePieces {
 public:
  static SparePieces& Get() {
    static SparePieces* const spare = new SparePieces;  // never destroyed: its thread runs on
    return *spare;
  }
  // A piece made ready, or null; either way the thread is asked to make ready another.
  void* Take() {
    void* piece = nullptr;
    for (std::atomic<void*>& slot : ready_) {
      piece = slot.exchange(nullptr, std::memory_order_acquire);
      if (piece != nullptr) break;
    }
    if (!running_.load(std::memory_order_acquire) && !Start()) return piece;
    wanted_.fetch_add(1, std::memory_order_release);
    wanted_.notify_one();
    return piece;
  }

 private:
  static constexpr int Ahead = 4;
  SparePieces() = default;
  bool Start() {
    static const bool registered =
        ::pthread_atfork(nullptr, nullptr, [] { Get().running_.store(false); }) == 0;
    if (!registered) return false;
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true)) return true;  // another caller started it
    try {
      std::thread([this] { Run(); }).detach();
    } catch (const std::system_error&) {
      running_.store(false);
      return false;
    }
    return true;
  }
  void Run() {
    std::uint32_t seen = 0;
    for (;;) {
      wanted_.wait(seen, std::memory_order_acquire);
      seen = wanted_.load(std::memory_order_acquire);
      for (std::atomic<void*>& slot : ready_) {
        if (slot.load(std::memory_order_relaxed) != nullptr) continue;
        auto* piece = static_cast<volatile unsigned char*>(MapAligned(HugePage));
        if (piece == nullptr) break;
        for (std::size_t at = 0; at < HugePage; at += 4096) piece[at] = 0;
        void* none = nullptr;
        if (!slot.compare_exchange_strong(none, const_cast<unsigned char*>(piece),
                                          std::memory_order_release))
          ::munmap(const_cast<unsigned char*>(piece), HugePage);
      }
    }
  }
  std::array<std::atomic<void*>, Ahead> ready_{};
  std::atomic<std::uint32_t> wanted_{0};
  std::atomic<bool> running_{false};  // this process has the thread
};

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < LargeFrom) {
    void* memory = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  const std::size_t length = Reserved(bytes);
  if (length < bytes) throw std::bad_alloc();
  void* memory = length == HugePage ? SparePieces::Get().Take() : nullptr;
  if (memory == nullptr) memory = MapAligned(length);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < LargeFrom) {
    std::free(memory);
    return;
  }
  ::munmap(memory, Reserved(bytes));
}

}  // namespace recstore
