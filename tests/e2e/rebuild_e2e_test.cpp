// The index rebuild of the real kard5 in a real terminal, ended from outside while it runs: a
// termination signal waits for the rebuild to complete, and after a kill the next start offers
// to finish it. Afterwards every record has its key.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/record.h"
#include "tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int Records = 20000;

class RebuildEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/kard5-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    recstore::PageStackCreate(recstore::DefaultPageBuffers);
    ASSERT_TRUE(refdb::CreateDatabase());
    for (int i = 0; i < Records; ++i) {
      refdb::Record record{};
      refdb::SetFieldText(record, refdb::Field::A1, "Author " + std::to_string(i));
      refdb::SetFieldText(record, refdb::Field::T1, "Title " + std::to_string(i));
      refdb::SetFieldText(record, refdb::Field::DE, "term" + std::to_string(i % 50));
      std::int32_t n = 0;
      ASSERT_TRUE(refdb::AddRecord(record, n));
    }
    ASSERT_TRUE(refdb::CloseDatabase());
    recstore::PageStackRelease();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // Starts kard5 as the pane's own process, begins MAINTENANCE, REBUILD and sends `signal` while
  // the rebuild runs; returns kard5's pid, or 0. The rebuild of these records can be over before
  // the pane is polled again, so a thread watches the data file's marker from before the Y is
  // typed and sends the signal the moment the file is marked as under a rebuild.
  int SignalDuringRebuild(TmuxSession& tmux, int signal) {
    if (!tmux.Start("exec " + Quote(KARD5_BINARY))) return 0;
    if (!tmux.WaitFor("Main Menu")) return 0;
    const int pid = tmux.PanePid();
    tmux.Type("m");
    if (!tmux.WaitFor("REBUILD Indexes")) return 0;
    tmux.Type("r");
    if (!tmux.WaitFor("Do you wish to continue (y/n)?")) return 0;
    bool sent = false;
    std::thread watcher([&] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!recstore::IndexRebuildInterrupted(refdb::BaseName)) {
        if (std::chrono::steady_clock::now() > end) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      sent = kill(pid, signal) == 0;
    });
    tmux.Type("y");
    watcher.join();
    return sent ? pid : 0;
  }

  // Opens the database as the next start would: whether it opened, and the entries of key 1.
  static std::pair<bool, std::size_t> AuthorEntries() {
    recstore::PageStackCreate(recstore::DefaultPageBuffers);
    std::pair<bool, std::size_t> out{refdb::OpenDatabase(), 0};
    if (out.first) {
      recstore::KeyRewind(refdb::Database, refdb::AuthorKeyNumber);
      for (;;) {
        std::int32_t r = 0;
        std::string text;
        recstore::KeyNext(refdb::Database, refdb::AuthorKeyNumber, r, text);
        if (!recstore::IsamSuccess) break;
        ++out.second;
      }
      refdb::CloseDatabase();
    }
    recstore::PageStackRelease();
    return out;
  }

  std::string dir_;
  fs::path previous_;
};

TEST_F(RebuildEndToEnd, ATerminationSignalWaitsForTheRebuildToComplete) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    TmuxSession tmux(dir_);
    const int pid = SignalDuringRebuild(tmux, signal);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForProcessEnd(pid, 60000)) << "kard5 did not end";
    tmux.KillServer();
    const auto [opened, entries] = AuthorEntries();
    EXPECT_TRUE(opened) << recstore::IsamError;
    EXPECT_EQ(entries, static_cast<std::size_t>(Records));
  }
}

TEST_F(RebuildEndToEnd, AfterAKillTheNextStartFinishesTheRebuild) {
  {
    TmuxSession tmux(dir_);
    const int pid = SignalDuringRebuild(tmux, SIGKILL);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForProcessEnd(pid));
  }
  // Never a clean database with keys missing: refused, and known as an interrupted rebuild.
  EXPECT_FALSE(AuthorEntries().first);
  EXPECT_TRUE(recstore::IndexRebuildInterrupted(refdb::BaseName));

  // Answering N changes nothing and says what to do.
  {
    TmuxSession tmux(dir_);
    ASSERT_TRUE(tmux.Start(Quote(KARD5_BINARY) + "; echo \"[kard5 exit $?]\"; sleep 600"));
    ASSERT_TRUE(tmux.WaitFor("Finish the rebuild now (y/n)?"));
    tmux.Type("n");
    ASSERT_TRUE(tmux.WaitFor("Start KARD5 again and answer Y to finish it"));
    ASSERT_TRUE(tmux.WaitFor("[kard5 exit 1]"));
  }
  EXPECT_TRUE(recstore::IndexRebuildInterrupted(refdb::BaseName));

  {
    TmuxSession tmux(dir_);
    ASSERT_TRUE(tmux.Start(Quote(KARD5_BINARY) + "; echo \"[kard5 exit $?]\"; sleep 600"));
    ASSERT_TRUE(tmux.WaitFor("Finish the rebuild now (y/n)?"));
    tmux.Type("y");
    ASSERT_TRUE(tmux.WaitFor("Done. Press any key to continue...", 60000));
    tmux.Type(" ");
    ASSERT_TRUE(tmux.WaitFor("Records: " + std::to_string(Records)));
    tmux.Type("q");
    ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
  }
  const auto [opened, entries] = AuthorEntries();
  EXPECT_TRUE(opened) << recstore::IsamError;
  EXPECT_EQ(entries, static_cast<std::size_t>(Records));
}

}  // namespace
}  // namespace e2e
