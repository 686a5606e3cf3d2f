// The fixture of the record screen tests: each test runs in a fresh temporary directory (the
// program works in the current directory) with a fresh empty database, the program state at
// its start values, and the headless console with a blank screen and an empty window stack.
//
// Helpers store records directly through the reference database (so a test sets up its data
// without driving the ADD screen), read the screen back as trimmed text or as an attribute
// grid, and read stored records and key entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>
#include <string>
#include <utility>

#include "app/record_text.h"
#include "app/state.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/record.h"
#include "tests/refdb/support.h"
#include "tests/ui/screen_helpers.h"
#include "ui/console.h"
#include "ui/headless.h"
#include "ui/window.h"

namespace screentest {

using refdb::Field;
using FieldValues = std::initializer_list<std::pair<Field, std::string>>;

inline refdb::Record MakeRecord(FieldValues fields) {
  refdb::Record record;
  refdb::ClearRecord(record);
  for (const auto& [field, text] : fields) refdb::SetFieldText(record, field, text);
  return record;
}

// A headless console that also keeps the screen as it stood at each delay of a chosen length:
// the boxes that are up only during a pause (the SaveFile's box, the abandoning message) are
// seen there.
class SnapshotBackend : public ui::HeadlessBackend {
 public:
  explicit SnapshotBackend(int milliseconds) : milliseconds_(milliseconds) {}
  void Delay(ui::Console& console, int milliseconds) override {
    if (milliseconds == milliseconds_) snapshots_.push_back(console.ScreenText());
    HeadlessBackend::Delay(console, milliseconds);
  }
  const std::vector<std::string>& Snapshots() const { return snapshots_; }

 private:
  int milliseconds_;
  std::vector<std::string> snapshots_;
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(recstore::PageStackCreate(32), 6);
    app::ResetProgramState();
    exports::ResetRecordTextSwitches();
    ASSERT_TRUE(refdb::CreateDatabase()) << recstore::IsamError;
    console_ = &ui::UseHeadless();
    ui::InitWindows();
  }
  void TearDown() override {
    // A screen that returns before its script is used up drops the checks queued with At()
    // after that point, so an unused script fails the test. The console's own backend is
    // asked: a test may have installed a fresh one.
    if (auto* script = dynamic_cast<ui::HeadlessBackend*>(&ui::TheConsole().Backend())) {
      EXPECT_EQ(script->ScriptLeft(), 0u)
          << "the screen returned with script items unused; the screen was:\n"
          << ui::TheConsole().Dump();
    }
    if (refdb::Database != nullptr) refdb::CloseDatabase();
    recstore::FileBlockCloseAll();
    recstore::PageStackRelease();
  }

  // Adds a record with its keys; returns its number.
  std::int32_t Store(FieldValues fields) {
    refdb::Record record = MakeRecord(fields);
    std::int32_t r = 0;
    EXPECT_TRUE(refdb::AddRecord(record, r)) << recstore::IsamError;
    return r;
  }
  void Remove(std::int32_t r) { refdb::DeleteRecord(r, Stored(r)); }
  refdb::Record Stored(std::int32_t r) {
    refdb::Record record;
    recstore::RecordGet(refdb::Database, r, record.data());
    EXPECT_TRUE(recstore::IsamSuccess) << "record " << r << ": " << recstore::IsamError;
    return record;
  }
  std::string StoredField(std::int32_t r, Field field) { return refdb::FieldText(Stored(r), field); }
  testsupport::Entries Key(int key) { return testsupport::KeyEntries(refdb::Database, key); }

  // Rows first..last as UTF-8, trailing blanks removed, each followed by '\n'.
  static std::string Rows(int first, int last) {
    std::string text;
    for (int row = first; row <= last; ++row) {
      std::string line = ui::TheConsole().RowText(row);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
    }
    return text;
  }
  // One row exactly, 80 characters of UTF-8.
  static std::string Row(int row) { return ui::TheConsole().RowText(row); }
  // `count` cells of a row from `column` on, as code page 437.
  static std::string Cells(int row, int column, int count) {
    return ui::TheConsole().RowCp437(row).substr(static_cast<std::size_t>(column - 1),
                                                 static_cast<std::size_t>(count));
  }
  static std::uint8_t AttrAt(int row, int column) { return ui::TheConsole().At(row, column).attr; }

  // Replaces the headless console by one that keeps the screen at each delay of `milliseconds`.
  SnapshotBackend& SnapshotAtDelay(int milliseconds) {
    auto backend = std::make_unique<SnapshotBackend>(milliseconds);
    SnapshotBackend& ref = *backend;
    ui::TheConsole().SetBackend(std::move(backend));
    console_ = &ref;
    return ref;
  }
  // Rows first..last of a ScreenText() snapshot, trailing blanks removed.
  static std::string SnapshotRows(const std::string& screen, int first, int last) {
    std::string text;
    std::size_t at = 0;
    for (int row = 1; row <= last && at <= screen.size(); ++row) {
      std::size_t end = screen.find('\n', at);
      std::string line = screen.substr(at, end - at);
      at = end == std::string::npos ? screen.size() + 1 : end + 1;
      if (row < first) continue;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
    }
    return text;
  }

  // The first presented frame in which the framed box from (top, left) to (bottom, right)
  // stands whole; nullptr when the terminal never showed it.
  const ui::Frame* FirstFrameWithBox(int top, int left, int bottom, int right) const {
    return ui::testing::FirstFrameWithBox(*console_, top, left, bottom, right);
  }
  // Rows first..last of a presented frame, trailing blanks removed.
  static std::string FrameRows(const ui::Frame& frame, int first, int last) {
    return SnapshotRows(frame.Text(), first, last);
  }

  // Runs `check` when the screen under test reaches this point of the key script.
  void At(std::function<void()> check) { console_->PushAction(std::move(check)); }
  void Type(std::string_view cp437) { console_->PushText(cp437); }
  void Keys(std::initializer_list<ui::KeyCode> keys) { console_->PushKeys(keys); }

  testsupport::TempDir dir_;
  ui::HeadlessBackend* console_ = nullptr;
};

}  // namespace screentest
