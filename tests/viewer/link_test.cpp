// The viewer link without a screen: KARD.CFG written and read in both text forms, byte for byte;
// its file errors reported instead of acted on; the program search; the viewer's command line.
#include "viewer/link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/refdb/support.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Sets an environment variable for the scope, and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class LinkTest : public ::testing::Test {
 protected:
  std::string InDir(const std::string& name) const { return (dir_.Path() / name).string(); }
  // An executable file (the search does not look at the mode, the run does).
  void Program(const std::string& name) {
    WriteFile(name, "#!/bin/sh\n");
    chmod(name.c_str(), 0755);
  }
  testsupport::TempDir dir_;
};

TEST(ConfigTextTest, EachFormByteForByteAndTheFirstLineReadBackFromEither) {
  struct Case {
    std::string path;
    std::string dos, utf8;
  };
  const Case cases[] = {
      {"C:\\WP51\\WP.EXE", "C:\\WP51\\WP.EXE\r\n", "C:\\WP51\\WP.EXE\n"},
      {"/opt/Gr\x81n/view -r", "/opt/Gr\x81n/view -r\r\n", "/opt/Grün/view -r\n"},
      {"tab\there\x9B", "tab\there\x9B\r\n", "tab\there¢\n"},  // a tab stays a tab
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ConfigText(c.path, false), c.dos);
    EXPECT_EQ(ConfigText(c.path, true), c.utf8);
    EXPECT_EQ(EditorPathInConfig(c.dos), c.path);
    EXPECT_EQ(EditorPathInConfig(c.utf8), c.path);
  }
}

TEST(ConfigTextTest, OnlyTheFirstLineCountsAndAtMostFortyCharactersOfIt) {
  const std::string forty(40, 'x');
  struct Case {
    std::string bytes, path;
  };
  const Case cases[] = {
      {"", ""},
      {"\r\nsecond\r\n", ""},
      {"vi", "vi"},                                  // no line end
      {"vi\nsecond", "vi"},                          // LF alone
      {"vi\x1A" "after the end", "vi"},             // Ctrl-Z ends a DOS text file
      {forty + "yz\r\n", forty},                     // cut to what EditorPath holds
      {std::string(45, '\x81'), std::string(40, '\x81')},  // code page 437 bytes stay
      {"/opt/" + std::string(20, 'a') + "Grün/viewer/x", "/opt/" + std::string(20, 'a') +
                                                             "Gr\x81n/viewer/x"},
      // UTF-8 is converted before the cut: 45 characters of two bytes each give 40.
      {[] { std::string s; for (int i = 0; i < 45; ++i) s += "ü"; return s; }(),
       std::string(40, '\x81')},
  };
  for (const Case& c : cases) EXPECT_EQ(EditorPathInConfig(c.bytes), c.path) << c.bytes;
}

TEST_F(LinkTest, StoreLinkWritesReplacesAndRemovesKardCfg) {
  FileFailure failure;
  EXPECT_FALSE(ConfigExists());
  ASSERT_TRUE(StoreLink("/usr/bin/less", false, &failure)) << failure.What;
  EXPECT_EQ(ReadFile("KARD.CFG"), "/usr/bin/less\r\n");
  ASSERT_TRUE(StoreLink("/opt/Gr\x81n/view", true, &failure)) << failure.What;
  EXPECT_EQ(ReadFile("KARD.CFG"), "/opt/Grün/view\n");
  std::string path;
  ASSERT_TRUE(ReadConfig(&path, &failure)) << failure.What;
  EXPECT_EQ(path, "/opt/Gr\x81n/view");

  // An empty path removes the link and writes no file.
  ASSERT_TRUE(StoreLink("", false, &failure)) << failure.What;
  EXPECT_FALSE(ConfigExists());
  EXPECT_TRUE(fs::is_empty(dir_.Path()));

  // The lower-case name of a DOS disk is the same file: read, and replaced by KARD.CFG.
  WriteFile("kard.cfg", "edit.com\r\n");
  EXPECT_TRUE(ConfigExists());
  ASSERT_TRUE(ReadConfig(&path, &failure)) << failure.What;
  EXPECT_EQ(path, "edit.com");
  ASSERT_TRUE(StoreLink("vi", false, &failure)) << failure.What;
  EXPECT_FALSE(fs::exists("kard.cfg"));
  EXPECT_EQ(ReadFile("KARD.CFG"), "vi\r\n");

  // A KARD.CFG that leads to another file is replaced, not written through.
  WriteFile("other", "keep\n");
  fs::remove("KARD.CFG");
  fs::create_symlink("other", "KARD.CFG");
  ASSERT_TRUE(StoreLink("vi", false, &failure)) << failure.What;
  EXPECT_FALSE(fs::is_symlink("KARD.CFG"));
  EXPECT_EQ(ReadFile("other"), "keep\n");

  ASSERT_TRUE(EraseConfig(&failure)) << failure.What;
  EXPECT_FALSE(ConfigExists());
}

TEST_F(LinkTest, FileErrorsAreReportedWithTheRunTimeErrorTheyEndTheProgramWith) {
  FileFailure failure;
  std::string path = "unchanged";
  EXPECT_FALSE(ReadConfig(&path, &failure));
  EXPECT_EQ(failure.Code, 2);
  EXPECT_EQ(failure.What, "cannot open KARD.CFG (No such file or directory)");
  EXPECT_FALSE(EraseConfig(&failure));
  EXPECT_EQ(failure.Code, 2);
  EXPECT_EQ(failure.What, "cannot erase KARD.CFG (No such file or directory)");

  // A directory opens but cannot be read.
  fs::create_directory("KARD.CFG");
  EXPECT_FALSE(ConfigExists());
  EXPECT_FALSE(ReadConfig(&path, &failure));
  EXPECT_EQ(failure.Code, 100);
  EXPECT_EQ(failure.What, "disk read error on KARD.CFG (Is a directory)");
  EXPECT_EQ(path, "unchanged");
  fs::remove("KARD.CFG");

  // A current directory that has been removed takes no new file.
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove(dir_.Path() / "gone");
  EXPECT_FALSE(StoreLink("vi", false, &failure));
  EXPECT_EQ(failure.Code, 2);
  EXPECT_EQ(failure.What, "cannot create KARD.CFG (No such file or directory)");
  fs::current_path(dir_.Path());
}

// The running test program's full path.
fs::path OwnProgram() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST_F(LinkTest, ProgramOnPathLooksAtTheNameThenTheProgramsDirectoryThenPath) {
  fs::create_directories(dir_.Path() / "one");
  fs::create_directories(dir_.Path() / "two");
  fs::create_directories(dir_.Path() / "sub");
  fs::create_directories(dir_.Path() / "two" / "adir");
  Program("here");
  Program("sub/prog");
  Program("one/first");
  Program("two/first");
  Program("two/second");
  Program("two/lower");
  const std::string one = InDir("one"), two = InDir("two");
  ScopedEnv path("PATH", "::" + InDir("missing") + ":" + one + ":" + two);
  struct Case {
    std::string name;
    bool found;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"", false, ""},
      {"here", true, "here"},                            // in the current directory, unchanged
      {InDir("here"), true, InDir("here")},              // a full path, unchanged
      {"sub\\prog", true, "sub\\prog"},                  // '\' separates directories
      {"first", true, one + "/first"},                   // the first PATH entry that has it
      {"second", true, two + "/second"},
      {"LOWER", true, two + "/LOWER"},                   // letter case as DOS ignored it
      {"adir", false, "adir"},                           // a directory is not a program
      {"absent", false, "absent"},                       // the name itself
  };
  for (const Case& c : cases) {
    const ProgramSearch search = ProgramOnPath(c.name);
    EXPECT_EQ(search.Found, c.found) << c.name;
    EXPECT_EQ(search.Name, c.result) << c.name;
  }
  // A bare name is found in the running program's own directory, which PATH does not name.
  const ProgramSearch own = ProgramOnPath(OwnProgram().filename().string());
  EXPECT_TRUE(own.Found);
  EXPECT_EQ(own.Name, OwnProgram().string());
}

TEST_F(LinkTest, TheEditorPathStoredIsTheNameFoundUnlessItIsTooLong) {
  const std::string longName = "/" + std::string(45, 'd') + "/view";
  struct Case {
    ProgramSearch search;
    std::string stored;
  };
  const Case cases[] = {
      {{true, "/usr/bin/view"}, "/usr/bin/view"},
      {{true, "/" + std::string(34, 'd') + "/view"}, "/" + std::string(34, 'd') + "/view"},  // 40
      {{true, longName}, "view"},  // the name as entered finds it again when the viewer runs
      {{false, "view"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EditorPathFor("view", c.search), c.stored) << c.search.Name;
}

TEST_F(LinkTest, TheViewerCommandIsTheProgramPartSearchedAgainAndTheFileAlone) {
  fs::create_directory(dir_.Path() / "bin");
  Program("bin/Viewer");
  ScopedEnv path("PATH", InDir("bin"));
  const std::string file = InDir("my report; rm -rf x.TXT");
  struct Case {
    std::string editorPath;
    std::string program;
  };
  const Case cases[] = {
      {"viewer -x --more", InDir("bin") + "/Viewer"},  // found on PATH, as the disk spells it
      {InDir("bin") + "\\VIEWER", InDir("bin") + "/Viewer"},
      {"absent -x", "absent"},  // not found: the name itself, for exec to refuse
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> command = ViewerCommand(c.editorPath, file);
    EXPECT_EQ(command, (std::vector<std::string>{c.program, file})) << c.editorPath;
  }
}

}  // namespace
}  // namespace viewer
