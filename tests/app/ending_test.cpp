// The ways kard5 ends besides QUIT: termination signals, Ctrl-C, run-time errors of text files
// and the printer. Each must leave a database that the next start opens without a repair.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/dialogs.h"
#include "app/printer.h"
#include "app/text_file.h"
#include "recstore/file_layer.h"
#include "shell_fixture.h"

namespace apptest {
namespace {

using ::testing::ExitedWithCode;
using Outcome = app::PrintResult::Outcome;

class EndingTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
  }
  // Two records added in the main menu, as a screen would, and not yet flushed.
  void AddTwoRecordsAtTheMenu() {
    keys_->PushAction([] {
      AddTestRecord(1);
      AddTestRecord(2);
    });
  }
};

TEST_F(EndingTest, TerminationSignalsCloseTheDatabase) {
  struct Case {
    int signal;
    const char* message;
  };
  for (Case c : {Case{SIGTERM, "KARD5 terminated"}, Case{SIGHUP, "^$"},
                 Case{SIGINT, "KARD5 interrupted"}}) {
    fs::remove("KARD5.DAT");
    fs::remove("KARD5.IX");
    keys_ = &ui::UseHeadless();
    AddTwoRecordsAtTheMenu();
    keys_->PushTerminate(c.signal);
    EXPECT_EXIT(Run(), ExitedWithCode(0), c.message) << "signal " << c.signal;
    ScriptRanInTheChild();
    EXPECT_EQ(OpenAgainAndCount(), 2) << "signal " << c.signal;
  }
}

TEST_F(EndingTest, InterruptIsIgnoredInReadOnlyMode) {
  MakeDatabase(1);
  keys_->PushTerminate(SIGINT);
  keys_->PushKey('q');
  EXPECT_EQ(Run({"p"}), 0);
  EXPECT_TRUE(app::QuitRequested);
  EXPECT_EQ(OpenAgainAndCount(), 1);
}

TEST_F(EndingTest, CtrlCKeyEndsTheProgramFromADialog) {
  // The help-file-missing window waits for a key; Ctrl-C there ends the program.
  AddTwoRecordsAtTheMenu();
  keys_->PushKeys({'i', ui::KeyCtrlC});
  EXPECT_EXIT(Run(), ExitedWithCode(0), "KARD5 interrupted");
  ScriptRanInTheChild();
  EXPECT_EQ(OpenAgainAndCount(), 2);
}

TEST_F(EndingTest, CtrlCKeyIsAnOrdinaryKeyInReadOnlyMode) {
  keys_->PushKeys({'i', ui::KeyCtrlC, 'q'});
  EXPECT_EQ(Run({"P"}), 0);
  EXPECT_TRUE(app::QuitRequested);
}

TEST_F(EndingTest, TextFileErrorsEndWithARunTimeErrorAfterClosingTheDatabase) {
  struct Case {
    std::string name;
    app::TextFileWriter::Mode mode;
    int code;
    std::string report;
    int lines = 100;
  };
  const std::vector<Case> cases = {
      {"/dev/full", app::TextFileWriter::Mode::Create, 101,
       "run-time error 101: disk write error on /dev/full"},
      {"/dev/full", app::TextFileWriter::Mode::Append, 101,
       "run-time error 101: disk write error on /dev/full"},
      // More than the writer gathers before it hands its bytes to the file.
      {"/dev/full", app::TextFileWriter::Mode::Create, 101,
       "run-time error 101: disk write error on /dev/full", 20000},
      {"no-such-dir/AUTHLIST.TXT", app::TextFileWriter::Mode::Create,
       recstore::DosErrorFromErrno(ENOENT), "cannot create no-such-dir/AUTHLIST.TXT"},
  };
  for (const Case& c : cases) {
    fs::remove("KARD5.DAT");
    fs::remove("KARD5.IX");
    recstore::PageStackCreate(64);
    ASSERT_TRUE(refdb::CreateDatabase());
    AddTestRecord(1);
    EXPECT_EXIT(
        {
          app::TextFileWriter file(c.name, c.mode);
          for (int i = 0; i < c.lines; ++i) file.WriteLine("A line of the report");
          file.Close();
        },
        ExitedWithCode(c.code), c.report)
        << c.name;
    // The parent's database is still open; close it as the child did.
    ASSERT_TRUE(refdb::CloseDatabase());
    recstore::PageStackRelease();
    EXPECT_EQ(OpenAgainAndCount(), 1) << c.name;
  }
}

TEST_F(EndingTest, RunTimeErrorFlushesTheOpenDatabase) {
  recstore::PageStackCreate(64);
  ASSERT_TRUE(refdb::CreateDatabase());
  AddTestRecord(1);
  AddTestRecord(2);
  EXPECT_EXIT(app::RunTimeError(160, "device write fault"), ExitedWithCode(160),
              "KARD5: run-time error 160: device write fault");
  // The child flushed and closed the files it shared with this process; reading them now
  // (with this process's copy closed without writing) must find a clean database.
  std::string data = ReadFile("KARD5.DAT");
  std::string index = ReadFile("KARD5.IX");
  ASSERT_TRUE(refdb::CloseDatabase());
  recstore::PageStackRelease();
  WriteFile("KARD5.DAT", data);
  WriteFile("KARD5.IX", index);
  EXPECT_EQ(OpenAgainAndCount(), 2);
}

TEST_F(ShellTest, TextFilesAreCodePage437WithCrLf) {
  {
    app::TextFileWriter file("REPORT.TXT", app::TextFileWriter::Mode::Create);
    file.WriteLine("M\x81ller");
    file.Write("no end");
  }
  EXPECT_EQ(ReadFile("REPORT.TXT"), "M\x81ller\r\nno end");
  {
    app::TextFileWriter file("REPORT.TXT", app::TextFileWriter::Mode::Create);
    file.WriteLine("fresh");
  }
  EXPECT_EQ(ReadFile("REPORT.TXT"), "fresh\r\n");

  // Appending finds a SaveFile whose name a DOS disk gave in lower case.
  WriteFile("query.txt", "first\r\n");
  {
    app::TextFileWriter file("QUERY.TXT", app::TextFileWriter::Mode::Append);
    file.WriteLine("second");
  }
  EXPECT_EQ(ReadFile("query.txt"), "first\r\nsecond\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "QUERY.TXT") && !fs::equivalent(dir_ / "QUERY.TXT", dir_ / "query.txt"));

  // A code page 437 name becomes its UTF-8 spelling; a backslash separates directories.
  fs::create_directory("sub");
  {
    app::TextFileWriter file("sub\\\x81" "BER.TXT", app::TextFileWriter::Mode::Create);
    file.WriteLine("x");
  }
  EXPECT_EQ(ReadFile("sub/üBER.TXT"), "x\r\n");
  EXPECT_TRUE(app::TextFileExists("SUB\\\x81" "ber.txt") || app::TextFileExists("sub\\\x81" "ber.txt"));
  EXPECT_FALSE(app::TextFileExists("sub"));
}

TEST_F(ShellTest, LongTextFilesArriveWholeAndInOrder) {
  // Many pieces go to the file on the writer's thread, in writes of every size: lines, a run of
  // small writes, one write longer than several pieces, and a CR whose LF comes with the next
  // write (which the UTF-8 form joins).
  std::string big(300 * 1024, 'x');
  for (std::size_t i = 0; i < big.size(); i += 100) big[i] = '\x81';
  for (const char* setting : {"", "utf8"}) {
    setenv("KARD5_TEXT", setting, 1);
    std::string expected;
    {
      app::TextFileWriter file("LONG.TXT", app::TextFileWriter::Mode::Create);
      for (int i = 0; i < 40000; ++i) {
        const std::string line = "Line " + std::to_string(i) + " M\x81ller";
        file.WriteLine(line);
        expected += line + "\r\n";
        if (i % 997 == 0) {
          file.Write(big);
          file.Write("\r");
          file.Write("\n");
          expected += big + "\r\n";
        }
      }
      for (int i = 0; i < 5000; ++i) {
        file.Write("ab");
        expected += "ab";
      }
    }
    // Compared whole, without printing megabytes on a failure.
    const std::string written = ReadFile("LONG.TXT");
    const std::string wanted = app::TextInFileForm(expected);
    EXPECT_EQ(written.size(), wanted.size()) << setting;
    EXPECT_TRUE(written == wanted) << setting;
  }
  unsetenv("KARD5_TEXT");
}

class PrinterTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    const char* printer = std::getenv("KARD5_PRINTER");
    hadPrinter_ = printer != nullptr;
    if (hadPrinter_) savedPrinter_ = printer;
    unsetenv("KARD5_PRINTER");
    fs::create_directory(dir_ / "bin");
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    if (hadPrinter_)
      setenv("KARD5_PRINTER", savedPrinter_.c_str(), 1);
    else
      unsetenv("KARD5_PRINTER");
    ShellTest::TearDown();
  }
  fs::path Script(const std::string& name, const std::string& body) {
    fs::path path = dir_ / name;
    WriteFile(path, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string savedPath_, savedPrinter_;
  bool hadPrinter_ = false;
};

TEST_F(PrinterTest, TheSettingNamesTheCommandAndItsArgumentsWithoutAShell) {
  fs::path script = Script("printer.sh", "cat > \"$1\"\nprintf '%s' \"$2\" > \"$1.arg\"\n");
  fs::path out = dir_ / "printed.txt";
  // A shell would run the touch; the print command must get the text as a plain argument.
  std::string trap = ";touch${IFS}" + (dir_ / "pwned").string();
  setenv("KARD5_PRINTER", ("  " + script.string() + "  " + out.string() + " " + trap).c_str(), 1);

  EXPECT_TRUE(app::PrinterReady(0));
  EXPECT_FALSE(app::PrinterReady(1));
  EXPECT_EQ(app::PrintLines({"Author: Someone", "", "Title: \x81" "ber"}).Result, Outcome::Printed);
  EXPECT_EQ(ReadFile(out), "Author: Someone\r\n\r\nTitle: \x81" "ber\r\n");
  EXPECT_EQ(ReadFile(out.string() + ".arg"), trap);
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(PrinterTest, NotReadyWhenTheCommandCannotBeStarted) {
  setenv("KARD5_PRINTER", (dir_ / "no-such-printer").c_str(), 1);
  EXPECT_FALSE(app::PrinterReady(0));
  EXPECT_EQ(app::PrintLines({"text"}).Result, Outcome::NotStarted);

  // A file that is there but cannot be executed.
  WriteFile(dir_ / "plain", "not a program");
  setenv("KARD5_PRINTER", (dir_ / "plain").c_str(), 1);
  EXPECT_FALSE(app::PrinterReady(0));

  // Without the setting: lp when it is on PATH.
  unsetenv("KARD5_PRINTER");
  EXPECT_FALSE(app::PrinterReady(0));
  setenv("KARD5_PRINTER", "   ", 1);
  EXPECT_FALSE(app::PrinterReady(0));
  fs::path lp = Script("bin/lp", "cat > \"" + (dir_ / "lp-out").string() + "\"\n");
  EXPECT_TRUE(app::PrinterReady(0));
  EXPECT_EQ(app::PrintLines({"via lp"}).Result, Outcome::Printed);
  EXPECT_EQ(ReadFile(dir_ / "lp-out"), "via lp\r\n");
}

TEST_F(PrinterTest, ACommandThatFailsIsReportedInItsOwnWordsAndTheProgramGoesOn) {
  struct Case {
    std::string name;
    std::string body;  // of the script; empty: the command is /bin/false itself
    std::string message;
  };
  const std::vector<Case> cases = {
      // What lp says without a default destination, on its standard error.
      {"lp", "echo 'lp: Error - No default destination.' >&2\nexit 1\n",
       "lp: Error - No default destination."},
      {"blank-lines-first", "cat > /dev/null\nprintf '\\n  \\r\\n' >&2\necho '  out of paper\r'\nexit 2\n",
       "out of paper"},
      {"silent", "cat > /dev/null\nexit 3\n", "silent ended with exit code 3"},
      {"killed", "kill -9 $$\n", "killed was ended by signal 9"},
      {"false", "", "false ended with exit code 1"},
      // It does not read its input; what counts is how it ends.
      {"reads-nothing", "echo 'busy' >&2\nexit 4\n", "busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string command = c.body.empty() ? "/bin/false" : Script(c.name, c.body).string();
    setenv("KARD5_PRINTER", command.c_str(), 1);
    // Enough text to fill the pipe of a command that stops reading.
    const app::PrintResult printed = app::PrintLines(std::vector<std::string>(4000, "a line of text"));
    EXPECT_EQ(printed.Result, Outcome::Failed);
    EXPECT_EQ(printed.Message, c.message);
  }
}

// A script that starts a child which runs on, notes both pids and waits: a print command that
// never ends.
class EndlessPrinterTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    setenv("KARD5_PRINTER",
           Script("endless.sh", "sleep 60 &\necho $! > pids.new\necho $$ >> pids.new\n"
                                "mv pids.new pids\nwait\n").c_str(), 1);
  }
  // The script's pids once it has noted them (the headless console runs this as its next
  // script item, while the print waits for the command).
  std::vector<int> WaitForPids() {
    for (int i = 0; i < 500 && !fs::exists(dir_ / "pids"); ++i) usleep(10 * 1000);
    std::vector<int> pids;
    std::istringstream in(ReadFile(dir_ / "pids"));
    for (int pid; in >> pid;) pids.push_back(pid);
    EXPECT_EQ(pids.size(), 2u);
    return pids;
  }
  // Gone, or a zombie nobody has reaped yet.
  static bool Ended(int pid) {
    for (int i = 0; i < 300; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      if (!stat || !std::getline(stat, line)) return true;
      const std::size_t paren = line.rfind(')');
      if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return true;
      usleep(10 * 1000);
    }
    return false;
  }
};

TEST_F(EndlessPrinterTest, EscAbandonsThePrintAndEndsTheCommandWithWhatItStarted) {
  std::vector<int> pids;
  keys_->PushAction([&] { pids = WaitForPids(); });
  keys_->PushKeys({'x', ui::KeyEsc});  // other keys are passed over
  EXPECT_EQ(app::PrintLines({"text"}).Result, Outcome::Abandoned);
  ASSERT_EQ(pids.size(), 2u);
  for (int pid : pids) EXPECT_TRUE(Ended(pid)) << pid;
}

TEST_F(EndlessPrinterTest, ATerminationSignalEndsTheProgramCleanlyAndTheCommandWithIt) {
  GTEST_FLAG_SET(death_test_style, "fast");
  MakeDatabase(2);
  EXPECT_EXIT(
      {
        recstore::PageStackCreate(64);
        if (!refdb::OpenDatabase()) std::exit(99);
        AddTestRecord(3);
        app::InstallTerminationHandler();
        keys_->PushAction([&] { WaitForPids(); });
        keys_->PushTerminate(SIGTERM);
        app::PrintLines({"text"});
        std::exit(98);
      },
      ExitedWithCode(0), "KARD5 terminated");
  ScriptRanInTheChild();
  std::vector<int> pids = WaitForPids();
  for (int pid : pids) EXPECT_TRUE(Ended(pid)) << pid;
  EXPECT_EQ(OpenAgainAndCount(), 3);
}

}  // namespace
}  // namespace apptest
