// Fault injection through the file layer: the 1st, 2nd, 3rd ... file operation
// of each operation fails, with an error or a short transfer, until none
// fails. After each fault the status carries the right code, and nothing that
// was flushed before is lost: the database opens sound with every flushed
// record and entry, or open refuses it (10010) and the data file still holds
// every flushed record for the repair.
#include <cstdio>
#include <functional>
#include <map>

#include "test_support.h"

namespace recstore::testing {
namespace {

// Each test describes its engine calls as a Scenario and hands it to RunAll, which repeats them
// with a later file operation failing each time. A run puts back the file images saved by SetUp,
// opens them, prepares without faults, then takes the steps through a fault-injecting file system
// until the fault fires. It returns to the plain file system, closes, reopens and compares with
// the records map and the key texts. The open test has its own loop, because RunOnce arms the
// fault only after opening.
constexpr std::int32_t RecordLength = 40;
constexpr int Entries = 600;

// Key 1 gets its texts in scattered order: 7 and 1000 share no factor, so the 600 entries have
// different numbers, such as 994 for entry 142 and 1 for entry 143. Key 2 rises with i.
std::string KeyText(int key, int i) { return key == 1 ? Text(i * 7 % 1000, 4) : "T" + Text(i, 5); }

enum class Kind { Error, Short };

struct Scenario {
  const char* Name = "";
  // Changes made without faults before the faults are armed.
  std::function<void(FileBlock*&)> Prepare;
  // The steps under faults: each returns after one engine call.
  std::vector<std::function<void(FileBlock*&)>> Steps;
  // The close reports 10160 whatever failed inside it.
  bool IsClose = false;
  // Flushed entries that the scenario itself removes.
  std::vector<std::pair<int, int>> Removed;
};

class FaultTest : public EngineTest {
 protected:
  // Few buffers, so that operations evict, write back and read pages.
  int Buffers() const override { return 6; }
  // Entry i belongs to record i + 1, which Verify relies on. Records 1, 11, 21 up to 591 are
  // deleted again, leaving 540 in the map, but their index entries stay, so all 600 entries of
  // both keys are expected later.
  void SetUp() override {
    EngineTest::SetUp();
    FileBlock* fb = nullptr;
    FileBlockCreate(fb, "F", RecordLength, 2, {{8, true}, {6, false}});
    ASSERT_TRUE(IsamSuccess);
    for (int i = 0; i < Entries; ++i) {
      auto record = Record(RecordLength, static_cast<unsigned char>('a' + i % 26));
      std::int32_t n = 0;
      RecordAdd(fb, n, record.data());
      KeyInsert(fb, 1, n, KeyText(1, i));
      KeyInsert(fb, 2, n, KeyText(2, i));
      ASSERT_TRUE(IsamSuccess);
      records[n] = record;
    }
    for (int i = 0; i < Entries; i += 10) {
      RecordDelete(fb, i + 1);
      records.erase(i + 1);
    }
    FileBlockClose(fb);
    ASSERT_TRUE(IsamSuccess);
    // Copied after the close, so that the images hold the flushed state every run starts from.
    dat = Bytes("F.DAT");
    ix = Bytes("F.IX");
  }

  // Runs the scenario with the nth operation failing; false once no fault fired.
  bool RunOnce(const Scenario& s, long n, Kind kind) {
    const std::string where = std::string(s.Name) + ", operation " + std::to_string(n) +
                              (kind == Kind::Error ? ", error" : ", short transfer");
    Bytes("F.DAT") = dat;
    Bytes("F.IX") = ix;
    FileBlock* fb = nullptr;
    FileBlockOpen(fb, "F");
    EXPECT_TRUE(IsamSuccess) << where;
    if (s.Prepare) s.Prepare(fb);
    EXPECT_TRUE(IsamSuccess) << where;
    // Created after the open and Prepare, so that their file operations do not count towards n.
    FaultInjectingFileSystem faults(*fs);
    faults.SetRecording(true);
    SetFileSystem(&faults);
    if (kind == Kind::Error) {
      faults.FailAt(n, EIO);
    } else {
      faults.FailAt(n, 0, 1);
    }
    bool fired = false;
    for (const auto& step : s.Steps) {
      step(fb);
      if (faults.Fired()) {
        fired = true;
        FileOp op = FileOp::Sync;
        // The recording tells which operation failed. Only a short read or write has a code of its
        // own; any other fault outside a close gives 10140.
        for (const FileOpRecord& r : faults.Record()) {
          if (r.Failed) op = r.Op;
        }
        int expected = 10140;
        if (s.IsClose) {
          expected = 10160;
        } else if (kind == Kind::Short && op == FileOp::Read) {
          expected = 10070;
        } else if (kind == Kind::Short && op == FileOp::Write) {
          expected = 10075;
        }
        EXPECT_FALSE(IsamSuccess) << where << " (" << FileOpName(op) << ")";
        EXPECT_EQ(IsamError, expected) << where << " (" << FileOpName(op) << ")";
        break;
      }
      EXPECT_TRUE(IsamSuccess) << where << ": code " << IsamError;
    }
    // The engine must let go of faults before it goes out of scope. The close below then runs on
    // the plain file system; its result is not checked, as Verify judges the files themselves.
    SetFileSystem(fs.get());
    if (fb != nullptr) FileBlockClose(fb);
    Verify(s, where);
    FileBlockCloseAll();
    return fired;
  }

  // Also runs after the last pass, in which no fault fired, so the scenario's normal outcome is
  // checked as well. Records and entries added by a scenario are not looked for.
  void Verify(const Scenario& s, const std::string& where) {
    FileBlock* fb = nullptr;
    FileBlockOpen(fb, "F");
    if (!IsamSuccess) {
      // Refused: the data file still holds every flushed record.
      EXPECT_EQ(IsamError, 10010) << where;
      const auto& d = Bytes("F.DAT");
      for (const auto& [n, record] : records) {
        // Record 1 starts at byte 40 and record 600 ends before byte 24040. The size check keeps
        // the comparison inside the file.
        const std::size_t at = static_cast<std::size_t>(n) * RecordLength;
        ASSERT_GE(d.size(), at + RecordLength) << where;
        EXPECT_TRUE(std::equal(record.begin(), record.end(), d.begin() + static_cast<long>(at)))
            << where << ": record " << n;
      }
      return;
    }
    std::string problem;
    EXPECT_TRUE(CheckFileBlock(fb, problem)) << where << ": " << problem;
    std::vector<unsigned char> got(RecordLength);
    for (const auto& [n, record] : records) {
      RecordGet(fb, n, got.data());
      EXPECT_EQ(got, record) << where << ": record " << n;
    }
    for (int i = 0; i < Entries; ++i) {
      for (int key = 1; key <= 2; ++key) {
        // The fault may come before or after the removal, so such an entry may be present or gone.
        if (std::find(s.Removed.begin(), s.Removed.end(), std::make_pair(key, i)) != s.Removed.end()) {
          continue;
        }
        EXPECT_TRUE(KeyPairExists(fb, key, i + 1, KeyText(key, i))) << where << ": key " << key << " entry " << i;
      }
    }
    FileBlockClose(fb);
  }

  // Raises n until a run ends without a fault: if operations 1 to 7 fail in turn, run 8 returns
  // false and 7 is printed. The limit of 5000 stops a scenario whose faults never run out.
  void RunAll(const Scenario& s) {
    for (Kind kind : {Kind::Error, Kind::Short}) {
      long n = 1;
      while (RunOnce(s, n, kind)) {
        ++n;
        ASSERT_LT(n, 5000) << s.Name;
      }
      EXPECT_GT(n, 1) << s.Name << ": no operation failed at all";
      std::printf("%s: %ld operations failed in turn\n", s.Name, n - 1);
    }
  }

  // The flushed records by number, filled in SetUp and only read afterwards. Scenario::Removed
  // excuses index entries only, so a scenario must not delete a record listed here.
  std::map<std::int32_t, std::vector<unsigned char>> records;
  std::vector<unsigned char> dat;
  std::vector<unsigned char> ix;
};

void Add(FileBlock*& fb, int i) {
  auto record = Record(RecordLength, 'N');
  std::int32_t n = 0;
  RecordAdd(fb, n, record.data());
  // Without this test a failed RecordAdd would be followed by an insert with an unusable record
  // number.
  if (IsamSuccess) KeyInsert(fb, 1, n, "NEW" + Text(i, 3));
}

TEST_F(FaultTest, RecordAdd) {
  Scenario s;
  s.Name = "add";
  for (int i = 0; i < 3; ++i) s.Steps.push_back([](FileBlock*& fb) {
    auto record = Record(RecordLength, 'N');
    std::int32_t n = 0;
    RecordAdd(fb, n, record.data());
  });
  RunAll(s);
}

TEST_F(FaultTest, RecordDelete) {
  Scenario s;
  s.Name = "delete";
  s.Steps.push_back([](FileBlock*& fb) { RecordDelete(fb, Entries + 5); });
  RunAll(s);
}

TEST_F(FaultTest, KeyInsertWithSplitsAndRotations) {
  Scenario s;
  s.Name = "key insert";
  for (int i = 0; i < 70; ++i) {
    // The numbers 900 to 969 belong to no stored record; only the index is exercised. The X keeps
    // the texts apart from those of SetUp.
    s.Steps.push_back([i](FileBlock*& fb) { KeyInsert(fb, 1, 900 + i, Text(i * 13 % 1000, 4) + "X"); });
  }
  RunAll(s);
}

TEST_F(FaultTest, KeyRemoveWithBorrowsAndMerges) {
  Scenario s;
  s.Name = "key remove";
  std::vector<int> doomed;
  for (int i = 3; i < Entries; i += 9) doomed.push_back(i);
  for (int i = 300; i < 380; ++i) {
    // Entries such as 300 and 309 are already in the list from the first loop, and no entry may be
    // removed twice.
    if (i % 9 != 3) doomed.push_back(i);  // a run of neighbours: borrows and merges
  }
  for (int i : doomed) {
    s.Steps.push_back([i](FileBlock*& fb) { KeyRemove(fb, 2, i + 1, KeyText(2, i)); });
    s.Removed.emplace_back(2, i);
  }
  RunAll(s);
}

TEST_F(FaultTest, Flush) {
  Scenario s;
  s.Name = "flush";
  s.Prepare = [](FileBlock*& fb) {
    for (int i = 0; i < 40; ++i) Add(fb, i);
    // Entry 1 belongs to record 2. Its removal is still unflushed when the faults start, hence the
    // matching line in Removed.
    KeyRemove(fb, 2, 2, KeyText(2, 1));
  };
  s.Removed.emplace_back(2, 1);
  s.Steps.push_back([](FileBlock*&) { FileBlockFlushAll(); });
  RunAll(s);
}

TEST_F(FaultTest, Close) {
  Scenario s;
  s.Name = "close";
  s.Prepare = [](FileBlock*& fb) {
    for (int i = 0; i < 40; ++i) Add(fb, i);
  };
  s.Steps.push_back([](FileBlock*& fb) { FileBlockClose(fb); });
  s.IsClose = true;
  RunAll(s);
}

TEST_F(FaultTest, OpenRefusesCleanlyAndChangesNothing) {
  for (Kind kind : {Kind::Error, Kind::Short}) {
    for (long n = 1;; ++n) {
      Bytes("F.DAT") = dat;
      Bytes("F.IX") = ix;
      FaultInjectingFileSystem faults(*fs);
      SetFileSystem(&faults);
      kind == Kind::Error ? faults.FailAt(n, EIO) : faults.FailAt(n, 0, 1);
      FileBlock* fb = nullptr;
      FileBlockOpen(fb, "F");
      const bool fired = faults.Fired();
      SetFileSystem(fs.get());
      // The first n beyond the operations of an open lets it succeed, which ends the loop for this
      // kind.
      if (!fired) {
        EXPECT_TRUE(IsamSuccess);
        FileBlockClose(fb);
        break;
      }
      EXPECT_FALSE(IsamSuccess) << n;
      EXPECT_EQ(fb, nullptr) << n;
      EXPECT_EQ(Bytes("F.DAT"), dat) << n;
      EXPECT_EQ(Bytes("F.IX"), ix) << n;
    }
  }
}

}  // namespace
}  // namespace recstore::testing
