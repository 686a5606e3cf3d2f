// Entries mapped on the second thread come out as the reader gave them, in order, with what
// the reader threw after the entries before it; an import that stops early ends the thread.
#include "tool/mapped_entries.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "refdb/record.h"

namespace tool {
namespace {

// Entries titled "0", "1", ...; throws instead of giving entry `failAt` when it is set.
class CountingReader : public interchange::EntryReader {
 public:
  CountingReader(std::size_t count, std::size_t failAt = SIZE_MAX) : count_(count), failAt_(failAt) {}
  std::size_t Count() const override { return count_; }
  std::size_t Given() const { return next_; }
  bool Next(interchange::Entry& entry) override {
    if (next_ == failAt_) throw std::runtime_error("unreadable");
    if (next_ >= count_) return false;
    entry = interchange::Entry{};
    entry.Title = std::to_string(next_);
    entry.Line = static_cast<int>(++next_);
    return true;
  }

 private:
  std::size_t count_, failAt_, next_ = 0;
};

TEST(MappedEntriesTest, EveryEntryComesOutInOrderWithItsRecord) {
  // Batch edges: none, fewer than a batch, exactly one, several and a part.
  for (std::size_t count : {0u, 1u, 255u, 256u, 257u, 3000u}) {
    CountingReader reader(count);
    MappedEntries entries(reader);
    std::size_t seen = 0;
    for (const MappedEntry* item; (item = entries.Next()) != nullptr; ++seen) {
      ASSERT_EQ(item->Entry.Line, static_cast<int>(seen + 1)) << count;
      ASSERT_EQ(refdb::FieldText(item->Mapped.Record, refdb::Field::T1), std::to_string(seen)) << count;
    }
    EXPECT_EQ(seen, count);
    EXPECT_EQ(entries.Next(), nullptr);
  }
}

TEST(MappedEntriesTest, AFailureComesAfterTheEntriesBeforeIt) {
  CountingReader reader(1000, 600);
  MappedEntries entries(reader);
  std::size_t seen = 0;
  EXPECT_THROW(
      {
        while (entries.Next() != nullptr) ++seen;
      },
      std::runtime_error);
  EXPECT_EQ(seen, 600u);
}

TEST(MappedEntriesTest, StoppingEarlyEndsTheReadingThread) {
  CountingReader reader(100000);
  {
    MappedEntries entries(reader);
    ASSERT_NE(entries.Next(), nullptr);
  }  // leaving neither waits for the rest of the file nor hangs on a full queue
  // The thread read ahead a few batches at most.
  EXPECT_LT(reader.Given(), 10000u);
}

}  // namespace
}  // namespace tool
