/*
 * Checks how HandleCommandLine splits a command line into requests it answers itself, a directory
 * it enters, and arguments it hands back to the caller. Tests go through Run, which gives the call
 * two temporary files as its output streams and leaves their text in out_ and err_ for the
 * expectations that follow. The working directory and KARD5_DIR belong to the whole process, so
 * the fixture starts each test in an empty directory with the variable unset. A test that makes
 * several successful runs has to return to dir_ itself between them.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {
namespace {

namespace fs = std::filesystem;

// This one creates a missing --dir directory while kUtility refuses it; the last test runs both on
// the same name.
const Program kProgram = {"kard5", "[M] [P] [V]", "Summary line.\n", "  M  monochrome\n", true};
const Program kUtility = {"kard5rx", "", "Repairs.\n", "", false};

// Runs HandleCommandLine in a fresh temporary directory and keeps what it printed.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kard5-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    start_ = fs::current_path();
    fs::current_path(dir_);
    // A value inherited from the shell would redirect the runs that give no --dir.
    unsetenv("KARD5_DIR");
  }
  void TearDown() override {
    // Leave the directory before it is removed.
    fs::current_path(start_);
    unsetenv("KARD5_DIR");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  CommandLine Run(const Program& program, std::vector<std::string> arguments) {
    // The pointers refer into the by-value vector, which lives until Run returns; element 0 takes
    // the program name's place.
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (std::string& a : arguments) argv.push_back(a.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CommandLine line = HandleCommandLine(program, static_cast<int>(argv.size()), argv.data(), out, err);
    out_ = Read(out);
    err_ = Read(err);
    return line;
  }
  static std::string Read(std::FILE* f) {
    std::string text;
    std::rewind(f);
    // An int keeps EOF distinct from a 0xFF byte.
    int c;
    while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
  }
  std::string dir_;
  fs::path start_;
  std::string out_, err_;
};

TEST_F(CommandLineTest, HelpAndVersionComeBeforeTheSwitchRuleAndTouchNothing) {
  struct Case {
    std::vector<std::string> arguments;
    const char* shown;
  } cases[] = {
      {{"--help"}, "Usage: kard5 [--dir DIR] [M] [P] [V]\n"},
      {{"-h"}, "Usage: kard5"},
      {{"P", "--help"}, "Usage: kard5"},  // wherever it stands
      {{"--version"}, "kard5 5.0\n"},
      {{"--help", "--bogus"}, "Usage: kard5"},  // the first answer wins
      {{"--dir", "new", "--help"}, "Usage: kard5"},
  };
  for (const Case& c : cases) {
    CommandLine line = Run(kProgram, c.arguments);
    EXPECT_TRUE(line.exit) << c.arguments[0];
    EXPECT_EQ(line.exitCode, 0) << c.arguments[0];
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out_.rfind(c.shown, 0), 0u) << out_;
    EXPECT_EQ(err_, "");
  }
  EXPECT_TRUE(fs::is_empty(dir_)) << "no database, no directory created";
  EXPECT_NE(out_.find("--dir DIR"), std::string::npos);
}

TEST_F(CommandLineTest, OtherDoubleDashArgumentsAreRefusedOnStandardError) {
  struct Case {
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {{"--bogus"}, "kard5: unknown option --bogus\n"},
      {{"M", "--"}, "kard5: unknown option --\n"},
      {{"--dir"}, "kard5: --dir needs a directory\n"},
      {{"--dir="}, "kard5: --dir needs a directory\n"},
      {{"--dir", "no/such/parent"}, "kard5: cannot create the directory no/such/parent: "},
  };
  for (const Case& c : cases) {
    CommandLine line = Run(kProgram, c.arguments);
    EXPECT_TRUE(line.exit);
    EXPECT_EQ(line.exitCode, 2);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_.rfind(c.reason, 0), 0u) << err_;
  }
  // A refused run must not have changed directory, the failed --dir included.
  EXPECT_EQ(fs::current_path(), fs::path(dir_));
}

TEST_F(CommandLineTest, DirectoryFromTheOptionOrTheSettingAndTheRestForTheSwitchRule) {
  fs::create_directory("data");
  fs::create_directory("other");
  CommandLine line = Run(kUtility, {"-mv", "--dir", "data", "P"});
  EXPECT_FALSE(line.exit);
  // --dir and its value are gone, while the single-dash argument comes back untouched and in
  // order.
  EXPECT_EQ(line.arguments, (std::vector<std::string>{"-mv", "P"}));
  EXPECT_EQ(fs::current_path(), fs::path(dir_) / "data");

  // The run before moved into data, and relative names resolve from the current directory.
  fs::current_path(dir_);
  setenv("KARD5_DIR", (fs::path(dir_) / "other").c_str(), 1);
  line = Run(kUtility, {});
  EXPECT_FALSE(line.exit);
  EXPECT_EQ(fs::current_path(), fs::path(dir_) / "other");

  fs::current_path(dir_);
  line = Run(kUtility, {"--dir=data"});  // the option wins over the setting
  EXPECT_EQ(fs::current_path(), fs::path(dir_) / "data");

  // kard5 creates its data directory; the utilities have nothing to work on in a new one.
  fs::current_path(dir_);
  unsetenv("KARD5_DIR");
  line = Run(kUtility, {"--dir", "fresh"});
  EXPECT_TRUE(line.exit);
  EXPECT_EQ(line.exitCode, 2);
  EXPECT_EQ(err_.rfind("kard5rx: cannot enter the directory fresh: No such file", 0), 0u) << err_;
  EXPECT_FALSE(fs::exists("fresh"));
  line = Run(kProgram, {"--dir", "fresh"});
  EXPECT_FALSE(line.exit);
  EXPECT_EQ(fs::current_path(), fs::path(dir_) / "fresh");
}

}  // namespace
}  // namespace cli
