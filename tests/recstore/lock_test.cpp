// The database lock between real processes: a second program is refused before it touches a
// file and is told who holds the database; readers share; the kernel drops the lock of a killed
// process; the lock follows a renamed data file.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "tests/recstore/other_process.h"
#include "tests/recstore/test_support.h"

namespace recstore::testing {
namespace {

using testsupport::OtherProcess;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LockTest : public DiskTest {
 protected:
  void SetUp() override {
    DiskTest::SetUp();
    FileBlock* fb = nullptr;
    FileBlockCreate(fb, "DB", 50, 5, ReferenceKeys());
    ASSERT_TRUE(IsamSuccess);
    std::int32_t n = 0;
    auto r = Record(50, 'a');
    RecordAdd(fb, n, r.data());
    KeyInsert(fb, 1, n, "A");
    FileBlockClose(fb);
    ASSERT_TRUE(IsamSuccess);
  }

  // A child that opens DB (for writing, or for reading) and keeps it open.
  static std::function<bool()> Opener(bool forReading) {
    return [forReading] {
      FileBlock* fb = nullptr;
      if (forReading) FileBlockOpenForReading(fb, "DB");
      else FileBlockOpen(fb, "DB");
      return IsamSuccess;
    };
  }
};

TEST_F(LockTest, ASecondProgramIsRefusedAndToldWhoHoldsTheDatabase) {
  OtherProcess holder(Opener(false));
  ASSERT_TRUE(holder.Ready());
  const std::string data = Contents("DB.DAT"), index = Contents("DB.IX");

  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "DB");
  EXPECT_EQ(IsamError, DatabaseInUse);
  EXPECT_EQ(fb, nullptr);
  // The holder is named by its process id (and the name of its program).
  EXPECT_NE(DatabaseLockHolder().find("process " + std::to_string(holder.Pid())), std::string::npos)
      << DatabaseLockHolder();
  FileBlockOpenForReading(fb, "DB");
  EXPECT_EQ(IsamError, DatabaseInUse);
  // Create would have emptied both files; a dialog file it would have deleted stays too.
  { std::ofstream("DB.DIA") << "x"; }
  FileBlockCreate(fb, "DB", 50, 5, ReferenceKeys());
  EXPECT_EQ(IsamError, DatabaseInUse);
  EXPECT_EQ(Contents("DB.DAT"), data);
  EXPECT_EQ(Contents("DB.IX"), index);
  EXPECT_TRUE(std::filesystem::exists("DB.DIA"));
  std::filesystem::remove("DB.DIA");

  // Once the holder has closed the database, it opens here.
  EXPECT_EQ(holder.Release(), 0);
  FileBlockOpen(fb, "DB");
  EXPECT_TRUE(IsamSuccess) << IsamError;
  FileBlockClose(fb);
}

TEST_F(LockTest, ReadersShareAndKeepWritersOut) {
  OtherProcess reader(Opener(true));
  ASSERT_TRUE(reader.Ready());
  FileBlock* fb = nullptr;
  FileBlockOpenForReading(fb, "DB");
  ASSERT_TRUE(IsamSuccess) << IsamError;
  std::int32_t r = 0;
  std::string text;
  KeySearch(fb, 1, r, text);
  EXPECT_EQ(r, 1);
  // Nothing can be changed through a fileblock opened for reading.
  KeyInsert(fb, 1, 1, "B");
  EXPECT_FALSE(IsamSuccess);
  FileBlockClose(fb);
  EXPECT_TRUE(IsamSuccess);

  OtherProcess writer(Opener(false));
  EXPECT_FALSE(writer.Ready());
  writer.Release();
  reader.Release();
  OtherProcess lateWriter(Opener(false));
  EXPECT_TRUE(lateWriter.Ready());
}

TEST_F(LockTest, AKilledHolderLeavesNoLockBehind) {
  OtherProcess holder(Opener(false));
  ASSERT_TRUE(holder.Ready());
  holder.Kill();
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "DB");
  EXPECT_TRUE(IsamSuccess) << IsamError;
  FileBlockClose(fb);
}

TEST_F(LockTest, OneProcessCountsItsLocksAndALockFollowsTheRenamedFile) {
  // A hold and a fileblock of the same process share the lock: the last one to go releases it.
  auto hold = std::make_unique<DatabaseLockHold>("DB");
  ASSERT_TRUE(hold->Held());
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "DB");
  ASSERT_TRUE(IsamSuccess) << IsamError;
  FileBlockClose(fb);
  EXPECT_FALSE(OtherProcess(Opener(false)).Ready());

  // Renamed, the data file is still held: the repair keeps its old data locked as DB.SAV.
  ASSERT_TRUE(FileRename("DB.DAT", "DB.SAV"));
  auto lockSave = [] {
    std::string identity;
    return DatabaseLockTake("DB.SAV", false, false, identity);
  };
  OtherProcess renamedHolder(lockSave);
  EXPECT_FALSE(renamedHolder.Ready());
  renamedHolder.Release();
  hold.reset();
  OtherProcess afterRelease(lockSave);
  EXPECT_TRUE(afterRelease.Ready());
}

}  // namespace
}  // namespace recstore::testing
