// Large memory: tables of any size are usable over their whole length, large ones start on a
// 2 MiB boundary, and containers of page buffers built on it behave as ordinary ones.
#include "recstore/large_memory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Tables of one huge page come from pieces made ready ahead by a thread: each one handed out
// is cleared, aligned and nobody else's, one after another as the held blocks take them, and
// in a child made by fork as well (which makes the thread again).
TEST(LargeMemoryTest, HugePagePiecesComeClearedAndAreNeverHandedOutTwice) {
  constexpr std::size_t Piece = std::size_t{2} << 20;
  auto takeAndCheck = [&](int count) {
    std::vector<unsigned char*> pieces;
    bool sound = true;
    for (int i = 0; i < count; ++i) {
      auto* p = static_cast<unsigned char*>(AllocateLarge(Piece));
      sound = sound && reinterpret_cast<std::uintptr_t>(p) % Piece == 0 &&
              std::all_of(p, p + Piece, [](unsigned char c) { return c == 0; });
      std::memset(p, i + 1, Piece);
      pieces.push_back(p);
    }
    for (int i = 0; i < count; ++i) {
      sound = sound && pieces[i][0] == i + 1 && pieces[i][Piece - 1] == i + 1;
      FreeLarge(pieces[i], Piece);
    }
    return sound;
  };
  EXPECT_TRUE(takeAndCheck(12));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(takeAndCheck(6) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "pieces taken in a forked child";
  EXPECT_TRUE(takeAndCheck(4));
}

}  // namespace
}  // namespace recstore
