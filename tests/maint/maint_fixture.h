// The fixture of the maintenance screen tests: the record screens' fixture (a fresh temporary
// directory with a fresh empty database, the program state at its start values, the headless
// console) with the screen the main menu leaves when it runs an item: the background, the
// status line, the logo window and the main menu window, WindowCount 2. HomeDirectory is the
// test directory, as start-up sets it.
//
// Helpers write executable scripts (the stand-ins for a command interpreter and an external
// viewer), set environment variables for one test, catch standard output, and keep the screen
// at every refresh (the rebuild's gauge is drawn between two refreshes and is gone when the
// screen returns).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/state.h"
#include "tests/screens/screen_fixture.h"
#include "ui/cp437.h"
#include "ui/window.h"

namespace mainttest {

namespace fs = std::filesystem;

// A headless console that keeps the screen as it stood at each Refresh().
class RefreshSnapshots : public ui::HeadlessBackend {
 public:
  void Show(const ui::Console& console) override {
    snapshots_.push_back(console.ScreenText());
    HeadlessBackend::Show(console);
  }
  const std::vector<std::string>& Snapshots() const { return snapshots_; }

 private:
  std::vector<std::string> snapshots_;
};

// Sets (or, with nullopt, removes) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    if (value)
      setenv(name_.c_str(), value->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (previous_)
      setenv(name_.c_str(), previous_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Sends standard output (where the shell's prompt text is printed and where the child programs
// write) to a file until the end of the scope.
class CapturedStdout {
 public:
  explicit CapturedStdout(const fs::path& file) {
    std::fflush(stdout);
    saved_ = dup(1);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
  }
  ~CapturedStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

 private:
  int saved_ = -1;
};

class MaintTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    app::HomeDirectory = dir_.Path().string();
    MainMenuStage();
  }

  // What the screen holds when the main menu runs an item.
  static void MainMenuStage() {
    ui::TheConsole().Fill(1, 1, 25, 80, 0xB1, 0x0F);
    app::ShowStatusLine();
    ui::OpenWindow(2, 3, 9, 75, {ui::Attribute(15, 3), ui::Attribute(3, 3), 1, 0x07, 2, 0});
    ui::OpenWindow(13, 10, 10, 62, {ui::Attribute(15, 1), ui::Attribute(7, 1), 4, 0x07, 2, 0});
    ui::TitleWindow(2, ui::Attribute(7, 1), " Main Menu ");
    app::WindowCount = 2;
  }

  // An executable /bin/sh script in the test directory; returns its absolute path.
  std::string Script(const std::string& name, const std::string& body) {
    const fs::path path = dir_.Path() / name;
    testsupport::WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path.string();
  }
  std::string InDir(const std::string& name) const { return (dir_.Path() / name).string(); }
  static std::string ReadFile(const fs::path& path) { return testsupport::ReadFile(path); }
  static void WriteFile(const fs::path& path, const std::string& bytes) {
    testsupport::WriteFile(path, bytes);
  }

  // The cells of rows top..bottom, columns left..right as UTF-8, trailing blanks removed, each
  // row followed by '\n': a window and its frame, without what lies beside it.
  static std::string Box(int top, int left, int bottom, int right) {
    std::string text;
    for (int row = top; row <= bottom; ++row) {
      std::string line = ui::TheConsole().RowCp437(row).substr(
          static_cast<std::size_t>(left - 1), static_cast<std::size_t>(right - left + 1));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += ui::Cp437ToUtf8(line) + "\n";
    }
    return text;
  }

  // The attributes of the same cells, each shown by its letter in `legend` ('?' for others).
  static std::string AttrBox(int top, int left, int bottom, int right,
                             const std::map<std::uint8_t, char>& legend) {
    std::string text;
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        auto it = legend.find(ui::TheConsole().At(row, column).attr);
        text += it == legend.end() ? '?' : it->second;
      }
      text += "\n";
    }
    return text;
  }

  // The same cut out of a ScreenText() snapshot.
  static std::string SnapshotBox(const std::string& screen, int top, int left, int bottom,
                                 int right) {
    std::string text;
    std::size_t at = 0;
    for (int row = 1; row <= bottom && at < screen.size(); ++row) {
      std::size_t end = screen.find('\n', at);
      if (end == std::string::npos) end = screen.size();
      if (row >= top) {
        std::string line = ui::Utf8ToCp437(screen.substr(at, end - at))
                               .substr(static_cast<std::size_t>(left - 1),
                                       static_cast<std::size_t>(right - left + 1));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += ui::Cp437ToUtf8(line) + "\n";
      }
      at = end + 1;
    }
    return text;
  }

  RefreshSnapshots& SnapshotAtRefresh() {
    auto backend = std::make_unique<RefreshSnapshots>();
    RefreshSnapshots& ref = *backend;
    ui::TheConsole().SetBackend(std::move(backend));
    console_ = &ref;
    return ref;
  }
};

}  // namespace mainttest
