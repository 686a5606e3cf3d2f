// The fixture of the search screen tests: the record screens' fixture (a fresh temporary
// directory with a fresh empty database, the program state at its start values) with a
// headless console whose key-pressed test sees only the keys a test presses "during" a scan,
// and with the two windows that are always open when the main menu runs a search (the logo
// window and the main menu window, app::WindowCount 2).
//
// Keys pushed with Type/Keys are typed when the program waits for a key, as in the other
// screen tests; a scan that polls for a key between records does not see them. A key pressed
// while a scan runs is made with PressAfterPolls: it is typed ahead at the n-th poll and stays
// in the keyboard buffer until it is read or the buffer is emptied.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/screens/screen_fixture.h"
#include "ui/headless.h"

namespace searchtest {

class SearchConsole : public ui::HeadlessBackend {
 public:
  void PressAfterPolls(int polls, ui::KeyCode key) {
    countdown_ = polls;
    pressKey_ = key;
  }
  int Polls() const { return polls_; }
  // Checks queued with AtPoll for a poll the program never reached.
  int ChecksNotRun() const {
    int left = 0;
    for (const auto& [poll, check] : pollChecks_) left += poll > polls_ ? 1 : 0;
    return left;
  }
  // Runs `check` at the n-th key-pressed test (the screen of a scan between two records).
  void AtPoll(int poll, std::function<void()> check) { pollChecks_[poll] = std::move(check); }
  // The screens seen at each delay of one of these lengths (boxes up only during a pause).
  void SnapshotAtDelays(std::set<int> milliseconds) { snapshotDelays_ = std::move(milliseconds); }
  const std::vector<std::string>& Snapshots() const { return snapshots_; }

  bool KeyPressed(ui::Console& console) override {
    ++polls_;
    if (auto it = pollChecks_.find(polls_); it != pollChecks_.end()) it->second();
    if (++pollsInARow_ > 1000000)
      throw ui::HeadlessOutOfKeys("the program keeps testing for a key; the screen was:\n" +
                                  console.Dump());
    if (countdown_ > 0 && --countdown_ == 0) ahead_.push_back(pressKey_);
    return !ahead_.empty();
  }
  ui::KeyCode ReadKey(ui::Console& console) override {
    pollsInARow_ = 0;
    if (!ahead_.empty()) {
      ui::KeyCode key = ahead_.front();
      ahead_.pop_front();
      return key;
    }
    return HeadlessBackend::ReadKey(console);
  }
  void FlushKeyboard(ui::Console& console) override {
    ahead_.clear();
    HeadlessBackend::FlushKeyboard(console);
  }
  void Delay(ui::Console& console, int milliseconds) override {
    if (snapshotDelays_.count(milliseconds) != 0) snapshots_.push_back(console.ScreenText());
    HeadlessBackend::Delay(console, milliseconds);
  }

 private:
  int countdown_ = 0;
  ui::KeyCode pressKey_ = 0;
  int polls_ = 0;
  long pollsInARow_ = 0;
  std::deque<ui::KeyCode> ahead_;
  std::set<int> snapshotDelays_;
  std::map<int, std::function<void()>> pollChecks_;
  std::vector<std::string> snapshots_;
};

class SearchTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    auto backend = std::make_unique<SearchConsole>();
    search_ = backend.get();
    ui::TheConsole().SetBackend(std::move(backend));
    console_ = search_;
    // The logo and main menu windows (drawn without the grow animation).
    ui::OpenWindow(2, 3, 9, 75, {ui::Attribute(15, 3), ui::Attribute(3, 3), 1, 0x07, 2, 0});
    ui::OpenWindow(13, 10, 10, 62, {ui::Attribute(15, 1), ui::Attribute(7, 1), 4, 0x07, 2, 0});
    app::WindowCount = 2;
    app::ShowStatusLine();
    underneath_ = ui::TheConsole().ScreenText();
    const char* printer = std::getenv("KARD5_PRINTER");
    hadPrinter_ = printer != nullptr;
    if (hadPrinter_) savedPrinter_ = printer;
    // No print command unless a test names one.
    setenv("KARD5_PRINTER", (dir_.Path() / "no-printer").c_str(), 1);
  }
  void TearDown() override {
    EXPECT_EQ(search_->ChecksNotRun(), 0) << "the scan ended before a poll that has a check";
    if (hadPrinter_)
      setenv("KARD5_PRINTER", savedPrinter_.c_str(), 1);
    else
      unsetenv("KARD5_PRINTER");
    ScreenTest::TearDown();
  }

  // A print command that appends what it is sent to PRINTED.TXT in the test directory.
  void UsePrinterFile() {
    setenv("KARD5_PRINTER",
           ("/bin/dd of=" + (dir_.Path() / "PRINTED.TXT").string() +
            " oflag=append conv=notrunc status=none")
               .c_str(),
           1);
  }

  // The menu letter, the query and Enter.
  void Search(std::string_view letter, std::string_view query) {
    Type(letter);
    Type(query);
    Keys({ui::KeyEnter});
  }

  // The screen text between two rows of a snapshot.
  static std::string Snap(const std::string& screen, int first, int last) {
    return SnapshotRows(screen, first, last);
  }

  // A trimmed row.
  static std::string TrimmedRow(int row) {
    std::string text = Rows(row, row);
    text.pop_back();
    return text;
  }

  // The key bar (80 characters) as the trimmed text of row 25.
  static std::string Bar(std::string_view bar) {
    std::string text(bar);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  // The attributes of `count` cells of a row from `column` on, each shown by its legend
  // character ('?' for any other attribute).
  static std::string AttrRun(int row, int column, int count, const std::map<std::uint8_t, char>& legend) {
    std::string run;
    for (int c = column; c < column + count; ++c) {
      auto it = legend.find(AttrAt(row, c));
      run.push_back(it == legend.end() ? '?' : it->second);
    }
    return run;
  }

  std::string File(const std::string& name) { return testsupport::ReadFile(dir_.Path() / name); }

  SearchConsole* search_ = nullptr;
  std::string underneath_;  // the screen with only the logo and main menu windows
  bool hadPrinter_ = false;
  std::string savedPrinter_;
};

}  // namespace searchtest
