#include "recstore/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace recstore {
namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;
// Below this, a table is ordinary heap memory.
constexpr std::size_t LargeFrom = HugePage;

std::size_t Reserved(std::size_t bytes) { return (bytes + HugePage - 1) / HugePage * HugePage; }

}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < LargeFrom) {
    void* memory = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
  }
  const std::size_t length = Reserved(bytes);
  if (length < bytes) throw std::bad_alloc();
  // One huge page more than needed, so that an aligned stretch of `length` lies inside; the
  // ends outside it are given back at once.
  void* mapped = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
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

void FreeLarge(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < LargeFrom) {
    std::free(memory);
    return;
  }
  ::munmap(memory, Reserved(bytes));
}

}  // namespace recstore
