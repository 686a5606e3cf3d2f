// The main menu in both modes, the items the shell runs itself (INFORMATION, QUIT), the items
// not built yet, and the exit screen.
#include "app/menus.h"
#include "shell_fixture.h"

namespace apptest {
namespace {

// Screen rows of the main menu's items: the window's interior starts at row 14.
constexpr int kFirstItemRow = 14;
int ItemRow(int item) { return kFirstItemRow + item - 1; }

TEST_F(ShellTest, ReadOnlyModeDisablesListAddAndView) {
  std::vector<std::uint8_t> itemColours;
  int defaultItem = 0;
  keys_->PushAction([&] {
    for (int item = 1; item <= 8; ++item) itemColours.push_back(AttrAt(ItemRow(item), 13));
  });
  // L, A and V are hot keys of disabled items: nothing happens; Down wraps from QUIT to SEARCH.
  keys_->PushKeys({'l', 'a', 'v', ui::KeyDown});
  keys_->PushAction([&] { defaultItem = AttrAt(ItemRow(3), 13) == 0x70 ? 3 : 0; });
  keys_->PushKeys({ui::KeyUp, ui::KeyEnter});
  EXPECT_EQ(Run({"p"}), 0);

  const std::vector<std::uint8_t> expected = {0x18, 0x18, 0x1F, 0x1F, 0x18, 0x1F, 0x1F, 0x70};
  EXPECT_EQ(itemColours, expected);
  EXPECT_EQ(defaultItem, 3);
  EXPECT_EQ(app::MainMenuRecord.EnableString, "00110111");
  EXPECT_TRUE(app::QuitRequested);
}

TEST_F(ShellTest, NormalModeEnablesEveryItem) {
  std::vector<std::uint8_t> itemColours;
  keys_->PushAction([&] {
    for (int item = 1; item <= 8; ++item) itemColours.push_back(AttrAt(ItemRow(item), 13));
  });
  keys_->PushKey('q');
  Run();
  const std::vector<std::uint8_t> expected = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x70};
  EXPECT_EQ(itemColours, expected);
  EXPECT_EQ(app::MainMenuRecord.EnableString, "11111111");
}

TEST_F(ShellTest, EscapeRunsTheMenuAgainOnQuit) {
  std::uint8_t movedTo = 0, afterEscape = 0;
  keys_->PushKeys({ui::KeyHome, ui::KeyDown});
  keys_->PushAction([&] { movedTo = AttrAt(ItemRow(2), 13); });
  keys_->PushKey(ui::KeyEsc);
  keys_->PushAction([&] { afterEscape = AttrAt(ItemRow(8), 13); });
  keys_->PushKey(ui::KeyEnter);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(movedTo, 0x70);
  EXPECT_EQ(afterEscape, 0x70);
  EXPECT_TRUE(fs::exists("KARD5.DAT"));
}

TEST_F(ShellTest, SearchExportViewMaintenanceOpenTheirScreensAndComeBack) {
  // Each item opens its own screen above the main menu; leaving it (Q on its menu, Esc at the
  // file kind prompt of VIEW) comes back to a fresh main menu with only the logo and the menu.
  struct Case {
    ui::KeyCode item;
    ui::KeyCode leave;
  };
  std::vector<int> inside, after;
  for (Case c : {Case{'s', 'q'}, Case{'e', 'q'}, Case{'v', ui::KeyEsc}, Case{'m', 'q'}}) {
    keys_->PushKey(c.item);
    keys_->PushAction([&] { inside.push_back(ui::WindowDepth()); });
    keys_->PushKey(c.leave);
    keys_->PushAction([&] { after.push_back(ui::WindowDepth() * 10 + app::WindowCount); });
  }
  keys_->PushKey('q');
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(inside.size(), 4u);
  for (int depth : inside) EXPECT_GT(depth, 2) << "the item opened no window of its own";
  EXPECT_EQ(after, (std::vector<int>{22, 22, 22, 22}));
}

TEST_F(ShellTest, QuitClosesTheDatabaseAndShowsTheExitScreen) {
  std::string exitScreen;
  keys_->PushAction([&] {
    // A screen's work, left unflushed: QUIT must write it.
    AddTestRecord(1);
    AddTestRecord(2);
  });
  keys_->PushKey('Q');
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(refdb::Database, nullptr);
  EXPECT_EQ(app::WindowCount, 0);
  EXPECT_EQ(ui::WindowDepth(), 0);
  // The closing window was on the terminal with its text while the files were closed.
  const ui::Frame* closing = ui::testing::FirstFrameWithBox(*keys_, 10, 6, 14, 27);
  ASSERT_NE(closing, nullptr);
  EXPECT_TRUE(closing->Shows("│ Closing files...   │"));
  EXPECT_EQ(Cp(1).substr(0, 48), "KARD5 Version 5.0 - Literature Reference Manager");
  EXPECT_EQ(Row(2), std::string(80, ' '));
  EXPECT_NE(Row(3).find("KARD5.DAT"), std::string::npos);
  EXPECT_EQ(Row(4), std::string(80, ' '));
  EXPECT_EQ(Row(5), std::string(80, ' '));
  EXPECT_EQ(Cp(6).substr(0, 27), "Compile date: May 16, 1991 ");
  EXPECT_EQ(AttrAt(6, 1), 0x0F);
  EXPECT_EQ(ui::TheConsole().GetCursorShape(), ui::CursorShape::Underline);
  ASSERT_FALSE(keys_->Delays().empty());
  EXPECT_EQ(keys_->Delays().back(), 1500);
  EXPECT_EQ(OpenAgainAndCount(), 2);
}

TEST_F(ShellTest, HelpShowsTheManualOfTheCurrentDirectory) {
  WriteFile("kard5.doc", "First line of the manual\r\nSecond \x81" "ber line\r\n");
  std::string status, firstLine, secondLine, restored;
  keys_->PushKey('i');
  keys_->PushAction([&] {
    status = ui::TheConsole().RowCp437(25);
    firstLine = Row(3);
    secondLine = Row(4);
  });
  keys_->PushKey(ui::KeyEsc);
  keys_->PushAction([&] { restored = ui::TheConsole().RowCp437(25); });
  keys_->PushKey('q');
  Run();
  EXPECT_EQ(status,
            " F5 = Toggle ZOOM  ALT-F5 = Resize  CTRL-F5 = Move    PgUp/PgDn     ESC = Close ");
  EXPECT_NE(firstLine.find("First line of the manual"), std::string::npos);
  EXPECT_NE(secondLine.find("Second über line"), std::string::npos);
  EXPECT_EQ(restored.substr(0, 42), " KARD5 5.0 - Literature Reference Manager ");
}

TEST_F(ShellTest, F1OpensTheHelpAndF10Quits) {
  WriteFile("KARD5.DOC", "First line of the manual\r\n");
  std::string firstLine;
  keys_->PushKey(ui::KeyF1);
  keys_->PushAction([&] { firstLine = Row(3); });
  keys_->PushKeys({ui::KeyEsc, ui::KeyF10});
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(firstLine.find("First line of the manual"), std::string::npos);
  EXPECT_EQ(refdb::Database, nullptr) << "F10 closed the database as QUIT does";
  EXPECT_EQ(Cp(1).substr(0, 48), "KARD5 Version 5.0 - Literature Reference Manager");
}

TEST_F(ShellTest, HelpFallsBackToTheShareDirectory) {
  fs::create_directory("share");
  WriteFile("share/KARD5.DOC", "The installed manual\r\n");
  options_.helpDirectories = {"/nonexistent", (dir_ / "share").string()};
  std::string firstLine;
  keys_->PushKey('i');
  keys_->PushAction([&] { firstLine = Row(3); });
  keys_->PushKeys({ui::KeyEsc, 'q'});
  Run();
  EXPECT_NE(firstLine.find("The installed manual"), std::string::npos);
}

TEST_F(ShellTest, MissingHelpShowsTheErrorWindow) {
  std::string line1, line2;
  std::uint8_t colour = 0;
  int windows = 0;
  keys_->PushKey('i');
  keys_->PushAction([&] {
    line1 = Cp(12).substr(11, 27);
    line2 = Cp(13).substr(11, 28);
    colour = AttrAt(12, 12);
    windows = app::WindowCount;
  });
  keys_->PushKey(ui::KeyF1);  // any key
  keys_->PushAction([&] { windows = windows * 10 + app::WindowCount; });
  keys_->PushKey('q');
  Run();
  EXPECT_EQ(line1, "Error. KARD5.DOC not found.");
  EXPECT_EQ(line2, "Press any key to continue...");
  EXPECT_EQ(colour, 0x4F);
  EXPECT_EQ(windows, 32);  // logo, menu and the error window; then logo and menu again
}

TEST(BuiltProgramTest, TheBuildTreeCarriesTheManual) {
  // ./build/kard5 run from a fresh build finds build/share/kard5/KARD5.DOC.
  std::string manual = std::string(KARD5_BUILD_DIR) + "/share/kard5/KARD5.DOC";
  std::string text = ReadFile(manual);
  ASSERT_FALSE(text.empty()) << manual;
  EXPECT_NE(text.find("KARD5_PRINTER"), std::string::npos);
  EXPECT_NE(text.find("kard5rx"), std::string::npos);
  EXPECT_NE(text.find("k5up"), std::string::npos);
  // Code page 437 with CR LF: every line feed follows a carriage return, and the box
  // characters are single bytes.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_EQ(text[at - 1], '\r') << "at byte " << at;
  EXPECT_NE(text.find('\xC4'), std::string::npos);
  EXPECT_EQ(text.find("\xE2\x94"), std::string::npos);  // no UTF-8 box drawing
}

}  // namespace
}  // namespace apptest
