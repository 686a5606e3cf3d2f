// Held writes: a file that holds its writes reads back every write at once, has the length the
// writes make it (on disk once nothing is held), and ends byte for byte as if nothing had been
// held; a file that grows while it holds takes its disk space at once and gives back what it did
// not use when it is closed; the
// engine's index file comes out the same with and without holding; a fault on the way to the
// file (an error or a short transfer at any call) is reported and loses nothing that was
// flushed before. Releases behind the caller: every read sees the blocks on their way to the
// file, and a release that fails is reported by a later write and sent again by the commit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <thread>

#include "behind_file_system.h"
#include "test_support.h"

namespace recstore::testing {
namespace {

void Reset() {
  IsamSuccess = true;
  IsamError = 0;
}

std::vector<unsigned char> OnDisk(const char* name) {
  std::vector<unsigned char> out;
  const int fd = ::open(name, O_RDONLY);
  EXPECT_GE(fd, 0);
  unsigned char buffer[8192];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  ::close(fd);
  return out;
}

using HeldWritesTest = DiskTest;

TEST_F(HeldWritesTest, ReadsSeeEveryWriteAndTheFileEndsAsIfNothingWasHeld) {
  IsamFile f;
  FileAssign(f, "H.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  std::vector<unsigned char> model(5000, 'a');
  ASSERT_TRUE(FileWriteBlock(f, 0, 5000, model.data()));
  ASSERT_TRUE(FileHoldWrites(f, 2 * HeldBlockSize));

  struct Step {
    const char* What;
    std::int64_t Offset;
    std::size_t Length;  // 0: the file is cut at Offset
    bool Held;           // the write waits in memory afterwards
  };
  const Step steps[] = {
      {"inside one block", 100, 50, true},
      {"across a block boundary", 4000, 200, true},
      {"across the end", 4900, 300, true},  // makes the file longer, held as well
      {"appended", 5200, 9000, false},  // held too, and past the limit: everything goes
      {"inside again", 10, 20, true},
      {"cut", 9000, 0, false},
      {"past the limit", 0, 9000, false},  // three blocks pass the two held: everything goes
      {"far past the end", 20000, 100, false},  // the gap reads as zeros
      {"into the gap", 15000, 10, true},
  };
  unsigned char fill = 'b';
  for (const Step& s : steps) {
    SCOPED_TRACE(s.What);
    Reset();
    if (s.Length == 0) {
      ASSERT_TRUE(FileWriteBlock(f, s.Offset, 0, nullptr));
      model.resize(static_cast<std::size_t>(s.Offset));
    } else {
      const std::vector<unsigned char> bytes(s.Length, fill++);
      ASSERT_TRUE(FileWriteBlock(f, s.Offset, static_cast<std::uint32_t>(s.Length), bytes.data()));
      const std::size_t end = static_cast<std::size_t>(s.Offset) + s.Length;
      if (model.size() < end) model.resize(end, 0);
      std::copy(bytes.begin(), bytes.end(), model.begin() + s.Offset);
    }
    EXPECT_EQ(FileHeldBytes(f) > 0, s.Held);
    // Every byte, in pieces of several sizes, is what the writes made it.
    for (std::size_t piece : {1u, 999u, 4096u}) {
      for (std::size_t at = 0; at + piece <= model.size(); at += 997) {
        std::vector<unsigned char> got(piece);
        Reset();
        ASSERT_TRUE(FileReadBlock(f, static_cast<std::int64_t>(at), static_cast<std::uint32_t>(piece),
                                  got.data()))
            << "at " << at;
        ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + static_cast<long>(at)))
            << "at " << at;
      }
    }
    // The file has the length the writes gave it, on disk too once nothing is held (a write
    // that makes it longer may wait); past it is a short read.
    std::int64_t size = 0;
    ASSERT_TRUE(FileSize(f, size));
    EXPECT_EQ(size, static_cast<std::int64_t>(model.size()));
    if (s.Held) {
      EXPECT_LE(OnDisk("H.BIN").size(), model.size());
    } else {
      EXPECT_EQ(OnDisk("H.BIN").size(), model.size());
    }
    unsigned char byte = 0;
    Reset();
    EXPECT_FALSE(FileReadBlock(f, size, 1, &byte));
    EXPECT_EQ(IsamError, 10070);
  }
  EXPECT_NE(OnDisk("H.BIN"), model);  // the last writes are held
  Reset();
  ASSERT_TRUE(FileCommit(f));
  EXPECT_EQ(FileHeldBytes(f), 0u);
  EXPECT_EQ(OnDisk("H.BIN"), model);

  // Another file system installed: what is held reaches the file first, and holding ends.
  const std::vector<unsigned char> c(100, 'c');
  ASSERT_TRUE(FileWriteBlock(f, 300, 100, c.data()));
  std::copy(c.begin(), c.end(), model.begin() + 300);
  EXPECT_GT(FileHeldBytes(f), 0u);
  OverlayFileSystem overlay(DefaultFileSystem());
  SetFileSystem(&overlay);
  std::vector<unsigned char> got(100);
  Reset();
  ASSERT_TRUE(FileReadBlock(f, 300, 100, got.data()));
  EXPECT_EQ(got, c);
  SetFileSystem(nullptr);
  EXPECT_EQ(OnDisk("H.BIN"), model);
  EXPECT_EQ(FileHeldBytes(f), 0u);
  ASSERT_TRUE(FileWriteBlock(f, 0, 1, "d"));
  EXPECT_EQ(OnDisk("H.BIN")[0], 'd');
  Reset();
  EXPECT_TRUE(FileClose(f));
}

TEST_F(HeldWritesTest, HeldBlocksReachTheFileWhenItIsClosed) {
  IsamFile f;
  FileAssign(f, "C.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  const std::vector<unsigned char> a(9000, 'a'), b(10, 'b');
  ASSERT_TRUE(FileWriteBlock(f, 0, 9000, a.data()));
  ASSERT_TRUE(FileHoldWrites(f, 1 << 20));
  ASSERT_TRUE(FileWriteBlock(f, 8995, 5, b.data()));
  EXPECT_EQ(OnDisk("C.BIN")[8995], 'a');
  Reset();
  ASSERT_TRUE(FileClose(f));
  const std::vector<unsigned char> disk = OnDisk("C.BIN");
  ASSERT_EQ(disk.size(), 9000u);
  EXPECT_EQ(std::string(disk.begin() + 8994, disk.end()), "abbbbb");
}

// A file that grows by rows while it holds its writes: the rows wait in memory with the rest, the
// disk space for them is taken as they come (a full disk would fail the write that asks for
// more), and what was taken past the end and not used is given back when the file is closed.
TEST_F(HeldWritesTest, AFileGrowingWhileItHoldsTakesItsSpaceAtOnceAndGivesBackTheRest) {
  IsamFile f;
  FileAssign(f, "G.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  std::vector<unsigned char> model(3000, 'h');
  ASSERT_TRUE(FileWriteBlock(f, 0, 3000, model.data()));
  ASSERT_TRUE(FileHoldWrites(f, 64 << 20));
  constexpr std::size_t Row = 9640;
  for (int row = 0; row < 300; ++row) {
    std::vector<unsigned char> bytes(Row, static_cast<unsigned char>(row));
    Reset();
    ASSERT_TRUE(FileWriteBlock(f, static_cast<std::int64_t>(model.size()), Row, bytes.data()));
    model.insert(model.end(), bytes.begin(), bytes.end());
  }
  std::int64_t size = 0;
  ASSERT_TRUE(FileSize(f, size));
  EXPECT_EQ(size, static_cast<std::int64_t>(model.size()));
  EXPECT_EQ(OnDisk("G.BIN").size(), 3000u);  // every row still waits
  std::vector<unsigned char> got(Row + 10);
  ASSERT_TRUE(FileReadBlock(f, 2995, static_cast<std::uint32_t>(got.size()), got.data()));
  EXPECT_TRUE(std::equal(got.begin(), got.end(), model.begin() + 2995));
  struct stat st {};
  ASSERT_EQ(::stat("G.BIN", &st), 0);
  EXPECT_GE(static_cast<std::size_t>(st.st_blocks) * 512, model.size());  // taken already
  Reset();
  ASSERT_TRUE(FileClose(f));
  EXPECT_EQ(OnDisk("G.BIN"), model);
  ASSERT_EQ(::stat("G.BIN", &st), 0);
  EXPECT_LE(static_cast<std::size_t>(st.st_blocks) * 512, model.size() + 64 * 1024);
}

// Blocks by the thousand, written at random over a file of several MiB and released on the way
// whenever they pass the limit: reads, the places reused after a release and the file at the
// end stay what the writes made them.
TEST_F(HeldWritesTest, ThousandsOfBlocksAtRandomStayWhatTheWritesMadeThem) {
  IsamFile f;
  FileAssign(f, "R.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  std::vector<unsigned char> model(6 << 20);
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<unsigned char>(i * 7);
  ASSERT_TRUE(FileWriteBlock(f, 0, static_cast<std::uint32_t>(model.size()), model.data()));
  ASSERT_TRUE(FileHoldWrites(f, 1200 * HeldBlockSize));
  std::mt19937 random(11);
  std::size_t mostHeld = 0;
  for (int step = 0; step < 4000; ++step) {
    const std::size_t length = 1 + random() % 2500;
    const std::size_t at = random() % (model.size() - length);
    std::vector<unsigned char> bytes(length);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    Reset();
    ASSERT_TRUE(FileWriteBlock(f, static_cast<std::int64_t>(at), static_cast<std::uint32_t>(length),
                               bytes.data()));
    std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<long>(at));
    mostHeld = std::max(mostHeld, FileHeldBytes(f));
    if (step % 97 == 0) {
      const std::size_t from = random() % (model.size() - 9000);
      std::vector<unsigned char> got(9000);
      ASSERT_TRUE(FileReadBlock(f, static_cast<std::int64_t>(from), 9000, got.data()));
      ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + static_cast<long>(from)))
          << "step " << step;
    }
  }
  EXPECT_GT(mostHeld, 1000 * static_cast<std::size_t>(HeldBlockSize));  // past one chunk of places
  Reset();
  ASSERT_TRUE(FileClose(f));
  EXPECT_EQ(OnDisk("R.BIN"), model);
}

// Writes at random, a tenth of them making the file longer, through a file that sends its held
// blocks behind the caller whenever 64 of them are held; the whole file is read back every few
// writes (so reads meet blocks on their way), and after the commit the disk has the same bytes.
// Then, under a disk whose next write moves nothing, a later write reports the failed release,
// nothing is lost, and the commit sends what failed again.
void ChurnBehind(BehindFileSystem* failing) {
  IsamFile f;
  FileAssign(f, "B.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  std::vector<unsigned char> model(1 << 20);
  for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<unsigned char>(i * 13);
  ASSERT_TRUE(FileWriteBlock(f, 0, static_cast<std::uint32_t>(model.size()), model.data()));
  ASSERT_TRUE(FileHoldWrites(f, 64 * HeldBlockSize, true));
  std::mt19937 random(3);
  auto write = [&](bool mayGrow) {
    const std::size_t length = 1 + random() % 6000;
    const std::size_t at = mayGrow && random() % 10 == 0 ? model.size() - random() % 100
                                                         : random() % (model.size() - length);
    std::vector<unsigned char> bytes(length);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    if (model.size() < at + length) model.resize(at + length, 0);
    std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<long>(at));
    Reset();
    return FileWriteBlock(f, static_cast<std::int64_t>(at), static_cast<std::uint32_t>(length),
                          bytes.data());
  };
  auto readsModel = [&] {
    std::vector<unsigned char> got(model.size());
    std::int64_t size = 0;
    return FileSize(f, size) && size == static_cast<std::int64_t>(model.size()) &&
           FileReadBlock(f, 0, static_cast<std::uint32_t>(got.size()), got.data()) && got == model;
  };
  for (int step = 0; step < 3000; ++step) {
    ASSERT_TRUE(write(true)) << "step " << step;
    if (step % 7 == 0) {
      ASSERT_TRUE(readsModel()) << "step " << step;
    }
  }
  if (failing != nullptr) {
    // Writes within the file are held, so the calls that follow them are releases, behind.
    for (int step = 0; step < 300; ++step) ASSERT_TRUE(write(false));
    EXPECT_NE(failing->WriterOf(f.Handle), std::this_thread::get_id());
    failing->FailNextWrite(f.Handle);
    int step = 0;
    while (write(false) && ++step < 100000) {
    }
    EXPECT_EQ(IsamError, ErrorShortWrite);
    EXPECT_TRUE(readsModel());
  }
  Reset();
  ASSERT_TRUE(FileCommit(f));
  EXPECT_EQ(OnDisk("B.BIN"), model);
  ASSERT_TRUE(FileClose(f));
}

TEST_F(HeldWritesTest, ReleasesBehindTheCallerReadBackEveryWriteAndLoseNothingWhenOneFails) {
  {
    SCOPED_TRACE("the real disk, with its view and reserved space");
    ChurnBehind(nullptr);
  }
  {
    SCOPED_TRACE("a disk without either, whose next write fails");
    BehindFileSystem failing;
    SetFileSystem(&failing);
    ChurnBehind(&failing);
    SetFileSystem(nullptr);
  }
}

// The engine over a fault-injecting file system that lets writes wait (or not), on memory.
class HeldEngineTest : public EngineTest {
 protected:
  int Buffers() const override { return 6; }  // pages are written back and read again
  static constexpr std::int32_t Length = 60;

  std::string KeyOf(const std::vector<unsigned char>& record) const {
    return std::string(reinterpret_cast<const char*>(record.data()) + 4, 12);
  }

  // Adds, changes, deletes, a key cleared and filled again, a flush between, a close and a
  // reopen; after each part the records and the key's walk are what the model holds. The
  // counts of held writes are taken while it runs.
  void Work(bool hold, long& writes, std::size_t& mostHeld) {
    FaultInjectingFileSystem faults(*fs);
    faults.AllowHeldWrites(hold);
    faults.CountOnly({FileOp::Write});
    SetFileSystem(&faults);
    std::map<std::int32_t, std::vector<unsigned char>> records;
    std::mt19937 random(5);
    FileBlock* fb = nullptr;
    FileBlockCreate(fb, "W", Length, 2, {{12, true}, {6, false}});
    ASSERT_TRUE(IsamSuccess);
    ASSERT_EQ(FileHoldWrites(fb->IndexFile, 3 * HeldBlockSize), hold);
    mostHeld = 0;
    auto fresh = [&] {
      auto record = Record(Length, 0);
      for (std::size_t i = 4; i < record.size(); ++i)
        record[i] = static_cast<unsigned char>('A' + random() % 26);
      return record;
    };
    auto put = [&](std::int32_t n, const std::vector<unsigned char>& record) {
      KeyInsert(fb, 1, n, KeyOf(record));
      KeyInsert(fb, 2, n, Text(n));
      mostHeld = std::max(mostHeld, FileHeldBytes(fb->IndexFile));
      records[n] = record;
    };
    auto expectModel = [&](const char* when) {
      SCOPED_TRACE(when);
      std::vector<unsigned char> got(Length);
      std::vector<std::pair<std::string, std::int32_t>> expected, walked;
      for (const auto& [n, record] : records) {
        RecordGet(fb, n, got.data());
        ASSERT_EQ(got, record) << "record " << n;
        expected.emplace_back(KeyOf(record), n);
        EXPECT_TRUE(KeyPairExists(fb, 2, n, Text(n))) << n;
      }
      std::sort(expected.begin(), expected.end());
      KeyWalk(fb, 1, [&](std::int32_t r, std::string_view text) {
        walked.emplace_back(std::string(text), r);
        return true;
      });
      EXPECT_TRUE(IsamSuccess);
      EXPECT_EQ(walked, expected);
      ExpectSound(fb);
    };
    for (int i = 0; i < 900; ++i) {
      auto record = fresh();
      std::int32_t n = 0;
      RecordAdd(fb, n, record.data());
      put(n, record);
      ASSERT_TRUE(IsamSuccess);
    }
    expectModel("added");
    FileBlockFlushAll();
    ASSERT_TRUE(IsamSuccess);
    for (std::int32_t n = 1; n <= 900; n += 4) {
      auto record = fresh();
      KeyRemove(fb, 1, n, KeyOf(records[n]));
      RecordPut(fb, n, record.data());
      KeyInsert(fb, 1, n, KeyOf(record));
      records[n] = record;
      ASSERT_TRUE(IsamSuccess);
    }
    for (std::int32_t n = 3; n <= 900; n += 7) {
      KeyRemove(fb, 1, n, KeyOf(records[n]));
      KeyRemove(fb, 2, n, Text(n));
      RecordDelete(fb, n);
      records.erase(n);
      ASSERT_TRUE(IsamSuccess);
    }
    expectModel("changed and deleted");
    IndexClear(fb, 1);
    for (const auto& [n, record] : records) KeyInsert(fb, 1, n, KeyOf(record));
    ASSERT_TRUE(IsamSuccess);
    expectModel("key cleared and filled again");
    FileBlockClose(fb);
    ASSERT_TRUE(IsamSuccess);
    FileBlockOpen(fb, "W");
    ASSERT_TRUE(IsamSuccess);
    expectModel("reopened");
    FileBlockClose(fb);
    ASSERT_TRUE(IsamSuccess);
    writes = faults.Count();
    SetFileSystem(fs.get());
  }
};

TEST_F(HeldEngineTest, TheFilesComeOutTheSameByteForByteWithFewerWrites) {
  long directWrites = 0, heldWrites = 0;
  std::size_t mostHeld = 0;
  Work(false, directWrites, mostHeld);
  EXPECT_EQ(mostHeld, 0u);
  const std::vector<unsigned char> dat = Bytes("W.DAT"), ix = Bytes("W.IX");
  Work(true, heldWrites, mostHeld);
  EXPECT_GT(mostHeld, 0u);
  EXPECT_EQ(Bytes("W.DAT"), dat);
  EXPECT_EQ(Bytes("W.IX"), ix);
  EXPECT_LT(heldWrites, directWrites);
}

// Every call of an insert run that passes the hold limit, and of the flush after it, fails in
// turn (an error, then a short transfer): the failure is reported, and the database then
// opens sound with every entry flushed before, or is refused (10010) with every record there.
TEST_F(HeldEngineTest, AFaultOnTheWayToTheFileIsReportedAndLosesNothingFlushed) {
  constexpr int Entries = 400;
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "F", Length, 1, {{8, true}});
  ASSERT_TRUE(IsamSuccess);
  std::map<std::int32_t, std::vector<unsigned char>> records;
  for (int i = 0; i < Entries; ++i) {
    auto record = Record(Length, static_cast<unsigned char>('a' + i % 26));
    std::int32_t n = 0;
    RecordAdd(fb, n, record.data());
    KeyInsert(fb, 1, n, Text(i * 7 % 1000, 8));
    ASSERT_TRUE(IsamSuccess);
    records[n] = record;
  }
  FileBlockClose(fb);
  ASSERT_TRUE(IsamSuccess);
  const std::vector<unsigned char> dat = Bytes("F.DAT"), ix = Bytes("F.IX");

  for (bool shortTransfer : {false, true}) {
    long n = 1;
    for (;; ++n) {
      ASSERT_LT(n, 3000);
      const std::string where = (shortTransfer ? "short transfer at call " : "error at call ") +
                                std::to_string(n);
      Bytes("F.DAT") = dat;
      Bytes("F.IX") = ix;
      FaultInjectingFileSystem faults(*fs);
      faults.AllowHeldWrites(true);
      faults.SetRecording(true);
      SetFileSystem(&faults);
      FileBlockOpen(fb, "F");
      ASSERT_TRUE(IsamSuccess) << where;
      ASSERT_TRUE(FileHoldWrites(fb->IndexFile, 2 * HeldBlockSize));
      faults.ClearRecord();
      shortTransfer ? faults.FailAt(n, 0, 1) : faults.FailAt(n, EIO);
      for (int i = 0; i < 60 && !faults.Fired(); ++i) {
        KeyInsert(fb, 1, 1000 + i, Text(i * 13 % 1000, 7) + "X");
        if (!faults.Fired()) {
          EXPECT_TRUE(IsamSuccess) << where << ": code " << IsamError;
        }
      }
      if (!faults.Fired()) FileBlockFlushAll();
      const bool fired = faults.Fired();
      FileOp op = FileOp::Sync;
      std::size_t failedAt = 0;
      for (std::size_t i = 0; i < faults.Record().size(); ++i) {
        if (faults.Record()[i].Failed) op = faults.Record()[i].Op, failedAt = i;
      }
      if (fired && op == FileOp::Reserve) {
        // Where the disk space cannot be taken ahead, only what the write that makes the file
        // longer needs is asked for, or else that write goes to the file at once and reports
        // what it meets.
        EXPECT_TRUE(IsamSuccess) << where << ": code " << IsamError;
        bool carriedOn = false;
        const FileOpRecord& failed = faults.Record()[failedAt];
        for (std::size_t i = failedAt + 1; i < faults.Record().size(); ++i) {
          const FileOpRecord& r = faults.Record()[i];
          if (r.Path != failed.Path || r.Offset < failed.Offset) continue;
          carriedOn = carriedOn || r.Op == FileOp::Write ||
                      (r.Op == FileOp::Reserve && r.Length < failed.Length);
        }
        EXPECT_TRUE(carriedOn) << where;
      } else if (fired) {
        int expected = 10140;
        if (shortTransfer && op == FileOp::Read) expected = 10070;
        if (shortTransfer && op == FileOp::Write) expected = 10075;
        EXPECT_FALSE(IsamSuccess) << where;
        EXPECT_EQ(IsamError, expected) << where << " (" << FileOpName(op) << ")";
      } else {
        EXPECT_TRUE(IsamSuccess) << where;
      }
      SetFileSystem(fs.get());
      FileBlockClose(fb);

      FileBlockOpen(fb, "F");
      if (!IsamSuccess) {
        EXPECT_TRUE(fired) << where;
        EXPECT_EQ(IsamError, 10010) << where;
        const auto& d = Bytes("F.DAT");
        for (const auto& [r, record] : records) {
          const std::size_t at = static_cast<std::size_t>(r) * Length;
          ASSERT_GE(d.size(), at + Length) << where;
          EXPECT_TRUE(std::equal(record.begin(), record.end(), d.begin() + static_cast<long>(at)))
              << where << ": record " << r;
        }
      } else {
        ExpectSound(fb);
        for (int i = 0; i < Entries; ++i)
          EXPECT_TRUE(KeyPairExists(fb, 1, i + 1, Text(i * 7 % 1000, 8))) << where << ": " << i;
        FileBlockClose(fb);
      }
      FileBlockCloseAll();
      if (!fired) break;
    }
    EXPECT_GT(n, 10) << "too few calls failed in turn";
  }
}

// A disk that fills while the index file holds its writes: rows are held as long as their space
// can be taken, one at a time when 4 MiB cannot, and the insert whose new row finds no more
// space fails there and then, as a short write, not later at the flush.
TEST_F(HeldEngineTest, TheInsertWhoseNewRowMeetsAFullDiskFailsAtOnce) {
  constexpr std::size_t Row = PageRecSizeFor(8);  // the one key's slot is the whole row
  fs->SetCapacity(6 * Row);                       // the header row and five rows of pages
  FaultInjectingFileSystem faults(*fs);
  faults.AllowHeldWrites(true);
  faults.SetRecording(true);
  SetFileSystem(&faults);
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "D", Length, 1, {{8, true}});
  ASSERT_TRUE(IsamSuccess);
  ASSERT_TRUE(FileHoldWrites(fb->IndexFile, 1 << 20));
  int inserted = 0;
  for (; inserted < 2000; ++inserted) {
    KeyInsert(fb, 1, inserted + 1, Text(inserted * 7919 % 100000, 8));
    if (!IsamSuccess) break;
  }
  EXPECT_FALSE(IsamSuccess);
  EXPECT_EQ(IsamError, ErrorShortWrite);
  EXPECT_EQ(fb->Keys[1].Allocated, 5);  // the five pages that fitted took entries
  EXPECT_GT(inserted, 5 * MinItems);
  // The rows that fitted were held, each after asking for its own space alone (every ask for
  // more reaches to the next 4 MiB), and none has reached the file yet.
  EXPECT_GT(FileHeldBytes(fb->IndexFile), 5 * Row);
  EXPECT_TRUE(Bytes("D.IX").empty());
  int alone = 0;
  for (const FileOpRecord& r : faults.Record())
    if (r.Op == FileOp::Reserve && r.Path == "D.IX" && r.Length <= Row) ++alone;
  EXPECT_GE(alone, 5);
  SetFileSystem(fs.get());
  FileBlockCloseAll();
}

}  // namespace
}  // namespace recstore::testing
