// The search menu: its window, items and colours, the highlight opening on QUIT every time,
// Esc, and which search each item runs under which label.
#include <gtest/gtest.h>

#include <string>

#include "search/search_menu.h"
#include "tests/search/search_fixture.h"

namespace search {
namespace {

using namespace ui;

class SearchMenuTest : public searchtest::SearchTest {
 protected:
  // The menu as it opens, its highlight on item 10.
  void ExpectFreshMenu() {
    EXPECT_EQ(Rows(4, 16),
              "  │    ┌───── Select Search Type ──────┐                                    │\n"
              "  │    │  AUTHOR Search     [INDEXED]  │                                    │\n"
              "  │    │  TITLE Search      [INDEXED]  │                                    │\n"
              "  │    │  PUBLISHER Search             │                                    │\n"
              "  │    │  CLASSIFICATION Search        │                                    │\n"
              "  │    │  SUBJECT Search    [INDEXED]  │                                    │\n"
              "  └────│  DESCRIPTOR(s)     [INDEXED]  │────────────────────────────────────┘\n"
              "       │  Boolean DESCRIPTOR Search    │\n"
              "       │  NOTE field(s) Search         │\n"
              "       │  FULL Search (All Fields)     │──────────────────────────────╖\n"
              "       │  QUIT to Main Menu            │                              ║\n"
              "       └───────────────────────────────┘                              ║\n"
              "         ║                                                            ║\n");
    // Items white on blue, frame and title light grey on blue, the highlight bar black on
    // light grey across the interior, the shadow light grey on black.
    const std::map<std::uint8_t, char> legend = {{0x1F, 'w'}, {0x17, 'f'}, {0x70, 'h'}, {0x07, 's'}};
    EXPECT_EQ(AttrRun(4, 8, 33, legend), std::string(33, 'f'));
    EXPECT_EQ(AttrRun(13, 8, 35, legend), "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwfss");
    EXPECT_EQ(AttrRun(14, 8, 35, legend), "fhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhfss");
    EXPECT_EQ(AttrRun(15, 8, 35, legend), "fffffffffffffffffffffffffffffffffss");
    EXPECT_EQ(AttrRun(16, 10, 33, legend), std::string(33, 's'));
    EXPECT_EQ(app::WindowCount, 3);
    EXPECT_EQ(TheConsole().GetCursorShape(), CursorShape::Hidden);
  }
};

TEST_F(SearchMenuTest, OpensWithTheHighlightOnQuitAndReturnsWithTheScreenBeneathRestored) {
  At([&] { ExpectFreshMenu(); });
  Keys({KeyUp, KeyUp});  // the highlight moves; Esc shows the menu anew, on item 10 again
  At([&] { EXPECT_EQ(AttrAt(12, 20), 0x70); });
  Keys({KeyEsc});
  At([&] { ExpectFreshMenu(); });
  Keys({KeyUp, KeyEnter});  // item 9 runs the full search; an empty query ends it
  At([&] { EXPECT_EQ(SearchLabel, " Full [All Fields] "); });
  Keys({KeyEnter});
  At([&] { ExpectFreshMenu(); });
  Keys({KeyEnter});  // QUIT to Main Menu
  SearchMenu();
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(TheConsole().ScreenText(), underneath_);
}

// Each item's hot key, the label it runs under, and its query window: the field's screen row,
// first column and width.
struct ItemCase {
  const char* key;
  const char* label;
  int fieldRow;
  int fieldColumn;
  int fieldWidth;
};

class SearchMenuItemTest : public SearchMenuTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(SearchMenuItemTest, RunsItsSearchUnderItsLabel) {
  const ItemCase& item = GetParam();
  Type(item.key);
  At([&] {
    EXPECT_EQ(SearchLabel, item.label);
    EXPECT_EQ(AttrAt(item.fieldRow, item.fieldColumn), 0x70);
    EXPECT_EQ(AttrAt(item.fieldRow, item.fieldColumn + item.fieldWidth - 1), 0x70);
    EXPECT_NE(AttrAt(item.fieldRow, item.fieldColumn + item.fieldWidth), 0x70);
    EXPECT_NE(AttrAt(item.fieldRow, item.fieldColumn - 1), 0x70);
    EXPECT_EQ(TheConsole().CursorRow(), item.fieldRow);
    EXPECT_EQ(TheConsole().CursorColumn(), item.fieldColumn);
  });
  Keys({KeyEsc});  // an empty query: back to a freshly drawn menu
  At([&] { ExpectFreshMenu(); });
  Type("q");
  SearchMenu();
  EXPECT_EQ(app::WindowCount, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Items, SearchMenuItemTest,
    ::testing::Values(ItemCase{"a", " AUTHOR Search ", 22, 20, 20},
                      ItemCase{"T", " TITLE Search  ", 22, 20, 25},
                      ItemCase{"p", " PUBLISHER Search ", 22, 20, 57},
                      ItemCase{"c", " CLASSIFICATION Search ", 22, 20, 40},
                      ItemCase{"s", " Subject Search  ", 22, 20, 30},
                      ItemCase{"d", " Descriptor Search ", 22, 20, 20},
                      ItemCase{"b", "Boolean / Descriptor ", 22, 13, 60},
                      ItemCase{"n", " Note Search ", 22, 20, 57},
                      ItemCase{"F", " Full [All Fields] ", 22, 20, 57}),
    [](const ::testing::TestParamInfo<ItemCase>& info) {
      return std::string("Key_") + info.param.key;
    });

TEST_F(SearchMenuTest, TheQueryWindowOfTheIndexedAndFieldSearches) {
  Type("a");
  At([&] {
    EXPECT_EQ(Rows(21, 23),
              "  ┌─────────────────────────────────────────────────────────────────────────┐\n"
              "  │Enter query >>                                                           │\n"
              "  └─────────────────────────────────────────────────────────────────────────┘\n");
    // White on blue, the field black on light grey at columns 20 to 39 (the author key is 20
    // long), the shadow two columns right and one row below.
    const std::map<std::uint8_t, char> legend = {{0x1F, 'w'}, {0x70, 'h'}, {0x07, 's'}};
    EXPECT_EQ(AttrRun(22, 3, 77, legend),
              std::string(17, 'w') + std::string(20, 'h') + std::string(38, 'w') + "ss");
    EXPECT_EQ(AttrRun(24, 5, 75, legend), std::string(75, 's'));
  });
  Keys({KeyEsc});
  Type("q");
  SearchMenu();
}

}  // namespace
}  // namespace search
