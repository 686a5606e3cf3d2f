// The maintenance menu in both states of the viewer link, its items, the uninstall item, the
// installation dialogue (KARD.CFG byte for byte), and the shell run as a real child program.
#include <gtest/gtest.h>

#include <unistd.h>

#include "maint/maintenance.h"
#include "maint/viewer.h"
#include "tests/maint/maint_fixture.h"

extern char** environ;

namespace maint {
namespace {

using mainttest::CapturedStdout;
using mainttest::ScopedEnv;
using refdb::Field;

class MaintenanceTest : public mainttest::MaintTest {
 protected:
  // The maintenance window with its frame: rows 4 to 11, columns 44 to 77.
  static std::string MenuWindow() { return Box(4, 44, 11, 77); }
};

struct MenuCase {
  const char* name;
  bool linked;            // KARD.CFG exists
  const char* editorPath;
  const char* installItem;
  const char* attributes;  // the interior rows, columns 45 to 76
};

class MenuTest : public MaintenanceTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuTest, ShowsItsSixItemsAndEscShowsItAgain) {
  const MenuCase& c = GetParam();
  if (c.linked) WriteFile("KARD.CFG", std::string(c.editorPath) + "\r\n");
  app::EditorPath = c.editorPath;
  const std::string before = ui::TheConsole().ScreenText();
  auto check = [&] {
    EXPECT_EQ(MenuWindow(),
              "┌───────── Maintenance ──────────┐\n"
              "│ GLOBAL Change (SUBJECTS)       │\n"
              "│ REBUILD Indexes                │\n"
              "│ SHELL to DOS                   │\n"
              "│ " + std::string(c.installItem) + " │\n"
              "│ UNINSTALL External Edit/Viewer │\n"
              "│ Quit to Main Menu              │\n"
              "└────────────────────────────────┘\n");
    EXPECT_EQ(AttrBox(5, 45, 10, 76, {{0x1F, 'w'}, {0x70, 'H'}, {0x18, 'd'}}), c.attributes);
    EXPECT_EQ(AttrBox(4, 44, 4, 77, {{0x17, 'f'}}), std::string(34, 'f') + "\n");
  };
  At(check);
  if (!c.linked) Type("u");  // the hot key of a disabled item does nothing
  Keys({ui::KeyDown, ui::KeyEsc});
  At(check);  // again on the default item
  Type("q");
  MaintenanceMenu();
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), before);
  EXPECT_EQ(testsupport::Exists("KARD.CFG"), c.linked);
}

INSTANTIATE_TEST_SUITE_P(
    States, MenuTest,
    ::testing::Values(
        MenuCase{"NoLink", false, "", "INSTALL External Editor/Viewer",
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wddddddddddddddddddddddddddddddw\n"
                 "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH\n"},
        MenuCase{"Linked", true, "/usr/bin/less", "INSTALL [NEW] Editor/Viewer   ",
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\n"
                 "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MaintenanceTest, TheSubjectChangeAndTheRebuildReturnWithTheirWindowsClosed) {
  Store({{Field::A1, "Smith"}});
  recstore::IndexClear(refdb::Database, refdb::AuthorKeyNumber);
  const std::string before = ui::TheConsole().ScreenText();
  Type("g");
  At([&] { EXPECT_NE(Rows(2, 2).find("GLOBAL CHANGE"), std::string::npos); });
  Type("n");
  MaintenanceMenu();
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), before);

  Type("r");
  Type("y");
  At([&] { EXPECT_NE(Rows(16, 16).find("Done. Press any key"), std::string::npos); });
  Type("x");
  MaintenanceMenu();
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(Key(1), (testsupport::Entries{{"SMITH", 1}}));
}

TEST_F(MaintenanceTest, UninstallDeletesKardCfgAndSaysSoForAMoment) {
  WriteFile("KARD.CFG", "/usr/bin/less\r\n");
  app::EditorPath = "/usr/bin/less";
  auto& snapshots = SnapshotAtDelay(700);
  const std::string before = ui::TheConsole().ScreenText();
  Type("u");
  MaintenanceMenu();
  EXPECT_FALSE(testsupport::Exists("KARD.CFG"));
  EXPECT_EQ(app::EditorPath, "");
  ASSERT_EQ(snapshots.Snapshots().size(), 1u);
  EXPECT_EQ(SnapshotBox(snapshots.Snapshots()[0], 9, 6, 11, 40),
            "┌─────────────────────────────────┐\n"
            "│ Link to external editor removed │\n"
            "└─────────────────────────────────┘\n");
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::TheConsole().ScreenText(), before);
}

}  // namespace
}  // namespace maint
