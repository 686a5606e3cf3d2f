// The real kard5 in a real terminal: a user's session typed into tmux, and a terminal that goes
// away in the middle of one. Afterwards the files are checked through the record store.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The "Sorting..." box of an export is on the terminal while the sort runs, on a database large
// enough for the sort to take a visible time; afterwards the list is written and the export
// menu is back.
TEST_F(Kard5EndToEnd, TheSortingBoxIsOnTheTerminalWhileTheSortRuns) {
  constexpr int kRecords = 60000;
  {
    fs::path previous = fs::current_path();
    fs::current_path(dir_);
    recstore::PageStackCreate(1024);
    ASSERT_TRUE(refdb::CreateDatabase());
    refdb::Record record{};
    for (int i = 0; i < kRecords; ++i) {
      refdb::ClearRecord(record);
      // Authors and titles in no order, so that the sort has work to do.
      const int k = (i * 7919) % kRecords;
      refdb::SetFieldText(record, refdb::Field::A1, "Author " + std::to_string(k));
      refdb::SetFieldText(record, refdb::Field::T1, "Title " + std::to_string(i));
      std::int32_t r = 0;
      ASSERT_TRUE(refdb::AddRecord(record, r));
    }
    ASSERT_TRUE(refdb::CloseDatabase());
    recstore::PageStackRelease();
    fs::current_path(previous);
  }
  TmuxSession tmux(dir_);
  ASSERT_TRUE(tmux.Start(Program()));
  ASSERT_TRUE(tmux.WaitFor("Records: " + std::to_string(kRecords)));
  tmux.Type("e");
  ASSERT_TRUE(tmux.WaitFor("ASCII Export/View Options"));
  tmux.Type("k");  // the author/title/call number list ATCLIST.TXT, sorted first
  EXPECT_TRUE(tmux.WaitFor("Sorting..."));
  // Back at the main menu once the list is written, and the boxes are gone.
  ASSERT_TRUE(tmux.WaitFor("Sequential view of database"));
  const std::string screen = tmux.Capture();
  EXPECT_EQ(screen.find("Sorting..."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Writing"), std::string::npos) << screen;
  EXPECT_TRUE(fs::exists(fs::path(dir_) / "ATCLIST.TXT"));
  tmux.Type("q");
  ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
}

// Ins in a form switches the cursor to a block and back, and the terminal is told at once,
// while kard5 runs (the cursor's shape is not in the pane's text: the bytes are looked at).
TEST_F(Kard5EndToEnd, InsertModeChangesTheCursorShapeOnTheTerminal) {
  const std::string output = (fs::path(dir_) / "terminal-output.bin").string();
  auto written = [&] {
    std::ifstream in(output, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The terminal's cursor style request (xterm's DECSCUSR): 2 a steady block, 4 an underline.
  auto waitForBytes = [&](const std::string& bytes, std::size_t from) {
    for (int i = 0; i < 200; ++i) {
      if (written().find(bytes, from) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  };
  const std::string block = "\x1b[2 q";
  const std::string underline = "\x1b[4 q";
  TmuxSession tmux(dir_);
  ASSERT_TRUE(tmux.Start(Program()));
  ASSERT_TRUE(tmux.WaitFor("Main Menu"));
  tmux.CopyOutputTo(output);
  tmux.Type("a");
  ASSERT_TRUE(tmux.WaitFor("Enter data in fields above."));
  ASSERT_TRUE(waitForBytes(underline, 0)) << "the form's cursor never reached the terminal";
  EXPECT_EQ(written().find(block), std::string::npos);
  tmux.Keys("IC");  // Ins: insert mode on
  ASSERT_TRUE(waitForBytes(block, 0)) << "Ins did not reach the terminal";
  const std::size_t on = written().find(block);
  tmux.Keys("IC");  // and off again
  EXPECT_TRUE(waitForBytes(underline, on)) << "the second Ins did not reach the terminal";
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("O.K to abandon this one (y/n)?"));
  tmux.Type("y");
  ASSERT_TRUE(tmux.WaitFor("Do you want to try adding a record again (y/n)?"));
  tmux.Type("n");
  ASSERT_TRUE(tmux.WaitFor("Sequential view of database"));
  tmux.Type("q");
  ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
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

// The pane's rows, each split into its characters (a box-drawing character is one cell).
std::vector<std::vector<std::string>> PaneCells(const std::string& screen) {
  std::vector<std::vector<std::string>> rows(1);
  for (std::size_t i = 0; i < screen.size();) {
    if (screen[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    std::size_t length = 1;
    auto lead = static_cast<unsigned char>(screen[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    rows.back().push_back(screen.substr(i, length));
    i += length;
  }
  return rows;
}

std::string Join(const std::vector<std::string>& cells, std::size_t from, std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < from + count && i < cells.size(); ++i) text += cells[i];
  return text;
}

// At 80 x 24 (most terminal emulators' default) the row of background under the screen's top
// is left out and everything else is there: a whole session of adding, browsing, searching and
// quitting.
TEST_F(Kard5EndToEnd, At80x24AWholeSessionAddBrowseSearchQuit) {
  {
    TmuxSession tmux(dir_);
    ASSERT_TRUE(tmux.Start(Program(), 80, 24));
    ASSERT_TRUE(tmux.WaitFor("Records: 0"));
    auto rows = PaneCells(tmux.Capture());
    ASSERT_GE(rows.size(), 24u);
    EXPECT_EQ(Join(rows[0], 0, 3), "▒▒┌") << "the first row shown is the logo window's top";
    EXPECT_EQ(Join(rows[23], 0, 41), " KARD5 5.0 - Literature Reference Manager");
    tmux.Type("a");
    AddByTyping(tmux, "Author One", "Title One", "birds", true);
    AddByTyping(tmux, "Author Two", "Title Two", "trees", false);
    ASSERT_TRUE(tmux.WaitFor("Records: 2"));
    tmux.Type("l");
    ASSERT_TRUE(tmux.WaitFor("Rec: 2 of 2"));
    ASSERT_TRUE(tmux.WaitFor("Author Two"));
    ASSERT_TRUE(tmux.WaitFor("[F] Forward"));  // the key bar on the last row
    tmux.Type("b");
    ASSERT_TRUE(tmux.WaitFor("Rec: 1 of 2"));
    tmux.Type("q");
    ASSERT_TRUE(tmux.WaitFor("Main Menu"));
    tmux.Type("s");
    ASSERT_TRUE(tmux.WaitFor("Select Search Type"));
    tmux.Type("a");
    ASSERT_TRUE(tmux.WaitFor("Enter query >>"));
    tmux.Type("author o");
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Query: AUTHOR O"));
    ASSERT_TRUE(tmux.WaitFor("Author One"));
    ASSERT_TRUE(tmux.WaitFor("[F]orward  [B]ackward"));
    tmux.Type("q");
    ASSERT_TRUE(tmux.WaitFor("Select Search Type"));
    tmux.Type("q");
    ASSERT_TRUE(tmux.WaitFor("Main Menu"));
    tmux.Type("q");
    ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
  }
  Files files = ReadFiles();
  ASSERT_TRUE(files.opened) << files.error;
  EXPECT_EQ(files.authorKeys, (std::vector<std::string>{"AUTHOR ONE", "AUTHOR TWO"}));
}

// A large terminal shows the screen centred, the margin carrying on the background; one too
// small says so and waits, and Q still quits.
TEST_F(Kard5EndToEnd, At200x60TheScreenIsCentredAndASmallTerminalWaits) {
  TmuxSession tmux(dir_);
  ASSERT_TRUE(tmux.Start(Program(), 200, 60));
  ASSERT_TRUE(tmux.WaitFor("Main Menu"));
  ASSERT_TRUE(tmux.WaitFor("Records: 0"));
  auto rows = PaneCells(tmux.Capture());
  ASSERT_GE(rows.size(), 60u);
  const std::size_t top = (60 - 25) / 2, left = (200 - 80) / 2;
  std::string shade;
  for (int i = 0; i < 200; ++i) shade += "▒";
  EXPECT_EQ(Join(rows[0], 0, 200), shade);
  EXPECT_EQ(Join(rows[top + 1], 0, left + 3), shade.substr(0, 3 * left) + "▒▒┌");
  EXPECT_EQ(Join(rows[top + 24], left, 41), " KARD5 5.0 - Literature Reference Manager");
  EXPECT_EQ(Join(rows[top + 24], 0, left), shade.substr(0, 3 * left));
  EXPECT_EQ(Join(rows[top + 25], 0, 200), shade);

  tmux.Resize(70, 20);
  ASSERT_TRUE(tmux.WaitFor("This program needs a terminal of at least 80 x 24."));
  ASSERT_TRUE(tmux.WaitFor("Now 70 x 20"));
  tmux.Type("l");  // nothing can be seen, so nothing but Q happens
  tmux.Resize(80, 24);
  ASSERT_TRUE(tmux.WaitFor("Main Menu"));
  EXPECT_EQ(tmux.Capture().find("Rec:"), std::string::npos) << "the l was not taken";
  tmux.Resize(60, 10);
  ASSERT_TRUE(tmux.WaitFor("please enlarge the window (Q quits)"));
  tmux.Type("q");
  ASSERT_TRUE(tmux.WaitFor("The database has been closed."));
  ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
  tmux.KillServer();
  Files files = ReadFiles();
  EXPECT_TRUE(files.opened) << "closed cleanly: " << files.error;
}

// Typed characters that code page 437 lacks are stored transliterated and the status line says
// so; a typed glyph of a control byte (the left arrow is the PC's Esc) is text that is refused,
// so the form goes on.
TEST_F(Kard5EndToEnd, TypedLAndDashAreStoredTransliteratedAndAnArrowIsNoEsc) {
  {
    TmuxSession tmux(dir_);
    ASSERT_TRUE(tmux.Start(Program()));
    ASSERT_TRUE(tmux.WaitFor("Main Menu"));
    tmux.Type("a");
    ASSERT_TRUE(tmux.WaitFor("Enter data in fields above."));
    tmux.Type("Łukasz – Test");
    ASSERT_TRUE(tmux.WaitFor("Not in code page 437: 2 typed characters transliterated"));
    ASSERT_TRUE(tmux.WaitFor("Lukasz - Test"));
    tmux.Keys("Enter Enter");
    tmux.Type("Go ←all the way");
    ASSERT_TRUE(tmux.WaitFor("Not in code page 437: 1 typed character dropped"));
    ASSERT_TRUE(tmux.WaitFor("Go all the way"));
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("File this Record?"));
    tmux.Type("y");
    ASSERT_TRUE(tmux.WaitFor("Add another to the database (y/n)?"));
    tmux.Type("n");
    ASSERT_TRUE(tmux.WaitFor("Records: 1"));
    tmux.Type("q");
    ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
  }
  Files files = ReadFiles();
  ASSERT_TRUE(files.opened) << files.error;
  ASSERT_EQ(files.records.size(), 1u);
  EXPECT_EQ(refdb::FieldText(files.records[0], refdb::Field::A1), "Lukasz - Test");
  EXPECT_EQ(refdb::FieldText(files.records[0], refdb::Field::T1), "Go all the way");
}

// --help, -h and --version of every program print and end, in a real terminal, creating
// nothing; an unknown -- option is refused with exit status 2.
TEST_F(Kard5EndToEnd, HelpOfEveryProgramCreatesNothing) {
  struct Case {
    const char* binary;
    const char* name;
  } programs[] = {{KARD5_BINARY, "kard5"}, {KARD5RX_BINARY, "kard5rx"}, {K5UP_BINARY, "k5up"}};
  for (const Case& p : programs) {
    SCOPED_TRACE(p.name);
    TmuxSession tmux(dir_);
    const std::string run = Quote(p.binary);
    ASSERT_TRUE(tmux.Start(run + " --help; echo \"[help $?]\"; " + run + " -h >/dev/null; echo \"[h $?]\"; " +
                           run + " --version; echo \"[version $?]\"; " + run +
                           " --bogus 2>/dev/null; echo \"[bogus $?]\"; sleep 600",
                           80, 60));
    ASSERT_TRUE(tmux.WaitFor(std::string("Usage: ") + p.name + " [--dir DIR]"));
    ASSERT_TRUE(tmux.WaitFor("[help 0]"));
    ASSERT_TRUE(tmux.WaitFor("[h 0]"));
    ASSERT_TRUE(tmux.WaitFor(std::string(p.name) + " 5.0\n[version 0]"));
    ASSERT_TRUE(tmux.WaitFor("[bogus 2]"));
    tmux.KillServer();
    EXPECT_TRUE(fs::is_empty(dir_)) << "a file appeared in the directory";
  }
}

// VIEW of a file a Linux tool wrote in UTF-8 shows its characters, transliterated where code
// page 437 lacks them.
TEST_F(Kard5EndToEnd, ViewShowsAUtf8File) {
  {
    std::FILE* f = std::fopen((fs::path(dir_) / "NOTES.TXT").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("Müller and “Łódź” – 5 €\n", f);
    for (int i = 2; i <= 30; ++i) std::fprintf(f, "filler %d\n", i);
    std::fputs("√ the last line\n", f);
    std::fclose(f);
  }
  TmuxSession tmux(dir_);
  ASSERT_TRUE(tmux.Start(Program()));
  ASSERT_TRUE(tmux.WaitFor("Main Menu"));
  tmux.Type("v");
  ASSERT_TRUE(tmux.WaitFor("Extension to view"));
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("NOTES.TXT"));
  tmux.Keys("Down Enter");  // past the parent directory's entry
  ASSERT_TRUE(tmux.WaitFor("Müller and \"Lódz\" - 5 EUR"));
  EXPECT_EQ(tmux.Capture().find("the last line"), std::string::npos);
  tmux.Type("/");
  tmux.Type("LAST");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("√ the last line"));
  ASSERT_TRUE(tmux.WaitFor(" 13/31 "));
  tmux.Type("q");
  ASSERT_TRUE(tmux.WaitFor("Main Menu"));
  tmux.Type("q");
  ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
}

TEST_F(Kard5EndToEnd, APrintCommandThatNeverEndsLeavesEscWorkingAndASignalEndsBoth) {
  const fs::path printer = fs::path(dir_) / "printer.sh";
  {
    std::ofstream script(printer);
    script << "#!/bin/sh\necho $$ >> printer.pids\nexec sleep 60\n";
  }
  fs::permissions(printer, fs::perms::owner_all);
  // Each printer pid once it has been noted, in order.
  auto printerPid = [&](std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(fs::path(dir_) / "printer.pids");
      std::vector<int> pids;
      for (int pid; in >> pid;) pids.push_back(pid);
      if (pids.size() >= n) return pids[n - 1];
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  };
  TmuxSession tmux(dir_);
  ASSERT_TRUE(tmux.Start("KARD5_PRINTER=" + Quote(printer.string()) + " sh -c " +
                         Quote("echo $$ > kard5.pid; exec " + Quote(KARD5_BINARY)) +
                         "; echo \"[kard5 exit $?]\"; sleep 600"));
  ASSERT_TRUE(tmux.WaitFor("Main Menu"));
  tmux.Type("a");
  AddByTyping(tmux, "Printed Author", "Printed Title", "paper", false);
  ASSERT_TRUE(tmux.WaitFor("Records: 1"));
  tmux.Type("s");
  ASSERT_TRUE(tmux.WaitFor("AUTHOR"));
  tmux.Type("a");
  tmux.Type("printed");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("[P]rint"));

  tmux.Type("p");
  const int first = printerPid(1);
  ASSERT_GT(first, 0);
  EXPECT_FALSE(WaitForProcessEnd(first, 300)) << "the print command ended by itself";
  tmux.Keys("Escape");
  EXPECT_TRUE(WaitForProcessEnd(first)) << "Esc left the print command running";
  // The record screen answers again: Send to Disk writes the SaveFile.
  tmux.Type("s");
  for (int i = 0; i < 500 && !fs::exists(fs::path(dir_) / "QUERY.TXT"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(fs::path(dir_) / "QUERY.TXT")) << tmux.Capture();
  ASSERT_TRUE(tmux.WaitFor("[P]rint"));

  tmux.Type("p");
  const int second = printerPid(2);
  ASSERT_GT(second, 0);
  std::ifstream pidFile(fs::path(dir_) / "kard5.pid");
  int kard5 = 0;
  pidFile >> kard5;
  ASSERT_GT(kard5, 0);
  ASSERT_EQ(kill(kard5, SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitFor("KARD5 terminated. The database has been closed."));
  ASSERT_TRUE(tmux.WaitFor("[kard5 exit 0]"));
  EXPECT_TRUE(WaitForProcessEnd(second)) << "the print command outlived kard5";
  tmux.KillServer();

  const Files files = ReadFiles();
  ASSERT_TRUE(files.opened) << files.error;
  EXPECT_EQ(files.inUse, 1);
}

}  // namespace
}  // namespace e2e
