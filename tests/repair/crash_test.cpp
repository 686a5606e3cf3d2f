// Crash tests. (1) A process adding records through the reference database
// is killed with SIGKILL at a random moment; the database is then refused at
// open, kard5rx repairs it, and every record whose add had returned is there.
// (2) kard5rx itself is killed at a random moment of its run; whatever state
// it left, running it again loses no record.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "recstore/checker.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "tests/refdb/support.h"

namespace {

using refdb::Field;
using refdb::Record;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WriteFile;

const std::string Program = KARD5RX_PATH;

Record Numbered(int i) {
  Record r{};
  char text[32];
  std::snprintf(text, sizeof text, "Author %07d", i);
  refdb::SetFieldText(r, Field::A1, text);
  refdb::SetFieldText(r, Field::T1, std::string("Title of ") + text);
  refdb::SetFieldText(r, Field::SU, i % 3 ? "History" : "Art");
  refdb::SetFieldText(r, Field::DE, "term" + std::to_string(i % 97) + " shared, w" + std::to_string(i));
  refdb::SetFieldText(r, Field::N1, std::string(60, static_cast<char>('a' + i % 26)));
  return r;
}

// The numbers of the live records in KARD5.DAT, read through the engine; -1
// entries for live records that are not numbered records (there are none).
std::multiset<int> RecordNumbersOnDisk() {
  std::multiset<int> out;
  recstore::FileBlock* fb = nullptr;
  recstore::FileBlockOpen(fb, "KARD5");
  if (!recstore::IsamSuccess) {
    ADD_FAILURE() << "open after repair failed: " << recstore::IsamError;
    return out;
  }
  for (std::int32_t r = 1; r < recstore::RecordSlots(fb); ++r) {
    Record rec{};
    recstore::RecordGet(fb, r, rec.data());
    if (!recstore::IsamSuccess || !refdb::RecordIsLive(rec)) continue;
    int i = -1;
    if (std::sscanf(refdb::FieldText(rec, Field::A1).c_str(), "Author %d", &i) != 1 ||
        rec != Numbered(i))
      i = -1;
    out.insert(i);
  }
  std::string problem;
  EXPECT_TRUE(recstore::CheckFileBlock(fb, problem)) << problem;
  recstore::FileBlockClose(fb);
  return out;
}

// The child: creates the database, says so, then adds records for ever and
// reports each add that returned.
[[noreturn]] void AddForever(int ackFd) {
  recstore::PageStackCreate(12);
  if (!refdb::CreateDatabase()) _exit(2);
  char ready = 'R';
  if (write(ackFd, &ready, 1) != 1) _exit(3);
  for (int i = 0;; ++i) {
    Record r = Numbered(i);
    std::int32_t n = 0;
    if (!refdb::AddRecord(r, n)) _exit(4);
    if (write(ackFd, &i, sizeof i) != sizeof i) _exit(5);
  }
}

TEST(CrashTest, KilledWhileAddingThenRepaired) {
  std::mt19937 rng(20260520);
  constexpr int Rounds = 12;
  long acknowledgedTotal = 0, recoveredTotal = 0, inFlight = 0;
  for (int round = 0; round < Rounds; ++round) {
    testsupport::TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      AddForever(fds[1]);
    }
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    // Read acknowledgements until the random moment, then kill.
    const int delayMs = std::uniform_int_distribution<int>(1, 150)(rng);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    std::string acks;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 1) > 0) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) acks.append(buf, static_cast<std::size_t>(n));
      }
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the adding process ended by itself";
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) acks.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    const int acknowledged = static_cast<int>(acks.size() / sizeof(int));

    ASSERT_GE(recstore::PageStackCreate(12), 6);
    EXPECT_FALSE(refdb::OpenDatabase()) << "round " << round;
    EXPECT_EQ(recstore::IsamError, 10010) << "round " << round;

    auto run = RunProgram(Program, "y");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output.find("Convert failed"), std::string::npos) << run.Output;
    std::multiset<int> onDisk = RecordNumbersOnDisk();
    for (int i = 0; i < acknowledged; ++i)
      EXPECT_EQ(onDisk.count(i), 1u) << "round " << round << ": acknowledged record " << i;
    // At most the add in flight at the kill is there without its acknowledgement.
    EXPECT_EQ(onDisk.count(-1), 0u);
    EXPECT_LE(onDisk.size(), static_cast<std::size_t>(acknowledged) + 1);
    EXPECT_NE(run.Output.find("Records added to new copy of database: " + std::to_string(onDisk.size()) + "\n"),
              std::string::npos);
    // The repaired database opens cleanly.
    EXPECT_TRUE(refdb::OpenDatabase());
    refdb::CloseDatabase();
    recstore::PageStackRelease();
    acknowledgedTotal += acknowledged;
    recoveredTotal += static_cast<long>(onDisk.size());
    inFlight += static_cast<long>(onDisk.size()) - acknowledged;
  }
  std::printf("crash test: %d kills, %ld adds acknowledged, %ld records recovered "
              "(%ld in flight at the kill)\n",
              Rounds, acknowledgedTotal, recoveredTotal, inFlight);
  RecordProperty("acknowledged", static_cast<int>(acknowledgedTotal));
  RecordProperty("recovered", static_cast<int>(recoveredTotal));
}

TEST(CrashTest, RepairKilledAtRandomMomentsLosesNothing) {
  testsupport::TempDir dir;
  constexpr int Count = 3000;
  ASSERT_GE(recstore::PageStackCreate(64), 6);
  ASSERT_TRUE(refdb::CreateDatabase());
  for (int i = 0; i < Count; ++i) {
    Record r = Numbered(i);
    std::int32_t n = 0;
    ASSERT_TRUE(refdb::AddRecord(r, n));
  }
  refdb::CloseDatabase();
  const std::string dat = ReadFile("KARD5.DAT"), ix = ReadFile("KARD5.IX");
  std::multiset<int> want;
  for (int i = 0; i < Count; ++i) want.insert(i);

  auto restore = [&] {
    std::filesystem::remove("KARD5.SAV");
    WriteFile("KARD5.DAT", dat);
    WriteFile("KARD5.IX", ix);
  };
  restore();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram(Program, "y").ExitCode, 0);
  const auto fullRun = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(RecordNumbersOnDisk(), want);

  std::mt19937 rng(7);
  constexpr int Rounds = 24;
  int stoppedWithSave = 0;
  for (int round = 0; round < Rounds; ++round) {
    restore();
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, fullRun.count())(rng));
    pid_t pid = testsupport::SpawnProgram(Program, "y");
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The old data is whole in one of the two files.
    if (Exists("KARD5.SAV")) {
      ++stoppedWithSave;
      EXPECT_EQ(ReadFile("KARD5.SAV"), dat) << "round " << round;
    } else {
      EXPECT_TRUE(Exists("KARD5.DAT")) << "round " << round;
    }
    auto run = RunProgram(Program, "y");
    EXPECT_EQ(run.Output.find("Convert failed"), std::string::npos) << run.Output;
    EXPECT_EQ(RecordNumbersOnDisk(), want) << "round " << round << " killed after " << delay.count() << " us";
    EXPECT_FALSE(Exists("KARD5.SAV"));
  }
  std::printf("repair kill test: %d kills over a %ld us run, %d left KARD5.SAV behind\n", Rounds,
              static_cast<long>(fullRun.count()), stoppedWithSave);
  recstore::PageStackRelease();
}

}  // namespace
