// The fixture of the shell's screen tests: every test runs in a fresh temporary directory (the
// program works in the current directory) on a fresh headless console, with the program state
// at its start values, and leaves no database or page stack open behind it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ending.h"
#include "program/program.h"
#include "app/state.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "ui/console.h"
#include "ui/headless.h"
#include "tests/ui/screen_helpers.h"
#include "ui/window.h"

namespace apptest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kard5-app-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    keys_ = &ui::UseHeadless();
    app::ResetProgramState();
    app::SetInterruptEndsProgram(true);
    // No manual anywhere unless a test puts one in place.
    options_.helpDirectories = {(dir_ / "no-manual-here").string()};
  }

  void TearDown() override {
    // Checks queued in the script after the point where the program ended never ran. The
    // console's own backend is asked: a test may have installed a fresh one.
    if (auto* script = dynamic_cast<ui::HeadlessBackend*>(&ui::TheConsole().Backend())) {
      EXPECT_EQ(script->ScriptLeft(), 0u)
          << "the program ended with script items unused; the screen was:\n"
          << ui::TheConsole().Dump();
    }
    if (refdb::Database != nullptr) recstore::FileBlockClose(refdb::Database);
    recstore::PageStackRelease();
    ui::UseHeadless();
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A death test runs the program, and so the script, in its child; the parent's copy is
  // left as it was and is put away with this.
  void ScriptRanInTheChild() { keys_ = &ui::UseHeadless(); }

  int Run(const std::vector<std::string>& arguments = {}) {
    return app::Kard5Main(arguments, options_);
  }

  // A database in the test directory with `count` records ("Author 1" / "Title 1" ...), closed.
  void MakeDatabase(int count) {
    recstore::PageStackCreate(64);
    ASSERT_TRUE(refdb::CreateDatabase());
    for (int i = 1; i <= count; ++i) AddTestRecord(i);
    ASSERT_TRUE(refdb::CloseDatabase());
    recstore::PageStackRelease();
  }

  // Adds record i to the open database (what a screen would do).
  static void AddTestRecord(int i) {
    refdb::Record record{};
    refdb::SetFieldText(record, refdb::Field::A1, "Author " + std::to_string(i));
    refdb::SetFieldText(record, refdb::Field::T1, "Title " + std::to_string(i));
    refdb::SetFieldText(record, refdb::Field::DE, "term" + std::to_string(i) + " common");
    std::int32_t number = 0;
    ASSERT_TRUE(refdb::AddRecord(record, number));
  }

  // Opens the database as the next start would; the number of live records, or -1 (with the
  // record store's error) when it is refused.
  static int OpenAgainAndCount() {
    recstore::PageStackCreate(64);
    int count = -1;
    if (refdb::OpenDatabase()) {
      count = recstore::RecordsInUse(refdb::Database);
      refdb::CloseDatabase();
    } else {
      ADD_FAILURE() << "database refused: " << recstore::IsamError << " "
                    << recstore::IsamErrorText(recstore::IsamError);
    }
    recstore::PageStackRelease();
    return count;
  }

  static std::string Row(int row) { return ui::TheConsole().RowText(row); }
  static std::string Cp(int row) { return ui::TheConsole().RowCp437(row); }
  static std::string Screen() { return ui::TheConsole().ScreenText(); }
  static std::uint8_t AttrAt(int row, int column) { return ui::TheConsole().At(row, column).attr; }

  fs::path dir_;
  fs::path previous_;
  ui::HeadlessBackend* keys_ = nullptr;
  app::StartOptions options_;
};

}  // namespace apptest
