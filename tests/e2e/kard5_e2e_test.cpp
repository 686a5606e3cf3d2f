// The real kard5 in a real terminal: a user's session typed into tmux, and a terminal that goes
// away in the middle of one. Afterwards the files are checked through the record store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/record.h"
#include "tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

class Kard5EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/kard5-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // kard5 in the test directory; the pane shows its exit code when it ends.
  std::string Program() const {
    return Quote(KARD5_BINARY) + "; echo \"[kard5 exit $?]\"; sleep 600";
  }

  // Adds one record through the ADD screen, which is open with its empty form; `another`
  // answers "Add another to the database (y/n)?".
  static void AddByTyping(TmuxSession& tmux, const std::string& author, const std::string& title,
                          const std::string& descriptors, bool another) {
    ASSERT_TRUE(tmux.WaitFor("Enter data in fields above."));
    tmux.Type(author);
    tmux.Keys("Enter Enter");  // A1, then A2 stays empty
    tmux.Type(title);
    for (int i = 0; i < 6; ++i) tmux.Keys("Down");  // T2, T3, PB, CL, SU to DE
    tmux.Type(descriptors);
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("File this Record?"));
    tmux.Type("y");
    ASSERT_TRUE(tmux.WaitFor("Record Filed.  Add another to the database (y/n)?"));
    tmux.Type(another ? "y" : "n");
  }

  // The database in the test directory as the next start finds it.
  struct Files {
    bool opened = false;
    int error = 0;
    std::int32_t inUse = 0;
    std::int32_t slots = 0;
    std::vector<refdb::Record> records;  // slots 1 .. slots-1
    std::vector<std::string> authorKeys;  // key 1 in order
  };
  Files ReadFiles() {
    Files files;
    fs::path previous = fs::current_path();
    fs::current_path(dir_);
    recstore::PageStackCreate(64);
    files.opened = refdb::OpenDatabase();
    files.error = recstore::IsamError;
    if (files.opened) {
      files.inUse = recstore::RecordsInUse(refdb::Database);
      files.slots = recstore::RecordSlots(refdb::Database);
      for (std::int32_t r = 1; r < files.slots; ++r) {
        refdb::Record record{};
        recstore::RecordGet(refdb::Database, r, record.data());
        files.records.push_back(record);
      }
      recstore::KeyRewind(refdb::Database, refdb::AuthorKeyNumber);
      for (;;) {
        std::int32_t r = 0;
        std::string text;
        recstore::KeyNext(refdb::Database, refdb::AuthorKeyNumber, r, text);
        if (!recstore::IsamSuccess) break;
        files.authorKeys.push_back(text);
      }
      refdb::CloseDatabase();
    }
    recstore::PageStackRelease();
    fs::current_path(previous);
    return files;
  }

  std::string dir_;
};

TEST_F(Kard5EndToEnd, AddQuitRestartBrowseEditDelete) {
  {
    TmuxSession tmux(dir_);
    ASSERT_TRUE(tmux.Start(Program()));
    ASSERT_TRUE(tmux.WaitFor("Main Menu"));
    ASSERT_TRUE(tmux.WaitFor("Records: 0"));
    tmux.Type("a");
    ASSERT_TRUE(tmux.WaitFor("add a record"));
    AddByTyping(tmux, "Author One", "Title One", "birds, ducks", true);
    AddByTyping(tmux, "Author Two", "Title Two", "trees", true);
    AddByTyping(tmux, "Author Three", "Title Three", "rivers;lakes", false);
    ASSERT_TRUE(tmux.WaitFor("Records: 3"));
    tmux.Type("q");
    ASSERT_TRUE(tmux.WaitFor("Compile date: May 16, 1991"));
    ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
  }
  {
    // The second start opens the database as it was left, without a repair.
    TmuxSession tmux(dir_);
    ASSERT_TRUE(tmux.Start(Program()));
    ASSERT_TRUE(tmux.WaitFor("Records: 3"));
    tmux.Type("l");
    ASSERT_TRUE(tmux.WaitFor("Rec: 3 of 3"));
    ASSERT_TRUE(tmux.WaitFor("Last Record"));
    ASSERT_TRUE(tmux.WaitFor("Author Three"));
    tmux.Type("b");
    ASSERT_TRUE(tmux.WaitFor("Rec: 2 of 3"));
    ASSERT_TRUE(tmux.WaitFor("Author Two"));

    // Edit: the author gets a suffix.
    tmux.Type("e");
    ASSERT_TRUE(tmux.WaitFor("Use \u2193\u2191 to move between fields."));
    tmux.Keys("End");
    tmux.Type(" Jr.");
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("OK to file (y/n)?"));
    tmux.Type("y");
    ASSERT_TRUE(tmux.WaitFor("Author Two Jr."));
    ASSERT_TRUE(tmux.WaitFor("[F] Forward"));

    // Delete the first record.
    tmux.Type("bb");
    ASSERT_TRUE(tmux.WaitFor("First Record"));
    ASSERT_TRUE(tmux.WaitFor("Author One"));
    tmux.Type("d");
    ASSERT_TRUE(tmux.WaitFor("Are you sure you want to delete this record (y/n)?"));
    tmux.Type("y");
    ASSERT_TRUE(tmux.WaitFor("Empty record."));
    tmux.Type("q");
    ASSERT_TRUE(tmux.WaitFor("Records: 2"));
    tmux.Type("q");
    ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
  }

  Files files = ReadFiles();
  ASSERT_TRUE(files.opened) << "refused with " << files.error;
  EXPECT_EQ(files.inUse, 2);
  ASSERT_EQ(files.slots, 4);
  EXPECT_FALSE(refdb::RecordIsLive(files.records[0]));
  EXPECT_TRUE(refdb::RecordIsLive(files.records[1]));
  EXPECT_EQ(refdb::FieldText(files.records[1], refdb::Field::A1), "Author Two Jr.");
  EXPECT_EQ(refdb::FieldText(files.records[1], refdb::Field::T1), "Title Two");
  EXPECT_EQ(refdb::FieldText(files.records[2], refdb::Field::A1), "Author Three");
  EXPECT_EQ(refdb::FieldText(files.records[2], refdb::Field::DE), "rivers;lakes");
  EXPECT_EQ(files.authorKeys, (std::vector<std::string>{"AUTHOR THREE", "AUTHOR TWO JR."}));
}

// The terminal goes away (its pane or the whole tmux server is killed) or Ctrl-C is typed while
// a new record is still only in the page stack; the next start opens the database without a
// repair and finds the record.
TEST_F(Kard5EndToEnd, TerminalClosedInTheMiddleThenStartedAgain) {
  for (const std::string way : {"kill-pane", "kill-server", "ctrl-c"}) {
    SCOPED_TRACE(way);
    std::error_code ignored;
    fs::remove(fs::path(dir_) / "KARD5.DAT", ignored);
    fs::remove(fs::path(dir_) / "KARD5.IX", ignored);
    int records = 0;
    {
      TmuxSession tmux(dir_);
      // Closing the terminal: kard5 is the pane's own process, so its end can be watched.
      // Ctrl-C: the pane stays and shows how kard5 ended.
      bool closing = way != "ctrl-c";
      ASSERT_TRUE(tmux.Start(closing ? "exec " + Quote(KARD5_BINARY) : Program()));
      ASSERT_TRUE(tmux.WaitFor("Main Menu"));
      int pid = closing ? tmux.PanePid() : 0;
      tmux.Type("a");
      AddByTyping(tmux, "Closed Terminal", "Still Filed", "safe", true);
      // Now in the next, empty form; the record is not flushed yet.
      ASSERT_TRUE(tmux.WaitFor("Enter data in fields above."));
      records = 1;
      if (way == "kill-pane") tmux.KillPane();
      if (way == "kill-server") tmux.KillServer();
      if (closing) {
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForProcessEnd(pid)) << "kard5 (pid " << pid << ") did not end";
      } else {
        tmux.Keys("C-c");
        ASSERT_TRUE(tmux.WaitFor("KARD5 interrupted (Ctrl-C). The database has been closed."));
        ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
      }
    }
    {
      TmuxSession tmux(dir_);
      ASSERT_TRUE(tmux.Start(Program()));
      ASSERT_TRUE(tmux.WaitFor("Records: " + std::to_string(records)));
      tmux.Type("q");
      ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
    }
    Files files = ReadFiles();
    ASSERT_TRUE(files.opened) << "refused with " << files.error;
    EXPECT_EQ(files.inUse, records);
    EXPECT_EQ(files.authorKeys, (std::vector<std::string>{"CLOSED TERMINAL"}));
  }
}

TEST_F(Kard5EndToEnd, AnAddPastTheFileSizeLimitEndsWithItsMessageInSightAndAFailingStatus) {
  // 12 KiB hold the header slot and eleven records of 1000 bytes; the twelfth passes the limit.
  TmuxSession tmux(dir_);
  ASSERT_TRUE(tmux.Start("ulimit -f 12; " + Program()));
  ASSERT_TRUE(tmux.WaitFor("Main Menu"));
  tmux.Type("a");
  int filed = 0;
  bool failed = false;
  for (int i = 1; i <= 20 && !failed; ++i) {
    ASSERT_TRUE(tmux.WaitFor("Enter data in fields above."));
    tmux.Type("Author " + std::to_string(i));
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("File this Record?"));
    tmux.Type("y");
    for (int polls = 0; polls < 500; ++polls) {
      const std::string screen = tmux.Capture();
      if (screen.find("[kard5 exit") != std::string::npos) {
        failed = true;
        break;
      }
      if (screen.find("Record Filed.") != std::string::npos) {
        ++filed;
        tmux.Type("y");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ASSERT_TRUE(failed) << "every add was filed";
  ASSERT_TRUE(tmux.WaitFor("[kard5 exit 1]"));
  // The message stands on the restored terminal just above the exit status.
  const std::string screen = tmux.Capture();
  EXPECT_NE(screen.find("Fatal Error: File write error\n[kard5 exit 1]"), std::string::npos)
      << screen;
  tmux.KillServer();

  const Files files = ReadFiles();
  ASSERT_TRUE(files.opened) << files.error;
  EXPECT_EQ(files.inUse, filed);
  EXPECT_EQ(fs::file_size(fs::path(dir_) / "KARD5.DAT"), 1000u * static_cast<unsigned>(filed + 1));
}

}  // namespace
}  // namespace e2e
