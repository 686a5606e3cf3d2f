// Every export dialogue refuses a name that reaches the database or another file of the
// program: typed names (the export menu's, the reference list's, the user-selected export's)
// and the fixed names of the other items and of the SaveFile when a link leads them there. The
// database still opens with every record afterwards and nothing was created beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/record_text.h"
#include "app/save_file.h"
#include "export/export_menu.h"
#include "export/reference_list.h"
#include "export/user_select.h"
#include "report/user_select.h"
#include "tests/export/export_fixture.h"

namespace exports {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

// Drives the export dialogues with scripted keys and shows that a name leading to one of KARD5's
// own files is turned down, by whichever spelling or link it gets there. Keys and screen checks
// are queued first with Type and At; the dialogue called afterwards works through them in that
// order, and ScriptLeft proves that none remain. The fixture stores two records and opens the menu
// windows, which gives the screen and window count to compare with later. Each test ends with
// ExpectDatabaseWhole, which reopens the database and counts those two records.
class OwnFileRefusalTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    Store({{Field::A1, "Adams, A."}, {Field::T1, "The art of war"}, {Field::SU, "Strategy"},
           {Field::DE, "war"}});
    Store({{Field::A1, "Baker, B."}, {Field::T1, "Art history"}, {Field::SU, "Art"}});
    refdb::CountedFlush();
    OpenMainMenuWindows();
  }
  void TearDown() override {
    // The user-selected export marks records through shared selection flags. They are cleared
    // before the base fixture is torn down, so that no mark reaches the next test.
    report::ClearSelectionFlags(Reports());
    ExportTest::TearDown();
  }
  // Closing and opening again is what the next start does.
  void ExpectDatabaseWhole() {
    // An ASSERT in a helper leaves just the helper, not the test that called it. The tests
    // therefore call this last, with nothing after it that would need an open database.
    ASSERT_TRUE(refdb::CloseDatabase());
    ASSERT_TRUE(refdb::OpenDatabase()) << recstore::IsamError;
    EXPECT_EQ(recstore::RecordsInUse(refdb::Database), 2);
    // A lower bound that a listing of two short records would not reach, so a data file replaced
    // by export text shows up here.
    EXPECT_GE(fs::file_size("KARD5.DAT"), 3000u);
    EXPECT_FALSE(fs::exists("KARD5.SAV"));
    EXPECT_FALSE(fs::exists("KARD5.DIA"));
  }
};

TEST_F(OwnFileRefusalTest, TheExportMenuRefusesTheNameAndWritesNothing) {
  const std::string dirName = dir_.Path().filename().string();
  struct Case {
    const char* item;
    std::string typed;
    std::string shown;
  };
  // Four ways to reach an own file: another letter case, a "./" prefix, a detour through the
  // parent directory, and a symbolic link. KARD5.SAV is refused although it does not exist, so the
  // check cannot rest on finding the file. The message shows the own file's name, not the typed
  // one.
  const std::vector<Case> cases = {
      {"a", "kard5.dat", "KARD5.DAT"},
      {"b", "./KARD5.IX", "KARD5.IX"},
      {"i", "../" + dirName + "/Kard5.Sav", "KARD5.SAV"},
      {"j", "tolink.txt", "KARD5.DAT"},
  };
  fs::create_symlink("KARD5.DAT", "tolink.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Type(c.item);
    Type("y");
    Type(c.typed + "\r");
    At([&] {
      // The box puts one blank on either side of the text, hence the 2 added: for KARD5.DAT the
      // message has 39 characters and 41 cells are compared.
      const std::string refusal = "Refused: that is " + c.shown + ". Press a key";
      EXPECT_EQ(Cells(16, 4, static_cast<int>(refusal.size()) + 2), " " + refusal + " ");
      EXPECT_EQ(AttrAt(16, 10), 0x4F);
    });
    Type("x");
    ExportMenu();
    EXPECT_EQ(app::WindowCount, 2);
    EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
    // A key left over here would be read as the first answer of the next case.
    EXPECT_EQ(console_->ScriptLeft(), 0u);
  }
  ExpectDatabaseWhole();
}

TEST_F(OwnFileRefusalTest, TheReferenceListAsksAgain) {
  Type("tf");
  Type("art\r");
  // The refusal keeps the topic and format already given: after one key, just the file name is
  // asked for again, and list.txt completes the same run.
  Type("kard5.sav\r");
  At([&] {
    EXPECT_EQ(Cells(18, 5, 47), "File kard5.sav is KARD5.SAV, KARD5's own file. ");
    EXPECT_EQ(Cells(19, 5, 29), "Press any key to try again...");
  });
  Type("x");
  Type("list.txt\r");
  Type("x");
  ReferenceList();
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  EXPECT_TRUE(fs::exists("list.txt"));
  ExpectDatabaseWhole();
}

TEST_F(OwnFileRefusalTest, TheUserSelectedExportAsksAgain) {
  // A hard link has a path of its own and no target to follow, so it can be recognised only by
  // comparing the identity of the file itself, not its name.
  ASSERT_EQ(link("KARD5.IX", "hard.txt"), 0);
  Type("y12\ry1");
  Type("hard.txt\r");
  At([&] {
    EXPECT_EQ(Cells(20, 5, 72),
              "That is KARD5.IX, KARD5's own file. Press any key to try again...       ");
  });
  Type("x");
  Type("users.txt\ra");
  UserSelectedExport();
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  EXPECT_TRUE(fs::exists("users.txt"));
  // Still two names for one file: the index was neither deleted nor replaced by a new file under
  // its old name.
  EXPECT_EQ(fs::hard_link_count("KARD5.IX"), 2u);
  ExpectDatabaseWhole();
}

TEST_F(OwnFileRefusalTest, AFixedNameThatLeadsToAnOwnFileGetsTheErrorBox) {
  struct Case {
    const char* keys;  // the export item, or empty for the SaveFile
    const char* name;
    const char* target;
  };
  const std::vector<Case> cases = {
      {"ed", "TIBRIEF.TXT", "KARD5.DAT"},
      {"k", "ATCLIST.TXT", "KARD5.IX"},
      {"h", "KEYWORD.TXT", "KARD5.SAV"},  // a dangling link would create KARD5.SAV
      {"", "QUERY.TXT", "KARD5.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_symlink(c.target, c.name);
    Type(c.keys);
    At([&] {
      const std::string first = std::string("Error!  ") + c.name + " leads to " + c.target + ".";
      EXPECT_EQ(Cells(6, 7, static_cast<int>(first.size())), first);
      EXPECT_EQ(Cells(7, 7, 34), "Nothing was written. Press any key");
      EXPECT_EQ(AttrAt(6, 8), 0x4F);
    });
    Type("x");
    // The SaveFile has no export menu item, so its case queues no item key and sends record 1
    // directly.
    if (*c.keys != '\0') {
      ExportMenu();
    } else {
      app::RecordBuffer = Stored(1);
      SendToSaveFile();
    }
    EXPECT_EQ(console_->ScriptLeft(), 0u);
    EXPECT_EQ(app::WindowCount, 2);
    EXPECT_EQ(ui::TheConsole().ScreenText(), screenWithMenu_);
    // Removing a symbolic link deletes the link and leaves its target, so the database files are
    // still there for the final check.
    fs::remove(c.name);
  }
  ExpectDatabaseWhole();
}

}  // namespace
}  // namespace exports
