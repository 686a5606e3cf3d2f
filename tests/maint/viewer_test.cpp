// The linked viewer run as a real child program (the program search and KARD.CFG are tested
// with the viewer link, tests/viewer).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "maint/viewer.h"
#include "tests/maint/maint_fixture.h"

namespace maint {
namespace {

using mainttest::CapturedStdout;
using mainttest::ScopedEnv;
namespace fs = std::filesystem;

class RunViewerTest : public mainttest::MaintTest {
 protected:
  void SetUp() override {
    MaintTest::SetUp();
    Store({{refdb::Field::A1, "Kept"}});
    WriteFile("REPORT.TXT", "line\r\n");
    // The caller (file viewing) flushes and closes the database first.
    ASSERT_TRUE(refdb::CloseDatabase());
    before_ = ui::TheConsole().ScreenText();
  }
  // A viewer that notes how it was started.
  std::string Viewer(const std::string& name) {
    return Script(name, "{ echo \"run $0 args=$#\"; for a in \"$@\"; do echo \"[$a]\"; done; "
                        "echo \"pwd=$(pwd)\"; } > " + InDir("record.txt") + "\n");
  }
  std::string Record() { return testsupport::ReadFile(InDir("record.txt")); }
  void Run(const std::string& file) {
    CapturedStdout out(InDir("out.txt"));
    RunViewer(file);
  }
  void ExpectBack() {
    EXPECT_EQ(console_->Suspends(), 1);
    EXPECT_EQ(console_->Resumes(), 1);
    EXPECT_EQ(ui::TheConsole().ScreenText(), before_);
    EXPECT_EQ(ui::TheConsole().GetCursorShape(), ui::CursorShape::Hidden);
    EXPECT_EQ(fs::current_path(), dir_.Path());
    ASSERT_NE(refdb::Database, nullptr);
    EXPECT_EQ(StoredField(1, refdb::Field::A1), "Kept");
  }
  std::string before_;
};

TEST_F(RunViewerTest, TheProgramPartOfEditorPathGetsTheFileAsItsOnlyArgument) {
  const std::string viewer = Viewer("viewer");
  // What follows the first blank is not passed on; the file name, blanks and a semicolon
  // included, reaches the program as one argument and no shell sees it.
  app::EditorPath = viewer + " -x";
  const std::string file = InDir("my report; rm -rf x.TXT");
  WriteFile(file, "text\r\n");
  // The viewer runs where the picker left the program and kard5 comes back home afterwards.
  fs::create_directory(dir_.Path() / "elsewhere");
  fs::current_path(dir_.Path() / "elsewhere");
  Run(file);
  EXPECT_EQ(Record(), "run " + viewer + " args=1\n[" + file + "]\npwd=" + InDir("elsewhere") + "\n");
  ExpectBack();
}

TEST_F(RunViewerTest, ANameKeptAsTypedIsLookedForOnPathAgain) {
  fs::create_directory(dir_.Path() / "bin");
  const std::string viewer = Viewer("bin/view");
  ScopedEnv path("PATH", InDir("bin"));
  app::EditorPath = "view";
  Run(InDir("REPORT.TXT"));
  EXPECT_EQ(Record(), "run " + viewer + " args=1\n[" + InDir("REPORT.TXT") + "]\npwd=" +
                          dir_.Path().string() + "\n");
  ExpectBack();
}

TEST_F(RunViewerTest, AViewerThatCannotBeStartedShowsNothing) {
  for (const std::string& editor : {std::string(""), InDir("no-such-viewer")}) {
    SCOPED_TRACE(editor);
    app::EditorPath = editor;
    console_ = &ui::UseHeadless();
    ui::TheConsole().Clear();
    before_ = ui::TheConsole().ScreenText();
    Run(InDir("REPORT.TXT"));
    EXPECT_FALSE(testsupport::Exists(InDir("record.txt")));
    ExpectBack();
    ASSERT_TRUE(refdb::CloseDatabase());
  }
  ASSERT_TRUE(refdb::OpenDatabase());
}

}  // namespace
}  // namespace maint
