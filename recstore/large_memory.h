// Memory for the engine's large tables that are reached at random: the page stack's buffers
// and the index blocks a file holds before a flush. They are asked of the system in pieces
// aligned to 2 MiB and marked for huge pages where the system offers them (on demand), so that
// going from one buffer to another at random needs far fewer address translations. Small
// tables take ordinary memory.
#pragma once

#include <cstddef>
#include <new>

namespace recstore {

// At least `bytes` bytes, aligned to 64; throws std::bad_alloc when there is no memory.
void* AllocateLarge(std::size_t bytes);
// Gives back what AllocateLarge gave for the same number of bytes.
void FreeLarge(void* memory, std::size_t bytes) noexcept;

// An allocator for containers of such tables.
template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT: converting, as allocators are
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const { return true; }
};

}  // namespace recstore
