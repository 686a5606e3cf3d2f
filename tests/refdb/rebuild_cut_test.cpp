// The index rebuild cut short by a power cut at each of its file calls in turn: from that call on
// nothing reaches the disk. Whatever is left is never a cleanly closed database with keys
// missing: it opens with every key complete, or it is refused as an interrupted rebuild, which
// the next start finishes, or (a cut before the rebuild began) as a database the repair
// utility rebuilds. No record is ever changed.
#include <gtest/gtest.h>

#include <map>

#include "recstore/file_layer.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/rebuild.h"
#include "refdb/record.h"
#include "tests/refdb/support.h"

namespace refdb {
namespace {

using recstore::FaultInjectingFileSystem;
using recstore::MemoryFileSystem;
using testsupport::Entries;
using testsupport::KeyEntries;

constexpr int Count = 150;

Record Numbered(int i) {
  Record r{};
  SetFieldText(r, Field::A1, "Author " + std::to_string(i % 40));
  SetFieldText(r, Field::T1, "Title " + std::to_string(i));
  SetFieldText(r, Field::SU, i % 3 ? "History" : "Art");
  SetFieldText(r, Field::DE, "t" + std::to_string(i % 7) + " w" + std::to_string(i));
  return r;
}

struct Snapshot {
  std::vector<unsigned char> Data, Index;
};

class RebuildCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recstore::SetFileSystem(&memory_);
    recstore::PageStackCreate(12);
    ASSERT_TRUE(CreateDatabase());
    for (int i = 0; i < Count; ++i) {
      Record r = Numbered(i);
      std::int32_t n = 0;
      ASSERT_TRUE(AddRecord(r, n));
    }
    // Keys that a rebuild must restore: a few are lost first.
    Record r{};
    recstore::RecordGet(Database, 5, r.data());
    recstore::KeyRemove(Database, AuthorKeyNumber, 5, AuthorKey(r));
    ASSERT_TRUE(CloseDatabase());
    before_ = {memory_.Bytes("KARD5.DAT"), memory_.Bytes("KARD5.IX")};
    ASSERT_TRUE(OpenDatabase());
    for (int k = 1; k <= 4; ++k) oldKeys_[k] = KeyEntries(Database, k);
    ASSERT_TRUE(CloseDatabase());
    for (int i = 0; i < Count; ++i) records_.push_back(Numbered(i));
    // What a rebuild that is not cut gives.
    ASSERT_TRUE(OpenDatabase());
    Record buffer{};
    ASSERT_TRUE(RebuildIndexes(buffer));
    for (int k = 1; k <= 4; ++k) keys_[k] = KeyEntries(Database, k);
    ASSERT_EQ(keys_[1].size(), static_cast<std::size_t>(Count));
    ASSERT_TRUE(CloseDatabase());
    recstore::PageStackRelease();
  }
  void TearDown() override {
    GoDown();
    recstore::SetFileSystem(nullptr);
  }

  // The two files as they stood in `files`.
  void PutBack(const Snapshot& files) {
    memory_.Bytes("KARD5.DAT") = files.Data;
    memory_.Bytes("KARD5.IX") = files.Index;
  }

  // The machine goes down: whatever is open is dropped, and the next start reads it anew.
  static void GoDown() {
    recstore::FileBlockCloseAll();
    Database = nullptr;
    recstore::PageStackRelease();
  }

  // The open Database holds every record as it was and every key complete (or, when the
  // rebuild never began, as it was before).
  void ExpectWhole(const std::string& where, bool orAsBefore = false) {
    ASSERT_EQ(recstore::RecordsInUse(Database), Count) << where;
    for (int i = 0; i < Count; ++i) {
      Record r{};
      recstore::RecordGet(Database, i + 1, r.data());
      EXPECT_EQ(r, records_[static_cast<std::size_t>(i)]) << where << ": record " << i + 1;
    }
    const bool asBefore = orAsBefore && KeyEntries(Database, 1) == oldKeys_[1];
    for (int k = 1; k <= 4; ++k)
      EXPECT_EQ(KeyEntries(Database, k), asBefore ? oldKeys_[k] : keys_[k]) << where << ": key " << k;
  }

  MemoryFileSystem memory_;
  Snapshot before_;
  std::vector<Record> records_;
  std::map<int, Entries> keys_;
  std::map<int, Entries> oldKeys_;
};

TEST_F(RebuildCutTest, APowerCutAtEveryStepLeavesACompleteOrAFinishableDatabase) {
  FaultInjectingFileSystem cut(memory_);
  int clean = 0, finished = 0, repair = 0;
  for (long n = 1;; ++n) {
    const std::string where = "cut at call " + std::to_string(n);
    PutBack(before_);
    recstore::SetFileSystem(&cut);
    cut.Reset();
    recstore::PageStackCreate(12);
    ASSERT_TRUE(OpenDatabase()) << where;
    cut.Reset();
    cut.FailAt(n, EIO, FaultInjectingFileSystem::npos, true);
    Record buffer{};
    RebuildIndexes(buffer);
    const bool fired = cut.Fired();
    // The machine goes down: nothing more reaches the disk.
    GoDown();
    recstore::SetFileSystem(&memory_);
    recstore::PageStackCreate(12);
    if (OpenDatabase()) {
      ++clean;
      ExpectWhole(where + ", opened", true);
    } else {
      ASSERT_EQ(recstore::IsamError, 10010) << where;
      if (recstore::IndexRebuildInterrupted(BaseName)) {
        ++finished;
        ASSERT_TRUE(FinishIndexRebuild(buffer)) << where << ": " << recstore::IsamError;
        ExpectWhole(where + ", finished");
        ASSERT_TRUE(CloseDatabase());
        ASSERT_TRUE(OpenDatabase()) << where << ": after finishing";
      } else {
        // Only a cut before the rebuild began leaves the marker of an unflushed change; the
        // records are whole then, for the repair utility.
        ++repair;
        EXPECT_EQ(memory_.Bytes("KARD5.DAT").size(), before_.Data.size()) << where;
        EXPECT_TRUE(std::equal(before_.Data.begin() + RecordSize, before_.Data.end(),
                               memory_.Bytes("KARD5.DAT").begin() + RecordSize))
            << where;
      }
    }
    GoDown();
    if (!fired) break;
  }
  std::printf("rebuild power cuts: %d complete, %d finished at the next start, %d for the repair\n",
              clean, finished, repair);
  EXPECT_GT(finished, 50);
  EXPECT_GE(clean, 1);
}

// The finish at the next start cut short in turn at each of its file calls (it makes the index
// file anew first): the database is refused as an interrupted rebuild every time, whatever is
// left of the index file, and the finish after that completes every key.
TEST_F(RebuildCutTest, AFinishCutShortIsFinishedAtTheNextStart) {
  recstore::SetFileSystem(&memory_);
  recstore::PageStackCreate(12);
  ASSERT_TRUE(OpenDatabase());
  recstore::FileBlockBeginIndexRebuild(Database);
  ASSERT_TRUE(recstore::IsamSuccess);
  GoDown();  // the rebuild goes no further: the marker stays
  const Snapshot interrupted{memory_.Bytes("KARD5.DAT"), memory_.Bytes("KARD5.IX")};
  FaultInjectingFileSystem cut(memory_);
  for (long n = 1;; ++n) {
    const std::string where = "finish cut at call " + std::to_string(n);
    PutBack(interrupted);
    recstore::SetFileSystem(&cut);
    cut.Reset();
    cut.FailAt(n, EIO, FaultInjectingFileSystem::npos, true);
    recstore::PageStackCreate(12);
    Record buffer{};
    const bool finished = FinishIndexRebuild(buffer);
    const bool fired = cut.Fired();
    GoDown();
    recstore::SetFileSystem(&memory_);
    recstore::PageStackCreate(12);
    if (!fired) {
      ASSERT_TRUE(finished) << where;
      ASSERT_TRUE(OpenDatabase()) << where;
      ExpectWhole(where);
      break;
    }
    if (!OpenDatabase()) {
      ASSERT_EQ(recstore::IsamError, 10010) << where;
      ASSERT_TRUE(recstore::IndexRebuildInterrupted(BaseName)) << where;
      ASSERT_TRUE(FinishIndexRebuild(buffer)) << where << ": " << recstore::IsamError;
    }
    ExpectWhole(where);
    GoDown();
  }
}

}  // namespace
}  // namespace refdb
