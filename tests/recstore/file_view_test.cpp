// Reads through the mapping of a file: they give what the file holds after every kind of
// write (the engine's own, another descriptor's, a short one, a cut), the file growing past
// the mapping, and a file cut by someone else; under fault injection the mapping is asked for
// only when allowed, and a refused one leaves reads to the read calls; under another file
// system (a dry run's overlay) the mapping is left alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>

#include "test_support.h"

namespace recstore::testing {
namespace {

void Reset() {
  IsamSuccess = true;
  IsamError = 0;
}

// The file's bytes [offset, offset + length) read through a descriptor of its own.
std::vector<unsigned char> OnDisk(const char* name, std::int64_t offset, std::size_t length) {
  std::vector<unsigned char> out(length);
  const int fd = ::open(name, O_RDONLY);
  EXPECT_GE(fd, 0);
  const ssize_t n = ::pread(fd, out.data(), length, offset);
  ::close(fd);
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

std::vector<unsigned char> Read(IsamFile& f, std::int64_t offset, std::size_t length) {
  std::vector<unsigned char> out(length);
  Reset();
  EXPECT_TRUE(FileReadBlock(f, offset, static_cast<std::uint32_t>(length), out.data()))
      << "at " << offset << " code " << IsamError;
  return out;
}

void Write(IsamFile& f, std::int64_t offset, std::size_t length, unsigned char fill) {
  const std::vector<unsigned char> bytes(length, fill);
  Reset();
  ASSERT_TRUE(FileWriteBlock(f, offset, static_cast<std::uint32_t>(length), bytes.data()));
}

using FileViewTest = DiskTest;

TEST_F(FileViewTest, ReadsShowEveryWriteCutAndGrowthOfTheFile) {
  IsamFile f;
  FileAssign(f, "V.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  Write(f, 0, 5000, 'a');
  EXPECT_EQ(Read(f, 1000, 100), std::vector<unsigned char>(100, 'a'));
  ASSERT_TRUE(FileHasView(f));

  struct Step {
    const char* What;
    std::int64_t Offset;
    std::size_t Length;  // 0: the file is cut at Offset
    unsigned char Fill;
  };
  const std::int64_t far = std::int64_t{200} << 20;  // past the mapping: the file grows sparse
  const Step steps[] = {
      {"inside", 900, 300, 'b'},
      {"across the end", 4500, 1000, 'c'},
      {"appended", 5500, 3000, 'd'},
      {"cut", 6000, 0, 0},
      {"after the cut", 6000, 500, 'e'},
      {"far past the mapping", far, 4096, 'f'},
      {"cut back", 7000, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.What);
    if (s.Length == 0) {
      Reset();
      ASSERT_TRUE(FileWriteBlock(f, s.Offset, 0, nullptr));
    } else {
      Write(f, s.Offset, s.Length, s.Fill);
    }
    std::int64_t size = 0;
    ASSERT_TRUE(FileSize(f, size));
    // Every byte of the file, in pieces of several sizes, as another descriptor reads it.
    for (std::size_t piece : {1u, 999u, 4096u}) {
      for (std::int64_t at = std::max<std::int64_t>(0, s.Offset - 5000);
           at + static_cast<std::int64_t>(piece) <= std::min(size, s.Offset + 5000); at += 997) {
        ASSERT_EQ(Read(f, at, piece), OnDisk("V.BIN", at, piece)) << "at " << at;
      }
    }
    // Past the end is still a short read.
    unsigned char byte = 0;
    Reset();
    EXPECT_FALSE(FileReadBlock(f, size, 1, &byte));
    EXPECT_EQ(IsamError, 10070);
  }
  Reset();
  EXPECT_TRUE(FileClose(f));
  EXPECT_FALSE(FileHasView(f));
}

TEST_F(FileViewTest, AnotherWriterIsSeenAndAFileCutBySomeoneElseIsAReadErrorNotACrash) {
  IsamFile f;
  FileAssign(f, "C.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  Write(f, 0, 3 * 4096, 'a');
  EXPECT_EQ(Read(f, 0, 10), std::vector<unsigned char>(10, 'a'));
  ASSERT_TRUE(FileHasView(f));

  const int other = ::open("C.BIN", O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::pwrite(other, "zz", 2, 5000), 2);
  EXPECT_EQ(Read(f, 4999, 4), (std::vector<unsigned char>{'a', 'z', 'z', 'a'}));

  // The pages past the new end are gone from the mapping too.
  ASSERT_EQ(::ftruncate(other, 100), 0);
  ::close(other);
  unsigned char buffer[100];
  Reset();
  EXPECT_FALSE(FileReadBlock(f, 8192, 100, buffer));
  EXPECT_EQ(IsamError, 10070);
  EXPECT_EQ(Read(f, 0, 100), std::vector<unsigned char>(100, 'a'));
  Reset();
  EXPECT_TRUE(FileClose(f));
}

TEST_F(FileViewTest, UnderAnotherFileSystemTheMappingIsNotUsed) {
  IsamFile f;
  FileAssign(f, "O.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  Write(f, 0, 4096, 'a');
  Read(f, 0, 10);
  ASSERT_TRUE(FileHasView(f));
  // A dry run's overlay keeps the writes in memory: its reads show them, the disk does not.
  OverlayFileSystem overlay(DefaultFileSystem());
  SetFileSystem(&overlay);
  Write(f, 100, 50, 'o');
  EXPECT_EQ(Read(f, 100, 50), std::vector<unsigned char>(50, 'o'));
  SetFileSystem(nullptr);
  EXPECT_EQ(Read(f, 100, 50), std::vector<unsigned char>(50, 'a'));
  EXPECT_EQ(OnDisk("O.BIN", 100, 50), std::vector<unsigned char>(50, 'a'));
  Reset();
  EXPECT_TRUE(FileClose(f));
}

// The engine on the disk, with six page buffers so that index pages are read back through
// the mapping of the index file: records and entries read after adds, changes, deletes, a
// cleared key filled again, and a reopen are what a model of them holds.
TEST_F(FileViewTest, TheEngineReadsWhatItWroteThroughTheMappings) {
  PageStackRelease();
  ASSERT_EQ(PageStackCreate(6), 6);
  constexpr std::int32_t Length = 300;
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "E", Length, 1, {{10, true}});
  ASSERT_TRUE(IsamSuccess);
  std::map<std::int32_t, std::vector<unsigned char>> records;
  std::mt19937 random(3);
  auto key = [](const std::vector<unsigned char>& record) {
    return std::string(reinterpret_cast<const char*>(record.data()) + 4, 10);
  };
  auto fresh = [&] {
    auto record = Record(Length, 0);
    for (std::size_t i = 4; i < record.size(); ++i)
      record[i] = static_cast<unsigned char>('A' + random() % 26);
    return record;
  };
  auto expectModel = [&](const char* when) {
    SCOPED_TRACE(when);
    std::vector<unsigned char> got(Length);
    for (const auto& [n, record] : records) {
      RecordGet(fb, n, got.data());
      ASSERT_TRUE(IsamSuccess) << n;
      ASSERT_EQ(got, record) << "record " << n;
    }
    std::vector<std::pair<std::string, std::int32_t>> expected, walked;
    for (const auto& [n, record] : records) expected.emplace_back(key(record), n);
    std::sort(expected.begin(), expected.end());
    KeyWalk(fb, 1, [&](std::int32_t r, std::string_view text) {
      walked.emplace_back(std::string(text), r);
      return true;
    });
    EXPECT_TRUE(IsamSuccess);
    EXPECT_EQ(walked, expected);
  };

  for (int i = 0; i < 1500; ++i) {
    auto record = fresh();
    std::int32_t n = 0;
    RecordAdd(fb, n, record.data());
    KeyInsert(fb, 1, n, key(record));
    ASSERT_TRUE(IsamSuccess);
    records[n] = record;
  }
  expectModel("added");
  for (std::int32_t n = 1; n <= 1500; n += 3) {
    auto record = fresh();
    KeyRemove(fb, 1, n, key(records[n]));
    RecordPut(fb, n, record.data());
    KeyInsert(fb, 1, n, key(record));
    ASSERT_TRUE(IsamSuccess);
    records[n] = record;
  }
  expectModel("changed");
  std::vector<unsigned char> got(Length);
  for (std::int32_t n = 2; n <= 1500; n += 5) {
    KeyRemove(fb, 1, n, key(records[n]));
    RecordDelete(fb, n);
    ASSERT_TRUE(IsamSuccess);
    records.erase(n);
    RecordGet(fb, n, got.data());
    EXPECT_NE(Int32At(got, 0), 0) << "a deleted record holds its link";
  }
  for (int i = 0; i < 400; ++i) {  // the free slots are taken again, then the file grows
    auto record = fresh();
    std::int32_t n = 0;
    RecordAdd(fb, n, record.data());
    KeyInsert(fb, 1, n, key(record));
    ASSERT_TRUE(IsamSuccess);
    records[n] = record;
  }
  expectModel("deleted and added again");
  IndexClear(fb, 1);
  for (const auto& [n, record] : records) KeyInsert(fb, 1, n, key(record));
  ASSERT_TRUE(IsamSuccess);
  expectModel("key cleared and filled again");
  FileBlockClose(fb);
  ASSERT_TRUE(IsamSuccess);
  FileBlockOpen(fb, "E");
  ASSERT_TRUE(IsamSuccess);
  expectModel("reopened");
  EXPECT_TRUE(FileHasView(fb->DataFile));
  EXPECT_TRUE(FileHasView(fb->IndexFile));
  FileBlockClose(fb);
}

TEST_F(FileViewTest, FaultInjectionMapsOnlyWhenAllowedAndAShortWriteReadsAsTheDiskHasIt) {
  FaultInjectingFileSystem faults(DefaultFileSystem());
  SetFileSystem(&faults);
  IsamFile f;
  FileAssign(f, "F.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  Write(f, 0, 8000, 'a');
  faults.SetRecording(true);
  // Not allowed: every read is a counted read call that a fault can hit.
  Read(f, 0, 100);
  Read(f, 100, 100);
  EXPECT_FALSE(FileHasView(f));
  ASSERT_EQ(faults.Record().size(), 2u);
  EXPECT_EQ(faults.Record()[1].Op, FileOp::Read);
  Reset();
  ASSERT_TRUE(FileClose(f));

  // Allowed, but the mapping fails: the reads go to the read calls.
  faults.AllowViews(true);
  Reset();
  ASSERT_TRUE(FileOpen(f));
  faults.ClearRecord();
  faults.CountOnly({FileOp::Map});
  faults.FailAt(1, EIO);
  EXPECT_EQ(Read(f, 50, 10), std::vector<unsigned char>(10, 'a'));
  EXPECT_FALSE(FileHasView(f));
  ASSERT_EQ(faults.Record().size(), 2u);
  EXPECT_TRUE(faults.Record()[0].Failed);
  EXPECT_EQ(faults.Record()[1].Op, FileOp::Read);
  Reset();
  ASSERT_TRUE(FileClose(f));

  // Allowed and made: a write cut short leaves in the mapping exactly what reached the file.
  faults.Reset();
  Reset();
  ASSERT_TRUE(FileOpen(f));
  Read(f, 0, 10);
  ASSERT_TRUE(FileHasView(f));
  faults.CountOnly({FileOp::Write});
  faults.FailAt(1, 0, 1500);
  const std::vector<unsigned char> b(3000, 'b');
  Reset();
  EXPECT_FALSE(FileWriteBlock(f, 7000, 3000, b.data()));
  EXPECT_EQ(IsamError, 10075);
  std::int64_t size = 0;
  ASSERT_TRUE(FileSize(f, size));
  EXPECT_EQ(size, 8500);
  EXPECT_EQ(Read(f, 6000, 2500), OnDisk("F.BIN", 6000, 2500));
  unsigned char byte = 0;
  Reset();
  EXPECT_FALSE(FileReadBlock(f, 8500, 1, &byte));
  EXPECT_EQ(IsamError, 10070);
  Reset();
  EXPECT_TRUE(FileClose(f));
  SetFileSystem(nullptr);
}

}  // namespace
}  // namespace recstore::testing
