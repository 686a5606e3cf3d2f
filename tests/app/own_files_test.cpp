// The program's own files behind a name the user types: every spelling that reaches KARD5.DAT,
// KARD5.IX, the repair's files, KARD.CFG, the manual or the programs is caught, on real files
// with real links; names of other files are free.
#include <unistd.h>

#include "app/own_files.h"
#include "shell_fixture.h"

namespace apptest {
namespace {

class OwnFilesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteFile("KARD5.DAT", std::string(2000, 'd'));
    WriteFile("KARD5.IX", std::string(3000, 'i'));
    WriteFile("KARD5.DOC", "manual\r\n");
    fs::create_directories("sub");
    fs::create_directories("bin");
    fs::create_directories("share/kard5");
    WriteFile("sub/KARD5.DAT", std::string(2000, 'd'));  // a copy elsewhere is another file
    WriteFile("share/kard5/KARD5.DOC", "manual\r\n");
    for (const char* program : {"bin/kard5", "bin/kard5rx", "bin/k5up"}) WriteFile(program, "");
    fs::create_symlink("KARD5.DAT", "tolink.txt");
    fs::create_symlink("../KARD5.IX", "sub/up.ix");
    fs::create_symlink("sub/up.ix", "chain.txt");
    fs::create_symlink("KARD5.SAV", "dangling.txt");  // writing it would create KARD5.SAV
    fs::create_symlink(".", "here");
    fs::create_symlink("sub/KARD5.DAT", "other.txt");
    ASSERT_EQ(link("KARD5.DAT", "sub/hard.txt"), 0);
    app::HomeDirectory = dir_.string();
    app::ProgramPath = (dir_ / "bin/kard5").string();
  }
};

TEST_F(OwnFilesTest, EverySpellingOfAnOwnFileIsCaughtAndOtherNamesAreFree) {
  const std::string dirName = dir_.filename().string();
  struct Case {
    std::string typed;
    std::string own;  // empty: the name is free
  };
  const std::vector<Case> cases = {
      {"KARD5.DAT", "KARD5.DAT"},
      {"kard5.dat", "KARD5.DAT"},
      {"Kard5.Ix", "KARD5.IX"},
      {"./KARD5.DAT", "KARD5.DAT"},
      {"sub/../kard5.dat", "KARD5.DAT"},
      {"sub\\..\\KARD5.IX", "KARD5.IX"},
      {"../" + dirName + "/KARD5.DAT", "KARD5.DAT"},
      {(dir_ / "KARD5.DAT").string(), "KARD5.DAT"},
      {"here/kard5.dat", "KARD5.DAT"},
      {"tolink.txt", "KARD5.DAT"},
      {"chain.txt", "KARD5.IX"},
      {"dangling.txt", "KARD5.SAV"},
      {"sub/hard.txt", "KARD5.DAT"},
      {"KARD5.DIA", "KARD5.DIA"},
      {"kard5.sav", "KARD5.SAV"},
      {"KARD5.msg", "KARD5.MSG"},
      {"kard.cfg", "KARD.CFG"},
      {"kard5.doc", "KARD5.DOC"},
      {"share/kard5/KARD5.DOC", "KARD5.DOC"},
      {"bin/kard5", "kard5"},
      {"bin/KARD5RX", "kard5rx"},
      {"bin/k5up", "k5up"},
      {"bin/k5tool", "k5tool"},
      {"OUT.TXT", ""},
      {"KARD5.TXT", ""},
      {"KARD5.DAT.TXT", ""},
      {"sub/KARD5.DAT", ""},
      {"other.txt", ""},
      {"kard5", ""},
      {"bin/viewer", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(app::OwnFileBehind(c.typed), c.own) << c.typed;
}

TEST_F(OwnFilesTest, TheViewerInstallationMayWriteKardCfgButNotThroughALink) {
  fs::create_symlink("KARD5.DAT", "cfglink");
  EXPECT_EQ(app::OwnFileBehind("KARD.CFG", true), "");
  EXPECT_EQ(app::OwnFileBehind("cfglink", true), "KARD5.DAT");
  fs::create_symlink("KARD5.IX", "KARD.CFG");
  EXPECT_EQ(app::OwnFileBehind("KARD.CFG", true), "KARD5.IX");
}

TEST_F(OwnFilesTest, TheDatabaseFilesAreThoseOfHomeDirectory) {
  // A screen that runs in another directory still protects the database it opened.
  fs::current_path("sub");
  EXPECT_EQ(app::OwnFileBehind("../KARD5.DAT"), "KARD5.DAT");
  EXPECT_EQ(app::OwnFileBehind("KARD5.DAT"), "");
}

}  // namespace
}  // namespace apptest
