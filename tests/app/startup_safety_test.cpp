// Start-up of kard5 when the database may not be opened as it is: in use by another program, a
// repair that was interrupted, files that are no files or may not be read, files that may only
// be read. Each time the user is told the real cause and no file is changed.
#include <sys/stat.h>

#include <cerrno>

#include "app/menus.h"
#include "recstore/file_layer.h"
#include "shell_fixture.h"
#include "tests/recstore/other_process.h"

namespace apptest {
namespace {

using testsupport::OtherProcess;

// The text of rows 1 to n, one line each, without their trailing blanks.
std::string Rows(int n) {
  std::string out;
  for (int row = 1; row <= n; ++row) {
    std::string text = ui::TheConsole().RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + "\n";
  }
  return out;
}

class StartupSafetyTest : public ShellTest {
 protected:
  // Every file of the directory with its contents.
  static std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      out[name] = entry.is_regular_file() ? ReadFile(entry.path()) : "(not a file)";
    }
    return out;
  }
};

TEST_F(StartupSafetyTest, ADatabaseInUseByAnotherProgramIsNotOpened) {
  MakeDatabase(2);
  OtherProcess other([] {
    recstore::PageStackCreate(64);
    return refdb::OpenDatabase();
  });
  ASSERT_TRUE(other.Ready());
  const auto before = Files();
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Rows(3), "Error.\n"
                     "KARD5.DAT is in use by another program (app_shell_test, process " +
                         std::to_string(other.Pid()) + ").\n"
                         "End that program first. Nothing has been changed.\n");
  EXPECT_EQ(keys_->KeysRead(), 0);
  EXPECT_EQ(Files(), before);
  // The other program's run is not disturbed: it closes cleanly, and the next start opens.
  EXPECT_EQ(other.Release(), 0);
  EXPECT_EQ(OpenAgainAndCount(), 2);
}

TEST_F(StartupSafetyTest, AnInterruptedRepairIsFinishedByTheRepairUtilityOnly) {
  // Both states an interrupted repair leaves: the old data alone in KARD5.SAV, and KARD5.SAV
  // beside the new KARD5.DAT.
  MakeDatabase(2);
  fs::rename("KARD5.DAT", "KARD5.SAV");
  for (bool withData : {false, true}) {
    SCOPED_TRACE(withData ? "KARD5.SAV beside KARD5.DAT" : "KARD5.SAV alone");
    if (withData) WriteFile("KARD5.DAT", ReadFile("KARD5.SAV"));
    const auto before = Files();
    keys_ = &ui::UseHeadless();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Rows(4), "Error.\n"
                       "KARD5.SAV was found: a repair by KARD5Rx was interrupted.\n"
                       "Run KARD5Rx again to finish it; it keeps every record of\n"
                       "KARD5.SAV and KARD5.DAT. Nothing has been changed.\n");
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(StartupSafetyTest, FilesThatAreNoFilesAreNamedAndLeftAlone) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* message;
  };
  const Case cases[] = {
      {"data file a directory", [] { fs::create_directory("KARD5.DAT"); },
       "KARD5.DAT is a directory, not a file."},
      {"index file a directory", [] { fs::create_directory("KARD5.IX"); },
       "KARD5.IX is a directory, not a file."},
      {"data file a FIFO", [] { ASSERT_EQ(mkfifo("KARD5.DAT", 0666), 0); },
       "KARD5.DAT is a named pipe (FIFO), not a file."},
      {"dangling link", [] { fs::create_symlink("gone/KARD5.DAT", "KARD5.DAT"); },
       "KARD5.DAT is a symbolic link to a file that does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    MakeDatabase(1);
    fs::remove(std::string(c.message).starts_with("KARD5.DAT") ? "KARD5.DAT" : "KARD5.IX");
    c.make();
    const auto before = Files();
    keys_ = &ui::UseHeadless();
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Rows(4), std::string("Error.\n") + c.message +
                           "\nThe database cannot be used until that is put right.\n"
                           "Nothing has been changed.\n");
    EXPECT_EQ(Files(), before);
  }
}

// The permission cases run kard5 as an ordinary user in a child process (the tests run as root,
// who may write any file) and bring its screen back.
class PermissionTest : public StartupSafetyTest {
 protected:
  void SetUp() override {
    StartupSafetyTest::SetUp();
    MakeDatabase(3);
    fs::permissions(dir_, fs::perms::all);
  }

  // Runs kard5 as nobody with these keys (Snapshot: the screen is written out at that point);
  // afterwards whether it ran in read-only mode and its first rows.
  static constexpr ui::KeyCode Snapshot = -1;
  testsupport::StepResult RunAsUser(std::vector<ui::KeyCode> keys) {
    return testsupport::RunAsNobody([&] {
      ui::HeadlessBackend& script = ui::UseHeadless();
      for (ui::KeyCode key : keys) {
        if (key == Snapshot) script.PushAction([] { std::fputs(Rows(25).c_str(), stdout); });
        else script.PushKey(key);
      }
      const int code = Run();
      std::fputs(Rows(6).c_str(), stdout);
      std::printf("read-only mode: %d\n", app::ReadOnlyMode ? 1 : 0);
      return code;
    });
  }
};

TEST_F(PermissionTest, AnUnreadableDataFileIsNamedAsSuch) {
  fs::permissions("KARD5.DAT", fs::perms::none);
  const auto before = Files();
  auto run = RunAsUser({});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Output.substr(0, run.Output.find("\n\n") + 1),
            "Error.\n"
            "KARD5.DAT cannot be read (permission denied).\n"
            "The database cannot be used until that is put right.\n"
            "Nothing has been changed.\n");
  EXPECT_EQ(Files(), before);
}

TEST_F(PermissionTest, FilesThatMayOnlyBeReadOpenInReadOnlyMode) {
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  for (const char* name : {"KARD5.DAT", "KARD5.IX"}) {
    SCOPED_TRACE(name);
    fs::permissions("KARD5.DAT", fs::perms::all);
    fs::permissions("KARD5.IX", fs::perms::all);
    fs::permissions(name, readOnly);
    const auto before = Files();
    // The notice, then the main menu, then QUIT.
    auto run = RunAsUser({Snapshot, ' ', Snapshot, 'q'});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("KARD5.DAT or KARD5.IX cannot be written:"), std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("the database is opened in read-only mode."), std::string::npos);
    EXPECT_NE(run.Output.find("Records: 3"), std::string::npos);
    EXPECT_NE(run.Output.find("read-only mode: 1"), std::string::npos);
    EXPECT_EQ(Files(), before);
  }
  // Writable files open as usual.
  fs::permissions("KARD5.DAT", fs::perms::all);
  fs::permissions("KARD5.IX", fs::perms::all);
  auto run = RunAsUser({'q'});
  EXPECT_NE(run.Output.find("read-only mode: 0"), std::string::npos) << run.Output;
}

}  // namespace
}  // namespace apptest
