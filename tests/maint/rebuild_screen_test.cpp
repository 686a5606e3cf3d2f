// The index rebuild dialogue: its question and refusal, the SaveFile question in its three
// outcomes, the rebuild without the progress window up to 10 slots, and the progress window
// with its gauge and the closing texts above 10 slots.
#include <gtest/gtest.h>

#include "maint/rebuild_screen.h"
#include "recstore/isam.h"
#include "tests/maint/maint_fixture.h"

namespace maint {
namespace {

using refdb::Field;
using mainttest::RefreshSnapshots;
using testsupport::Entries;

class RebuildScreenTest : public mainttest::MaintTest {
 protected:
  // Records "A1" .. "An"; the keys are then spoiled so that a rebuild shows: key 1 emptied
  // and a stray entry in key 5.
  void StoreRecords(int n) {
    for (int i = 1; i <= n; ++i) Store({{Field::A1, "A" + std::to_string(i)}, {Field::DE, "term"}});
    recstore::IndexClear(refdb::Database, refdb::AuthorKeyNumber);
    recstore::KeyInsert(refdb::Database, refdb::SortKeyNumber, 1, "STRAY");
    app::ShowStatusLine();
  }
  // The rebuild window with its frame: rows 7 to 19, columns 15 to 65.
  static std::string RebuildWindow() { return Box(7, 15, 19, 65); }
  // The progress window with its frame: rows 3 to 20, columns 65 to 77.
  static std::string ProgressBox(const std::string& screen) {
    return SnapshotBox(screen, 3, 65, 20, 77);
  }
};

TEST_F(RebuildScreenTest, TheQuestionAndAnythingButYesLeavesTheIndexesAlone) {
  StoreRecords(3);
  const std::string before = ui::TheConsole().ScreenText();
  At([&] {
    EXPECT_EQ(RebuildWindow(),
              "┌──────────────── Rebuild Indexes ────────────────┐\n"
              "│                                                 │\n"
              "│ Records in File:  3                             │\n"
              "│                                                 │\n"
              "│ This function will perform two tasks:           │\n"
              "│                                                 │\n"
              "│    ─  DELETE any Save File (QUERY.TXT)          │\n"
              "│    ─  REINDEX the data file                     │\n"
              "│                                                 │\n"
              "│ Do you wish to continue (y/n)?                  │\n"
              "│                                                 │\n"
              "│                                                 │\n"
              "└─────────────────────────────────────────────────┘\n");
    EXPECT_EQ(AttrAt(9, 17), 0x4F);  // white on red
    EXPECT_EQ(AttrAt(7, 15), 0x47);  // frame light grey on red
    EXPECT_EQ(AttrAt(7, 33), 0x47);  // the title too
    EXPECT_EQ(ui::TheConsole().CursorRow(), 16);
    EXPECT_EQ(ui::TheConsole().CursorColumn(), 49);
    EXPECT_EQ(ui::TheConsole().GetCursorShape(), ui::CursorShape::Underline);
  });
  Type("n");
  RebuildIndexesScreen();
  EXPECT_EQ(ui::TheConsole().ScreenText(), before);
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_TRUE(Key(1).empty());
  EXPECT_EQ(Key(5), (Entries{{"STRAY", 1}}));
}

struct SaveFileCase {
  const char* name;
  bool present;
  const char* answer;  // typed at the SaveFile question
  const char* firstRow;  // interior row 2 of the window at the end
  bool kept;
};

class SaveFileTest : public RebuildScreenTest, public ::testing::WithParamInterface<SaveFileCase> {};

TEST_P(SaveFileTest, AskedOnlyWhenThereIsOneAndTheIndexesAreRebuiltEitherWay) {
  const SaveFileCase& c = GetParam();
  StoreRecords(4);
  Remove(2);
  if (c.present) WriteFile("QUERY.TXT", "A1: A1\r\n");
  app::ShowStatusLine();
  Type("y");
  if (c.present) {
    At([&] {
      EXPECT_EQ(Box(7, 15, 9, 65),
                "┌────────────────── Maintenance ──────────────────┐\n"
                "│                                                 │\n"
                "│  Delete the SaveFile [QUERY.TXT] (y/n)?         │\n");
      EXPECT_EQ(ui::TheConsole().CursorColumn(), 57);
    });
    Type(c.answer);
  }
  At([&] {
    EXPECT_EQ(RebuildWindow(),
              "┌────────────────── Maintenance ──────────────────┐\n"
              "│                                                 │\n" +
                  std::string(c.firstRow) +
                  "│                                                 │\n"
                  "│  Building Indexes...                            │\n"
                  "│                                                 │\n"
                  "│                                                 │\n"
                  "│                                                 │\n"
                  "│                                                 │\n"
                  "│  Done. Press any key to continue...             │\n"
                  "│                                                 │\n"
                  "│                                                 │\n"
                  "└─────────────────────────────────────────────────┘\n");
    EXPECT_EQ(ui::TheConsole().RowText(25).substr(42, 19),
              c.kept ? "SaveFile: QUERY.TXT" : "No SaveFile        ");
  });
  Type("x");
  refdb::FlushCounter = 0;
  RebuildIndexesScreen();
  EXPECT_EQ(app::WindowCount, 3);  // the window is left for the menu to close
  EXPECT_EQ(testsupport::Exists("QUERY.TXT"), c.kept);
  EXPECT_EQ(Key(1), (Entries{{"A1", 1}, {"A3", 3}, {"A4", 4}}));
  EXPECT_EQ(Key(4), (Entries{{"TERM", 1}, {"TERM", 3}, {"TERM", 4}}));
  EXPECT_TRUE(Key(5).empty());
  EXPECT_EQ(refdb::FlushCounter, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFileTest,
    ::testing::Values(
        SaveFileCase{"None", false, "", "│  No SaveFile on disk [QUERY.TXT]                │\n", false},
        // The 40 blanks cover the question and the echoed answer.
        SaveFileCase{"Deleted", true, "y",
                     "│                                                 │\n", false},
        SaveFileCase{"Kept", true, "N",
                     "│  Delete the SaveFile [QUERY.TXT] (y/n)? N       │\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RebuildScreenTest, MoreThanTenSlotsShowTheGaugeAndTheClosingTexts) {
  StoreRecords(12);
  Remove(12);  // 12 slots, 11 live: a deleted slot counts for the gauge
  RefreshSnapshots& snapshots = SnapshotAtRefresh();
  Type("y");
  At([&] {
    EXPECT_EQ(RebuildWindow(),
              "┌────────────────── Maintenance ──────────────────┐\n"
              "│                                                 │\n"
              "│  Indexing completed.                            │\n"
              "│                                                 │\n"
              "│  Four indexes created.                          │\n"
              "│                                                 │\n"
              "│                                                 │\n"
              "│  Cleaning up...                                 │\n"
              "│                                                 │\n"
              "│  Done. Press any key to continue...             │\n"
              "│                                                 │\n"
              "│                                                 │\n"
              "└─────────────────────────────────────────────────┘\n");
  });
  Type("x");
  RebuildIndexesScreen();
  EXPECT_EQ(app::WindowCount, 3);
  EXPECT_EQ(Key(1).size(), 11u);

  // The screens drawn while the progress window was up.
  std::vector<std::string> gauges;
  for (const std::string& screen : snapshots.Snapshots())
    if (screen.find("100% ") != std::string::npos) gauges.push_back(ProgressBox(screen));
  ASSERT_GE(gauges.size(), 2u);
  EXPECT_EQ(gauges.front(),
            "┌───────────┐\n"
            "│100% ░░░░  │\n"
            "│ 90% ░░░░  │\n"
            "│ 80% ░░░░  │\n"
            "│ 70% ░░░░  │\n"
            "│ 60% ░░░░  │\n"
            "│ 50% ░░░░  │\n"
            "│ 40% ░░░░  │\n"
            "│ 30% ░░░░  │\n"
            "│ 20% ░░░░  │\n"
            "│ 10% ░░░░  │\n"
            "│     1234  │\n"
            "│           │\n"
            "│   1=AUTH  │\n"
            "│   2=DESC  │\n"
            "│   3=TITL  │\n"
            "│   4=SUBJ  │\n"
            "└───────────┘\n");
  // One slot per cell (12 div 10): the first record fills the lowest cell of the first pass.
  EXPECT_NE(gauges[1].find("│ 10% ▓░░░  │"), std::string::npos) << gauges[1];
  EXPECT_NE(gauges[1].find("│ 20% ░░░░  │"), std::string::npos) << gauges[1];
  EXPECT_EQ(gauges.back(),
            "┌───────────┐\n"
            "│100% ▓▓▓▓  │\n"
            "│ 90% ▓▓▓▓  │\n"
            "│ 80% ▓▓▓▓  │\n"
            "│ 70% ▓▓▓▓  │\n"
            "│ 60% ▓▓▓▓  │\n"
            "│ 50% ▓▓▓▓  │\n"
            "│ 40% ▓▓▓▓  │\n"
            "│ 30% ▓▓▓▓  │\n"
            "│ 20% ▓▓▓▓  │\n"
            "│ 10% ▓▓▓▓  │\n"
            "│     1234  │\n"
            "│           │\n"
            "│   1=AUTH  │\n"
            "│   2=DESC  │\n"
            "│   3=TITL  │\n"
            "│   4=SUBJ  │\n"
            "└───────────┘\n");
  // Ten cells per pass: the slots after the tenth draw nothing more.
  EXPECT_EQ(gauges.size(), 1u + 4 * 10);
}

TEST_F(RebuildScreenTest, TenSlotsRebuildWithoutTheProgressWindow) {
  StoreRecords(10);
  RefreshSnapshots& snapshots = SnapshotAtRefresh();
  Type("y");
  At([&] { EXPECT_EQ(Box(11, 15, 11, 65), "│  Building Indexes...                            │\n"); });
  Type("x");
  RebuildIndexesScreen();
  for (const std::string& screen : snapshots.Snapshots())
    EXPECT_EQ(screen.find("100% "), std::string::npos);
  EXPECT_EQ(Key(1).size(), 10u);
}

}  // namespace
}  // namespace maint
