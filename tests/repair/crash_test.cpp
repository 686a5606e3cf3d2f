// Crash tests. (1) A process adding records through the reference database
// is killed with SIGKILL at a random moment; the database is then refused at
// open, kard5rx repairs it, and every record whose add had returned is there.
// (2) kard5rx itself is killed at random moments of its copy and of its index
// building, each hit a set number of times; whatever state it left, running it
// again loses no record.
#include <algorithm>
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
  // A repair renames KARD5.DAT to KARD5.SAV, copies the live records into a new KARD5.DAT,
  // erases KARD5.SAV and then builds the indexes with the data file marked unclean. A full run,
  // watched, gives the moments (from the rename on) at which each phase ends.
  using Clock = std::chrono::steady_clock;
  auto microsSince = [](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count();
  };
  // Waits until the repair has renamed the data file; false when the program ended first.
  auto waitForRename = [](pid_t pid, int& status) {
    while (!Exists("KARD5.SAV")) {
      if (waitpid(pid, &status, WNOHANG) == pid) return false;
    }
    return true;
  };
  restore();
  long copyEnds = 0, runEnds = 0;
  {
    int status = 0;
    pid_t pid = testsupport::SpawnProgram(Program, "y");
    ASSERT_TRUE(waitForRename(pid, status)) << "the repair was never seen to start";
    const auto renamed = Clock::now();
    bool ended = false;
    while (Exists("KARD5.SAV") && !ended) ended = waitpid(pid, &status, WNOHANG) == pid;
    copyEnds = microsSince(renamed);
    if (!ended) waitpid(pid, &status, 0);
    runEnds = microsSince(renamed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(RecordNumbersOnDisk(), want);

  // Kills aimed in turn at the copy and at the index building, until each phase was hit
  // often enough; a kill that missed (the program ended first) is checked all the same.
  // On a loaded machine a run may take much less or much more than the watched one, so a kill
  // aimed at the index building waits for the copy to end in that very run, and an aim that
  // misses its phase halves that phase's window.
  std::mt19937 rng(7);
  constexpr int PerPhase = 12;
  constexpr int MaxAttempts = 16 * PerPhase;
  long copyBound = copyEnds, indexBound = runEnds - copyEnds;
  int inCopy = 0, inIndexing = 0, attempts = 0;
  for (; attempts < MaxAttempts && (inCopy < PerPhase || inIndexing < PerPhase); ++attempts) {
    restore();
    const bool aimAtCopy = inIndexing >= PerPhase || (inCopy < PerPhase && attempts % 2 == 0);
    const long delay = std::uniform_int_distribution<long>(0, aimAtCopy ? copyBound : indexBound)(rng);
    int status = 0;
    pid_t pid = testsupport::SpawnProgram(Program, "y");
    if (waitForRename(pid, status)) {
      bool ended = false;
      while (!aimAtCopy && Exists("KARD5.SAV") && !ended) ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
    }
    const bool killed = WIFSIGNALED(status);
    bool stoppedCopy = false, stoppedIndexing = false;
    // The old data is whole in one of the two files.
    if (Exists("KARD5.SAV")) {
      stoppedCopy = killed;
      EXPECT_EQ(ReadFile("KARD5.SAV"), dat) << "attempt " << attempts;
    } else {
      ASSERT_TRUE(Exists("KARD5.DAT")) << "attempt " << attempts;
      stoppedIndexing = killed && ReadFile("KARD5.DAT")[20] != 0;
    }
    inCopy += stoppedCopy;
    inIndexing += stoppedIndexing;
    if (aimAtCopy && !stoppedCopy) copyBound = std::max(1L, copyBound / 2);
    if (!aimAtCopy && !stoppedIndexing) indexBound = std::max(1L, indexBound / 2);
    auto run = RunProgram(Program, "y");
    EXPECT_EQ(run.Output.find("Convert failed"), std::string::npos) << run.Output;
    EXPECT_EQ(RecordNumbersOnDisk(), want)
        << "attempt " << attempts << " killed " << delay << " us after the rename";
    EXPECT_FALSE(Exists("KARD5.SAV"));
  }
  std::printf("repair kill test: %d kills over a %ld us repair (copy %ld us): %d during the copy, "
              "%d during the index building\n",
              attempts, runEnds, copyEnds, inCopy, inIndexing);
  EXPECT_GE(inCopy, PerPhase) << "kills that stopped the copy, in " << attempts << " attempts";
  EXPECT_GE(inIndexing, PerPhase) << "kills that stopped the index building, in " << attempts
                                  << " attempts";
  recstore::PageStackRelease();
}

}  // namespace
