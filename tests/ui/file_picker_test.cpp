/*
 * Drives the file picker with scripted keys and clicks on a headless console, over a real
 * temporary directory. The fixture builds the directory tree, and its helper queues the keys, runs
 * one picker and keeps the chosen path and last key for the checks. Input has to be queued before
 * the picker runs, and the teardown fails when some of it is left over. The mask rules are tested
 * apart, without files.
 */
#include "ui/file_picker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen_helpers.h"
#include "ui/console.h"
#include "ui/headless.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace ui {
namespace {

// The rows pin the less obvious rules. An empty mask and "*.*" take names with or without a dot,
// while "*." takes only a name without an extension. A question mark may also stand for nothing at
// the end of the name part: "A?.TXT" takes a.txt and ab.txt but not abc.txt.
TEST(MaskMatches, DosStyleIgnoringCase) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.TXT", "authlist.txt", true},   {"*.TXT", "AUTHLIST.TXT", true},
      {"*.TXT", "list.txt.bak", false},  {"*.TXT", "txt", false},
      {"*.*", "README", true},           {"*.*", "a.b.c", true},
      {"", "anything.x", true},          {"*", "x.y", true},
      {"A?.TXT", "ab.txt", true},        {"A?.TXT", "a.txt", true},
      {"A?.TXT", "abc.txt", false},      {"*.T?T", "x.tXt", true},
      {"K*.DAT", "kard5.dat", true},     {"K*.DAT", "xkard5.dat", false},
      {"*.", "README", true},            {"*.", "a.txt", false},
      {"REP*.TXT", "report.final.txt", true}, {"*.DOC", "KARD5.DOC", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

class FilePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = &UseHeadless();
    TheConsole().Fill(1, 1, 25, 80, 0xB1, 0x0F);
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ui-picker-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* name : {"b.TXT", "A.txt", "notes.doc", "README", ".hidden.txt"}) Touch(name);
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ + "/Docs").c_str(), 0755), 0);
    // fopen creates no directories, so these two files have to come after the mkdir calls.
    Touch("sub/inner.txt");
    Touch("sub/skip.doc");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
  }
  void TearDown() override {
    // Keys and checks behind the point where the picker returned never ran.
    EXPECT_EQ(keys_->ScriptLeft(), 0u) << "keys left unused; the screen was:\n" << TheConsole().Dump();
    // Steps out of the temporary directory before it is deleted, since a test may have made it the
    // current one.
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // The default text is five bytes long, and the listing test looks for that 5 in the size column.
  void Touch(const std::string& name, const std::string& text = "12345") {
    std::FILE* f = std::fopen((dir_ + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  // Runs a picker as file viewing does, with the keys, and leaves it removed.
  void Pick(const std::string& mask, std::initializer_list<KeyCode> keys) {
    // Keys go behind whatever a test has already queued, so an action or click pushed before this
    // call is met first.
    keys_->PushKeys(keys);
    FilePicker picker;
    picker.SetWindow(8, 5, 71, 22, 1);
    picker.SetColours(0x1E, 0x17, 0x1F, 0x1F);
    picker.SetMask(mask);
    picker.Run();
    picker.Remove();
    chosen_ = picker.ChosenPath();
    lastKey_ = picker.LastKey();
  }
  HeadlessBackend* keys_ = nullptr;
  std::string dir_, cwd_, chosen_;
  int lastKey_ = 0;
};

TEST_F(FilePickerTest, ListsDirectoriesThenMatchingFilesAndDrawsTheWindow) {
  auto list = FilePicker::List(dir_, "*.TXT");
  std::string names;
  // The slash marks directories, so one string shows both the order and the kind of the entries.
  // Directories appear whatever the mask, and .hidden.txt is absent although it fits.
  for (const auto& e : list) names += e.name + (e.directory ? "/ " : " ");
  EXPECT_EQ(names, "../ Docs/ sub/ A.txt b.TXT ");

  std::string before = TheConsole().ScreenText();
  // Runs while the picker is open, because it is queued ahead of the Esc that closes it. A check
  // placed after Pick would see only the restored screen.
  keys_->PushAction([&] {
    std::string rows = testing::Rows(5, 22);
    std::string expected_top = "▒▒▒▒▒▒▒┌[■]" ;
    EXPECT_EQ(rows.substr(0, expected_top.size()), expected_top);
    EXPECT_NE(rows.find(" *.TXT "), std::string::npos) << rows;
    EXPECT_NE(TheConsole().RowText(6).find(dir_), std::string::npos) << rows;
    // The bar on the first entry, in the body colours reversed.
    EXPECT_EQ(TheConsole().RowText(8).substr(0, 7 * 3 + 3 + 3), "▒▒▒▒▒▒▒│ ..");
    // 0x71 is the body colour 0x17 with its two hex digits swapped.
    EXPECT_EQ(TheConsole().At(8, 10).attr, 0x71);
    EXPECT_EQ(TheConsole().At(9, 10).attr, 0x17);
    EXPECT_EQ(TheConsole().At(5, 8).attr, 0x1E);
    // The entries start at row 8, so .. Docs and sub fill rows 8 to 10 and the first file stands
    // here.
    std::string row11 = TheConsole().RowText(11);
    // The length counts UTF-8 bytes: seven shades of 3 and a border of 3 make 24, and the six
    // characters of " A.txt" make 30.
    EXPECT_EQ(row11.substr(0, 7 * 3 + 3 + 6), "▒▒▒▒▒▒▒│ A.txt") << rows;
    EXPECT_NE(row11.find("5 │"), std::string::npos) << "size at the right: " << row11;
    EXPECT_NE(TheConsole().RowText(9).find("Docs\\"), std::string::npos);
    EXPECT_NE(TheConsole().RowText(9).find("<DIR>"), std::string::npos);
  });
  Pick(dir_ + "/*.TXT", {KeyEsc});
  EXPECT_EQ(lastKey_, KeyEsc);
  EXPECT_EQ(chosen_, "");
  EXPECT_EQ(TheConsole().ScreenText(), before) << "Remove restores the screen";
  EXPECT_EQ(WindowDepth(), 0);
}

TEST_F(FilePickerTest, IntoADirectoryAndBackAndTheChosenFullPath) {
  // The masks below are relative, so they are looked up here, yet the chosen path must come back
  // in full.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // Entries: .. Docs sub A.txt b.TXT ; sub, Enter: .. inner.txt ; choose inner.txt.
  Pick("*.txt", {KeyDown, KeyDown, KeyEnter, KeyDown, KeyEnter});
  EXPECT_EQ(lastKey_, KeyEnter);
  EXPECT_EQ(chosen_, dir_ + "/sub/inner.txt");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), dir_) << "the current directory is unchanged";

  // Into sub and back by "..": the bar stands on sub again, Down takes A.txt.
  Pick("*.TXT", {KeyDown, KeyDown, KeyEnter, KeyHome, KeyEnter, KeyDown, KeyEnter});
  EXPECT_EQ(chosen_, dir_ + "/A.txt");
  // Backspace lists the parent; End and Up; a typed letter jumps.
  Pick("*.TXT", {KeyDown, KeyDown, KeyEnter, KeyBackspace, KeyEnd, KeyEnter});
  EXPECT_EQ(chosen_, dir_ + "/b.TXT");
  Pick("*.*", {'r', KeyEnter});
  EXPECT_EQ(chosen_, dir_ + "/README");
  Pick("", {'n', KeyEnter});
  EXPECT_EQ(chosen_, dir_ + "/notes.doc");
  // A mask with a directory part, with DOS separators.
  Pick("sub\\*.DOC", {KeyEnd, KeyEnter});
  // The upper-case mask still finds skip.doc, which End reaches as the last entry after the
  // parent.
  EXPECT_EQ(chosen_, dir_ + "/sub/skip.doc");
}

TEST_F(FilePickerTest, CloseBoxClickEndsWithSixHundred) {
  // The window's corner is at row 5, column 8, so column 10 is the square inside the brackets.
  keys_->PushMouseClick(5, 10);
  Pick(dir_ + "/*.*", {});
  EXPECT_EQ(lastKey_, KeyCloseBox);
  EXPECT_EQ(chosen_, "");
  // A click on an entry moves the bar; a second click on it takes it.
  keys_->PushMouseClick(11, 20);
  // The bar starts on the parent entry, so the first click only moves it to A.txt at row 11 and
  // this one chooses.
  keys_->PushMouseClick(11, 20);
  Pick(dir_ + "/*.TXT", {});
  EXPECT_EQ(chosen_, dir_ + "/A.txt");
  EXPECT_FALSE(TheConsole().MouseEnabled()) << "mouse reporting off again";
}

}  // namespace
}  // namespace ui
