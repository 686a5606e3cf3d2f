// Large memory: tables of any size are usable over their whole length, large ones start on a
// 2 MiB boundary, and containers of page buffers built on it behave as ordinary ones.
#include "recstore/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace recstore {
namespace {

TEST(LargeMemoryTest, EverySizeIsUsableToItsLastByteAndLargeOnesAreAligned) {
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, (std::size_t{2} << 20) - 1,
                            std::size_t{2} << 20, (std::size_t{5} << 20) + 3}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(AllocateLarge(bytes));
    ASSERT_NE(p, nullptr);
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    EXPECT_EQ(at % 64, 0u);
    if (bytes >= (std::size_t{2} << 20)) {
      EXPECT_EQ(at % (std::size_t{2} << 20), 0u);
    }
    std::memset(p, 0xA5, bytes);
    EXPECT_EQ(p[bytes - 1], 0xA5);
    FreeLarge(p, bytes);
  }
}

TEST(LargeMemoryTest, AVectorGrowsAndKeepsItsElements) {
  struct Big {
    unsigned char Bytes[2500];
    int Number;
  };
  std::vector<Big, LargeAllocator<Big>> v;
  for (int i = 0; i < 3000; ++i) {  // past several huge pages, reallocating on the way
    v.push_back({});
    v.back().Number = i;
    v.back().Bytes[2499] = static_cast<unsigned char>(i);
  }
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(v[i].Number, i);
    ASSERT_EQ(v[i].Bytes[2499], static_cast<unsigned char>(i));
  }
}

}  // namespace
}  // namespace recstore
