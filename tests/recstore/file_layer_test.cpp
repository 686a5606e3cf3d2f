// The file layer: exact transfers, the errno mapping, names and rename, writes run behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <thread>

#include "behind_file_system.h"
#include "test_support.h"

namespace recstore::testing {
namespace {

void Reset() {
  IsamSuccess = true;
  IsamError = 0;
}

void WriteFile(const std::string& name, std::size_t size) {
  std::ofstream(name, std::ios::binary) << std::string(size, 'x');
}

using FileLayerTest = DiskTest;

TEST_F(FileLayerTest, ShortReadIsAReadErrorAndMissingFilesMapToTheirCodes) {
  WriteFile("TEN.BIN", 10);
  IsamFile f;
  FileAssign(f, "TEN.BIN");
  Reset();
  ASSERT_TRUE(FileOpen(f));
  unsigned char buffer[21];
  EXPECT_FALSE(FileReadBlock(f, 0, 21, buffer));
  EXPECT_EQ(IsamError, 10070);
  Reset();
  EXPECT_TRUE(FileClose(f));
  EXPECT_EQ(f.Handle, -1);

  IsamFile missing;
  FileAssign(missing, "NONE.BIN");
  Reset();
  EXPECT_FALSE(FileOpen(missing));
  EXPECT_EQ(IsamError, 9903);
  FileAssign(missing, "NODIR/NONE.BIN");
  Reset();
  EXPECT_FALSE(FileCreate(missing));
  EXPECT_EQ(IsamError, 9900);
  Reset();
  EXPECT_FALSE(FileErase(missing));
  EXPECT_EQ(IsamError, 9903);

  // A long name is kept whole: its first 64 characters would name another file.
  const std::string longName = std::string(66, 'L') + "1234.DAT";
  IsamFile whole;
  FileAssign(whole, longName);
  EXPECT_EQ(whole.Name, longName);
  Reset();
  ASSERT_TRUE(FileCreate(whole)) << IsamError;
  EXPECT_TRUE(FileClose(whole));
  EXPECT_TRUE(FileExists(longName));
  EXPECT_FALSE(FileExists(longName.substr(0, 64)));
}

TEST_F(FileLayerTest, FindsANameThatDiffersOnlyInCaseAndAcceptsBackslashes) {
  std::filesystem::create_directory("sub");
  WriteFile("sub/kard5.dat", 30);
  EXPECT_TRUE(FileExists("sub\\KARD5.DAT"));
  IsamFile f;
  FileAssign(f, "sub\\KARD5.DAT");
  Reset();
  ASSERT_TRUE(FileOpen(f));
  std::int64_t size = 0;
  EXPECT_TRUE(FileSize(f, size));
  EXPECT_EQ(size, 30);
  FileClose(f);
  // Create replaces the file of that name rather than making a second one.
  Reset();
  ASSERT_TRUE(FileCreate(f));
  FileClose(f);
  EXPECT_FALSE(std::filesystem::exists("sub/KARD5.DAT"));
  EXPECT_EQ(std::filesystem::file_size("sub/kard5.dat"), 0u);
  // A directory is not a file.
  EXPECT_FALSE(FileExists("sub"));
}

TEST_F(FileLayerTest, RenameNeverReplacesAFile) {
  WriteFile("A.DAT", 5);
  WriteFile("a.sav", 7);
  Reset();
  EXPECT_FALSE(FileRename("A.DAT", "A.SAV"));
  EXPECT_EQ(IsamError, 10140);
  EXPECT_EQ(IsamDosCode, 5);
  EXPECT_EQ(IsamDosFunction, 0x56);
  EXPECT_EQ(std::filesystem::file_size("a.sav"), 7u);
  Reset();
  EXPECT_FALSE(FileRename("MISSING.DAT", "B.SAV"));
  EXPECT_EQ(IsamError, 9903);
  Reset();
  EXPECT_TRUE(FileRename("A.DAT", "B.SAV"));
  EXPECT_TRUE(IsamSuccess);
  EXPECT_FALSE(std::filesystem::exists("A.DAT"));
  EXPECT_EQ(std::filesystem::file_size("B.SAV"), 5u);
}

TEST(FileLayer, TransfersInPiecesAndReportsShortWritesAndErrors) {
  MemoryFileSystem memory;
  FaultInjectingFileSystem faults(memory);
  SetFileSystem(&faults);
  IsamFile f;
  FileAssign(f, "BIG.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  std::vector<unsigned char> data(70000, 7);
  faults.SetRecording(true);
  EXPECT_TRUE(FileWriteBlock(f, 100, 70000, data.data()));
  ASSERT_EQ(faults.Record().size(), 2u);
  EXPECT_EQ(faults.Record()[0].Length, 65520u);
  EXPECT_EQ(faults.Record()[1].Length, 4480u);
  EXPECT_EQ(faults.Record()[1].Offset, 100 + 65520);
  faults.ClearRecord();
  EXPECT_TRUE(FileZeroFill(f, 0, 2500));
  ASSERT_EQ(faults.Record().size(), 3u);
  EXPECT_EQ(faults.Record()[2].Length, 452u);

  // A full disk is a short write.
  faults.FailAt(1, 0, 10);
  Reset();
  EXPECT_FALSE(FileWriteBlock(f, 0, 50, data.data()));
  EXPECT_EQ(IsamError, 10075);
  // An I/O error is an unexpected DOS error, with its number and function.
  faults.FailAt(1, EIO);
  Reset();
  EXPECT_FALSE(FileReadBlock(f, 0, 50, data.data()));
  EXPECT_EQ(IsamError, 10140);
  EXPECT_EQ(IsamDosCode, 31);
  EXPECT_EQ(IsamDosFunction, 0x3F);
  faults.FailAt(1, EBADF);
  Reset();
  EXPECT_FALSE(FileCommit(f));
  EXPECT_EQ(IsamError, 9904);
  faults.FailAt(1, EMFILE);
  IsamFile other;
  FileAssign(other, "OTHER.BIN");
  Reset();
  EXPECT_FALSE(FileCreate(other));
  EXPECT_EQ(IsamError, 9901);
  // A write of length 0 cuts the file.
  Reset();
  EXPECT_TRUE(FileWriteBlock(f, 1, 0, nullptr));
  std::int64_t size = 0;
  EXPECT_TRUE(FileSize(f, size));
  EXPECT_EQ(size, 1);
  FileClose(f);
  SetFileSystem(nullptr);
}

// Long runs of writes have the kernel start on them from a thread of the file layer's own. A
// process forked while that thread is at work (it has no such thread) closes the descriptors it
// inherited without waiting for it, and writes, commits and closes files of its own; so does
// the process that forked it.
TEST_F(FileLayerTest, LongRunsOfWritesCommitAndCloseAlsoInAForkedChild) {
  constexpr std::uint32_t Piece = 65536;
  constexpr int Pieces = 384;  // 24 MiB: the last write asks the thread to start on the file
  auto writeAll = [&](IsamFile& f, const std::string& name, unsigned char fill) {
    FileAssign(f, name);
    if (!FileCreate(f)) return false;
    const std::vector<unsigned char> piece(Piece, fill);
    for (int i = 0; i < Pieces; ++i) {
      if (!FileWriteBlock(f, std::int64_t{i} * Piece, Piece, piece.data())) return false;
    }
    return true;
  };
  auto writeMany = [&](const std::string& name, unsigned char fill) {
    IsamFile f;
    const bool written = writeAll(f, name, fill) && FileCommit(f);
    return FileClose(f) && written && IsamSuccess;
  };
  auto holds = [](const std::string& name, unsigned char fill) {
    std::ifstream in(name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() == std::size_t{Piece} * Pieces &&
           bytes.find_first_not_of(static_cast<char>(fill)) == std::string::npos;
  };
  Reset();
  IsamFile first;
  ASSERT_TRUE(writeAll(first, "FIRST.BIN", 1));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);  // a child that hangs is killed, and the test sees a signal
    Reset();
    const bool ok = FileClose(first) && writeMany("CHILD.BIN", 2) && writeMany("CHILD2.BIN", 3);
    ::_exit(ok ? 0 : 1);
  }
  Reset();
  EXPECT_TRUE(FileCommit(first));
  EXPECT_TRUE(FileClose(first));
  EXPECT_TRUE(writeMany("SECOND.BIN", 4));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(holds("FIRST.BIN", 1));
  EXPECT_TRUE(holds("CHILD.BIN", 2));
  EXPECT_TRUE(holds("CHILD2.BIN", 3));
  EXPECT_TRUE(holds("SECOND.BIN", 4));
}

// Writes of FileWriteStart are made the way that costs the caller less: at once when the writes
// behind keep it waiting, behind when a write made at once takes longer. A file opened again
// starts with its writes behind; every byte arrives either way.
TEST_F(FileLayerTest, WritesAreMadeWhicheverWayCostsTheCallerLess) {
  for (const bool slowBehind : {true, false}) {
    SCOPED_TRACE(slowBehind ? "writes behind are slow" : "writes at once are slow");
    BehindFileSystem paced;
    paced.SlowDown(slowBehind, std::chrono::microseconds(200));
    SetFileSystem(&paced);
    IsamFile f;
    FileAssign(f, "PACE.BIN");
    Reset();
    ASSERT_TRUE(FileCreate(f));
    constexpr int Writes = 3 * 4096;
    std::array<unsigned char, 64> bytes{};
    for (int i = 0; i < Writes; ++i) {
      bytes.fill(static_cast<unsigned char>(i));
      ASSERT_TRUE(FileWriteStart(f, i * 64, 64, bytes.data()));
      ASSERT_TRUE(FileWriteFinish(f)) << "write " << i;
    }
    EXPECT_EQ(paced.WriterOf(f.Handle) == std::this_thread::get_id(), slowBehind);
    std::vector<unsigned char> back(Writes * 64);
    ASSERT_TRUE(FileReadBlock(f, 0, static_cast<std::uint32_t>(back.size()), back.data()));
    for (int i = 0; i < Writes; ++i)
      ASSERT_EQ(back[i * 64 + 63], static_cast<unsigned char>(i)) << "write " << i;
    ASSERT_TRUE(FileClose(f));

    ASSERT_TRUE(FileOpen(f));
    ASSERT_TRUE(FileWriteStart(f, Writes * 64, 64, bytes.data()));
    ASSERT_TRUE(FileWriteFinish(f));
    EXPECT_NE(paced.WriterOf(f.Handle), std::this_thread::get_id());
    ASSERT_TRUE(FileClose(f));
    SetFileSystem(nullptr);
  }
}

// A write handed to the writer thread: every other call on the file sees its bytes, and its
// outcome, a full disk included, is reported by its finish alone. A second file's start waits
// for the first file's write; a forked child makes a writer thread of its own.
TEST_F(FileLayerTest, AWriteRunningBehindIsSeenByEveryCallAndReportedByItsFinish) {
  BehindFileSystem behind;
  SetFileSystem(&behind);
  auto bytesOf = [](unsigned char seed) {
    std::vector<unsigned char> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(seed + i);
    return bytes;
  };
  const std::vector<unsigned char> first = bytesOf(1);
  IsamFile f;
  FileAssign(f, "BEHIND.BIN");
  Reset();
  ASSERT_TRUE(FileCreate(f));
  std::vector<unsigned char> buffer = first;
  ASSERT_TRUE(FileWriteStart(f, 0, 1000, buffer.data()));
  buffer.assign(1000, 0);  // the bytes were copied: the buffer is the caller's again
  std::vector<unsigned char> back(1000);
  EXPECT_TRUE(FileReadBlock(f, 0, 1000, back.data()));
  EXPECT_EQ(back, first);
  EXPECT_TRUE(FileWriteFinish(f));
  EXPECT_EQ(f.Position, 1000);
  EXPECT_NE(behind.WriterOf(f.Handle), std::this_thread::get_id());

  behind.FailNextWrite(f.Handle);
  ASSERT_TRUE(FileWriteStart(f, 1000, 1000, first.data()));
  std::int64_t size = 0;
  EXPECT_TRUE(FileSize(f, size));
  EXPECT_TRUE(IsamSuccess);
  EXPECT_EQ(size, 1000);
  EXPECT_FALSE(FileWriteFinish(f));
  EXPECT_EQ(IsamError, 10075);
  Reset();
  EXPECT_TRUE(FileWriteFinish(f));  // reported once

  IsamFile g;
  FileAssign(g, "OTHER.BIN");
  ASSERT_TRUE(FileCreate(g));
  const std::vector<unsigned char> second = bytesOf(2);
  ASSERT_TRUE(FileWriteStart(f, 1000, 1000, second.data()));
  ASSERT_TRUE(FileWriteStart(g, 0, 1000, first.data()));
  EXPECT_TRUE(FileWriteFinish(f));
  EXPECT_TRUE(FileWriteFinish(g));
  EXPECT_TRUE(FileReadBlock(g, 0, 1000, back.data()));
  EXPECT_EQ(back, first);
  EXPECT_TRUE(FileClose(g));

  const std::vector<unsigned char> third = bytesOf(3);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);
    Reset();
    const bool ok = FileWriteStart(f, 2000, 1000, third.data()) && FileWriteFinish(f) &&
                    behind.WriterOf(f.Handle) != std::this_thread::get_id();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(FileSize(f, size));
  EXPECT_EQ(size, 3000);
  EXPECT_TRUE(FileReadBlock(f, 1000, 1000, back.data()));
  EXPECT_EQ(back, second);
  EXPECT_TRUE(FileReadBlock(f, 2000, 1000, back.data()));
  EXPECT_EQ(back, third);
  EXPECT_TRUE(FileClose(f));
  SetFileSystem(nullptr);
}

}  // namespace
}  // namespace recstore::testing
