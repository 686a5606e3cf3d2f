#include "ui/menu.h"

#include <gtest/gtest.h>

#include "screen_helpers.h"
#include "ui/console.h"
#include "ui/headless.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace ui {
namespace {

class PopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = &UseHeadless();
    TheConsole().Fill(1, 1, 25, 80, 0xB1, 0x0F);
    // The main menu window of the program: 10 x 62 at (13, 10), double vertical lines.
    ASSERT_TRUE(OpenWindow(13, 10, 10, 62, {0x1F, 0x17, 4, 0x07, 2, 0}));
    TitleWindow(2, 0x17, " Main Menu ");
    const char* items[] = {
        "LIST       Sequential view of database (last record first)",
        "ADD                          Enter an item in the database",
        "SEARCH                  Search for an item in the database",
        "EXPORT                              Reports/Bibliographies",
        "VIEW                                   View any ASCII file",
        "MAINTENANCE     ReIndex/Global Change/Install Editor/Shell",
        "INFORMATION                                 Help with KARD",
        "QUIT                                           Quit to DOS",
    };
    for (int i = 0; i < 8; ++i) menu_.Items[i] = items[i];
    menu_.EnableString = "11111111";
    menu_.ItemCount = 8;
    menu_.DefaultItem = 8;
    menu_.CurrentItem = 0;
    menu_.HighlightAttr = Attribute(0, 7);
    menu_.HotKeyAttr = Attribute(15, 1);
    menu_.DisabledAttr = Attribute(8, 1);
    menu_.HighlightStyle = 1;
    menu_.HotKeys = true;
  }
  // Keys and checks behind the point where the menu returned never ran.
  void TearDown() override {
    EXPECT_EQ(keys_->ScriptLeft(), 0u) << "keys left unused; the screen was:\n" << TheConsole().Dump();
  }
  // Runs the menu with the keys and returns the chosen item.
  int Run(std::initializer_list<KeyCode> keys) {
    keys_->PushKeys(keys);
    PopupMenu(menu_);
    return menu_.CurrentItem;
  }
  HeadlessBackend* keys_ = nullptr;
  MenuRecord menu_;
};

TEST_F(PopupMenuTest, MainMenuScreenWithTheBarOnTheDefaultItem) {
  keys_->PushAction([] {
    std::string sh = "▒";
    auto rep = [](const std::string& s, int n) {
      std::string o;
      for (int i = 0; i < n; ++i) o += s;
      return o;
    };
    std::string left = rep(sh, 9) + "║ ";
    std::string right = " ║" + rep(sh, 9) + "\n";
    EXPECT_EQ(testing::Rows(13, 23),
              rep(sh, 9) + "╓" + rep("─", 24) + " Main Menu " + rep("─", 25) + "╖" + rep(sh, 9) + "\n" +
              left + "LIST       Sequential view of database (last record first)" + right +
              left + "ADD                          Enter an item in the database" + right +
              left + "SEARCH                  Search for an item in the database" + right +
              left + "EXPORT                              Reports/Bibliographies" + right +
              left + "VIEW                                   View any ASCII file" + right +
              left + "MAINTENANCE     ReIndex/Global Change/Install Editor/Shell" + right +
              left + "INFORMATION                                 Help with KARD" + right +
              left + "QUIT                                           Quit to DOS" + right +
              rep(sh, 9) + "╙" + rep("─", 60) + "╜" + rep(sh, 9) + "\n" + rep(sh, 80) + "\n");
    // Row 21 (item 8) carries the bar across the interior; hot keys in 'k' elsewhere.
    std::string grid = AttributeGrid({{0x1F, 't'}, {0x70, 'b'}, {0x17, 'f'}, {0x0F, '.'}, {0x07, 's'}},
                                     '?', 14, 21);
    std::string body = std::string(9, '.') + "f" + std::string(60, 't') + "fss" +
                       std::string(7, '.') + "\n";
    std::string bar = std::string(9, '.') + "f" + std::string(60, 'b') + "fss" + std::string(7, '.') + "\n";
    std::string expected;
    for (int i = 0; i < 7; ++i) expected += body;
    expected += bar;
    EXPECT_EQ(grid, expected);
    EXPECT_EQ(TheConsole().At(14, 12).attr, 0x1F) << "hot key of LIST in 15 on 1";
  });
  EXPECT_EQ(Run({KeyEnter}), 8);
}

TEST_F(PopupMenuTest, MovementSkipsDisabledItemsAndWraps) {
  menu_.EnableString = "00110111";  // read-only mode: LIST, ADD and VIEW disabled
  EXPECT_EQ(Run({KeyDown, KeyEnter}), 3) << "Down from QUIT wraps past the disabled 1 and 2";
  menu_.CurrentItem = 0;
  EXPECT_EQ(Run({KeyUp, KeyUp, KeyUp, KeyUp, KeyEnter}), 3) << "8 7 6 4 3";
  menu_.CurrentItem = 0;
  EXPECT_EQ(Run({KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyEnter}), 8) << "3 wraps up to 8";
  menu_.CurrentItem = 0;
  EXPECT_EQ(Run({KeyHome, KeyEnter}), 3);
  menu_.CurrentItem = 4;
  EXPECT_EQ(Run({KeyEnd, KeyEnter}), 8);
  menu_.CurrentItem = 0;
  EXPECT_EQ(Run({'l', 'a', 'v', KeyEnter}), 8) << "hot keys of disabled items do nothing";
  // Disabled items are drawn in the disabled attribute without a hot key.
  EXPECT_EQ(TheConsole().At(14, 12).attr, 0x18);
  EXPECT_EQ(TheConsole().At(14, 20).attr, 0x18);
}

TEST_F(PopupMenuTest, EscHotKeysAndTheStartingItem) {
  EXPECT_EQ(Run({KeyUp, KeyEsc}), 0);
  // Current item 0 on entry starts on the default item again.
  EXPECT_EQ(Run({KeyEnter}), 8);
  // A hot key in either case chooses and ends at once; it becomes the default.
  EXPECT_EQ(Run({'s'}), 3);
  EXPECT_EQ(menu_.DefaultItem, 3);
  menu_.CurrentItem = 0;
  EXPECT_EQ(Run({KeyEnter}), 3);
  // Several items with the same first letter: the last one wins.
  menu_.Items[0] = "MARK";
  EXPECT_EQ(Run({'M'}), 6);
  // A current item given on entry is kept; one out of range falls back to the default.
  menu_.CurrentItem = 2;
  EXPECT_EQ(Run({KeyEnter}), 2);
  menu_.CurrentItem = 12;
  EXPECT_EQ(Run({KeyEnter}), 6);
  // Default item 0 means item 1; keys other than the menu's are ignored.
  menu_.DefaultItem = 0;
  menu_.CurrentItem = 0;
  EXPECT_EQ(Run({KeyF5, 'z', KeyEnter}), 1);
  // An enable string shorter than the item count leaves the rest enabled.
  menu_.EnableString = "0000000";
  menu_.CurrentItem = 0;
  EXPECT_EQ(Run({KeyDown, KeyDown, KeyEnter}), 8);
}

}  // namespace
}  // namespace ui
