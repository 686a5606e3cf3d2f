// kard5rx and k5up in a real terminal (tmux): the key is read without echo
// and without Enter, and the terminal mode is the same afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "recstore/isam.h"
#include "refdb/database.h"
#include "tests/refdb/support.h"

namespace {

using testsupport::Exists;
using testsupport::ReadFile;

// Collects the command's standard output until end of file. A pipe that can't be opened gives an
// empty string, and the command's exit status is dropped, so callers judge only by the text.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// One private tmux server for the test, killed at the end.
class Tmux {
 public:
  // The process id in the socket name keeps this server apart from the user's own and from
  // parallel test processes.
  Tmux() : socket_("kard5-test-" + std::to_string(getpid())) {}
  ~Tmux() { Run(Tmux_() + " kill-server 2>/dev/null"); }
  static bool Available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }
  void Start(const std::string& dir, const std::string& program) {
    // after.txt is written last, so once it has content the program has ended and the other files
    // are complete. The sleep keeps the session alive, because its screen could not be captured
    // after the shell exits.
    const std::string script = "cd '" + dir + "' && stty -g > before.txt; '" + program +
                               "'; echo $? > exit.txt; stty -g > after.txt; sleep 60";
    Run(Tmux_() + " new-session -d -x 100 -y 40 \"" + script + "\"");
  }
  std::string Screen() { return Run(Tmux_() + " capture-pane -p"); }
  void Keys(const std::string& keys) { Run(Tmux_() + " send-keys " + keys); }
  // Polls up to 200 times, 50 ms apart, so it gives up after about 10 seconds plus the time spent
  // in the condition itself.
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string Tmux_() const { return "tmux -L " + socket_; }
  std::string socket_;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_GE(recstore::PageStackCreate(12), 6);
  }
  void TearDown() override { recstore::PageStackRelease(); }
  testsupport::TempDir dir_;
};

TEST_F(TerminalTest, Kard5rxReadsOneKeyWithoutEcho) {
  ASSERT_TRUE(refdb::CreateDatabase());
  refdb::Record r{};
  refdb::SetFieldText(r, refdb::Field::A1, "Smith");
  std::int32_t n = 0;
  ASSERT_TRUE(refdb::AddRecord(r, n));
  // Closed here because the program started below opens the same files from its own process.
  refdb::CloseDatabase();

  Tmux tmux;
  tmux.Start(dir_.Path().string(), KARD5RX_PATH);
  // The key is sent only once the prompt shows; sent earlier, it could reach the terminal while
  // echo is still on.
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.Screen().find("(y/n)?") != std::string::npos; }))
      << tmux.Screen();
  tmux.Keys("y");  // no Enter
  // The shell creates after.txt before stty writes to it, so existence alone would be too early.
  ASSERT_TRUE(tmux.WaitFor([&] { return Exists("after.txt") && !ReadFile("after.txt").empty(); })) << tmux.Screen();
  const std::string screen = tmux.Screen();
  std::string rule;
  for (int i = 0; i < 73; ++i) rule += "\u2500";
  EXPECT_NE(screen.find(rule + "\n"), std::string::npos) << screen;
  // The line break right after the question mark proves that the y was not echoed.
  EXPECT_NE(screen.find("Do you want to continue (y/n)?\nWorking...\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Records added to new copy of database: 1\n"), std::string::npos) << screen;
  EXPECT_EQ(ReadFile("exit.txt"), "0\n");
  EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
}

TEST_F(TerminalTest, K5upArrowKeyEndsAndRestoresTheTerminal) {
  testsupport::WriteFile("KARD.DAT", std::string(847, '\0'));
  Tmux tmux;
  tmux.Start(dir_.Path().string(), K5UP_PATH);
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.Screen().find("(y/n)?") != std::string::npos; }))
      << tmux.Screen();
  tmux.Keys("Up");
  ASSERT_TRUE(tmux.WaitFor([&] { return Exists("after.txt") && !ReadFile("after.txt").empty(); })) << tmux.Screen();
  EXPECT_EQ(ReadFile("exit.txt"), "0\n");
  EXPECT_EQ(ReadFile("after.txt"), ReadFile("before.txt"));
  // An arrow key does not count as a yes, so no new database may appear.
  EXPECT_FALSE(Exists("KARD5.DAT"));
  const std::string screen = tmux.Screen();
  EXPECT_EQ(screen.find("[A"), std::string::npos) << screen;  // the arrow's bytes were not echoed
}

}  // namespace
