/*
 * Drives the text browser on the headless console and checks its state and the screen against a
 * small DOS text file. The fixture writes that file afresh for each test and removes it
 * afterwards. The two window tests queue keys and checks first; nothing queued happens until Run()
 * plays the script in order, so a check sees the state left by the keys before it. A script must
 * therefore end with something that closes the browser, and whatever is still queued then fails
 * the test in TearDown.
 */
#include "ui/text_browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "screen_helpers.h"
#include "ui/console.h"
#include "ui/headless.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace ui {
namespace {

class TextBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = &UseHeadless();
    TheConsole().Fill(1, 1, 25, 80, 0xB1, 0x0F);
    // mkstemp replaces the X's in place, so the name must be a writable array, not a pointer to a
    // literal.
    char name[] = "/tmp/ui-browser-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
    // 60 numbered lines in DOS form, a tab, a long line, a box line, then the end-of-text mark.
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "Line " + std::to_string(i) + "\r\n";
    text += "a\tb\r\n";
    text += std::string(100, 'w') + "END\r\n";
    // In code page 437 these bytes are ╔═╗. They do not form valid UTF-8, so the file is read as
    // code page 437.
    text += "\xC9\xCD\xBB\n";
    // The literal is split because the hex escape would otherwise swallow the "af" of "after".
    text += "\x1A" "after the mark\r\n";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  void TearDown() override {
    // Keys and checks behind the point where the browser returned never ran.
    EXPECT_EQ(keys_->ScriptLeft(), 0u) << "keys left unused; the screen was:\n" << TheConsole().Dump();
    unlink(path_.c_str());
  }

  // The frame takes one cell on each side: rows 2-22 leave 19 rows of text and columns 2-77 leave
  // 74 columns. The scroll positions expected below rest on these two numbers.
  void Prepare(TextBrowser& browser) {
    ASSERT_TRUE(browser.LoadFile(path_));
    browser.SetColours(0x1F, 0x17, 0x1F, 0x1F);
    browser.SetWindow(2, 2, 77, 22, 3);
  }
  HeadlessBackend* keys_ = nullptr;
  std::string path_;
};

TEST_F(TextBrowserTest, LoadsCodePage437LinesOfADosFile) {
  TextBrowser browser;
  ASSERT_TRUE(browser.LoadFile(path_));
  const auto& lines = browser.Lines();
  ASSERT_EQ(lines.size(), 63u);
  EXPECT_EQ(lines[0], "Line 1");
  EXPECT_EQ(lines[59], "Line 60");
  // The tab runs to the next multiple of eight: one letter, then seven blanks.
  EXPECT_EQ(lines[60], "a       b");
  EXPECT_EQ(lines[61].size(), 103u);
  EXPECT_EQ(lines[62], "\xC9\xCD\xBB");
  EXPECT_FALSE(browser.LoadFile(path_ + ".missing"));
}

TEST_F(TextBrowserTest, WindowScreenAndEveryScrollKey) {
  TextBrowser browser;
  Prepare(browser);
  std::string before = TheConsole().ScreenText();
  std::string name = path_.substr(path_.rfind('/') + 1);
  auto at = [&](size_t top, size_t left, const char* what) {
    // The action runs inside Run(), after this helper has returned, so its arguments are captured
    // by value; only the browser, which outlives the script, goes by reference.
    keys_->PushAction([&browser, top, left, what] {
      EXPECT_EQ(browser.TopLine(), top) << what;
      EXPECT_EQ(browser.LeftColumn(), left) << what;
    });
  };
  keys_->PushAction([&] {
    // Frame style 3 at columns 2-77, rows 2-22: the close box, the title, the text, the
    // position at the bottom right.
    std::string row2 = TheConsole().RowText(2);
    // Lengths count UTF-8 bytes: three for the shade, three for the corner, five for "[■]".
    EXPECT_EQ(row2.substr(0, 3 + 3 + 5), "▒╒[■]") << row2;
    EXPECT_NE(row2.find(" " + name + " "), std::string::npos) << row2;
    EXPECT_EQ(TheConsole().RowText(3).substr(0, 3 + 3 + 6), "▒│Line 1");
    EXPECT_EQ(TheConsole().RowText(21).substr(0, 3 + 3 + 7), "▒│Line 19");
    std::string row22 = TheConsole().RowText(22);
    EXPECT_NE(row22.find(" 1/63 ═╛"), std::string::npos) << row22;
    EXPECT_EQ(TheConsole().At(3, 3).attr, 0x17);
    EXPECT_EQ(TheConsole().At(2, 2).attr, 0x1F);
    std::string shade;
    for (int i = 0; i < 80; ++i) shade += "▒";
    EXPECT_EQ(testing::Rows(23, 23), shade + "\n") << "the browser has no shadow";
  });
  keys_->PushKey(KeyDown);
  at(1, 0, "Down");
  keys_->PushKey(KeyUp);
  keys_->PushKey(KeyUp);
  at(0, 0, "Up stops at the top");
  keys_->PushKey(KeyPgDn);
  at(19, 0, "PgDn: one window of 19 rows");
  keys_->PushKey(KeyPgUp);
  at(0, 0, "PgUp");
  keys_->PushKey(KeyCtrlPgDn);
  // The last top line is 63 - 19 = 44, which puts the final line on the bottom text row.
  at(63 - 19, 0, "Ctrl-PgDn: the end");
  keys_->PushKey(KeyPgDn);
  at(63 - 19, 0, "PgDn stops at the end");
  keys_->PushAction([] {
    EXPECT_EQ(TheConsole().RowText(21).substr(0, 3 + 3 + 3 + 3 + 3), "▒│╔═╗");
  });
  keys_->PushKeys({KeyRight, KeyRight});
  at(63 - 19, 2, "Right");
  keys_->PushKey(KeyLeft);
  at(63 - 19, 1, "Left");
  keys_->PushKey(KeyEnd);
  at(63 - 19, 103 - 74, "End: the longest line's end in view");
  keys_->PushAction([] {
    EXPECT_EQ(TheConsole().RowText(20).substr(0, 3 + 3 + 74), "▒│" + std::string(71, 'w') + "END");
  });
  keys_->PushKey(KeyHome);
  at(63 - 19, 0, "Home");
  keys_->PushKey(KeyCtrlPgUp);
  at(0, 0, "Ctrl-PgUp: the top");
  keys_->PushKey(KeyEsc);
  EXPECT_EQ(browser.Run(), KeyEsc);
  EXPECT_EQ(TheConsole().ScreenText(), before) << "the screen beneath is restored";
  EXPECT_EQ(WindowDepth(), 0);
}

TEST_F(TextBrowserTest, ZoomResizeAndMove) {
  TextBrowser browser;
  Prepare(browser);
  auto box = [&](int c1, int r1, int c2, int r2, const char* what) {
    keys_->PushAction([&browser, c1, r1, c2, r2, what] {
      EXPECT_EQ(browser.Column1(), c1) << what;
      EXPECT_EQ(browser.Row1(), r1) << what;
      EXPECT_EQ(browser.Column2(), c2) << what;
      EXPECT_EQ(browser.Row2(), r2) << what;
    });
  };
  keys_->PushKey(KeyF5);
  box(1, 1, 80, 25, "F5 zooms to the whole screen");
  keys_->PushAction([&] {
    EXPECT_TRUE(browser.Zoomed());
    EXPECT_EQ(TheConsole().RowText(2).substr(0, 3 + 6), "│Line 1");
    EXPECT_NE(TheConsole().RowText(25).find("╘"), std::string::npos);
  });
  keys_->PushKey(KeyF5);
  box(2, 2, 77, 22, "F5 again restores the window");
  keys_->PushKeys({KeyAltF5, KeyLeft, KeyLeft, KeyUp, KeyEnter});
  box(2, 2, 75, 21, "Alt-F5 and the arrows move the bottom right corner");
  keys_->PushKeys({KeyDown});
  keys_->PushAction([&] { EXPECT_EQ(browser.TopLine(), 1u) << "arrows scroll again"; });
  // Esc here ends only the moving; the browser stays open for the keys that follow.
  keys_->PushKeys({KeyCtrlF5, KeyRight, KeyDown, KeyDown, KeyEsc});
  box(3, 4, 76, 23, "Ctrl-F5 and the arrows move the window");
  keys_->PushAction([] { EXPECT_EQ(TheConsole().RowText(4).substr(0, 3 * 2 + 3), "▒▒╒"); });
  // From rows 4-23 only two of the three Downs fit, and from columns 3-76 only four of the five
  // Rights; the size stays the same.
  keys_->PushKeys({KeyCtrlF5, KeyDown, KeyDown, KeyDown, KeyRight, KeyRight, KeyRight, KeyRight,
                   KeyRight, KeyEnter});
  box(7, 6, 80, 25, "the window stays on the screen");
  // Twenty Ups are more than the sixteen that bring the bottom from row 25 to row 9, so the
  // surplus must have no effect. A second Alt-F5 ends the sizing.
  keys_->PushKeys({KeyAltF5, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp,
                   KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyAltF5});
  box(7, 6, 80, 9, "a window keeps at least four rows");
  // A click on the close box closes it.
  keys_->PushMouseClick(6, 9);
  // The click hit row 6, column 9, the ■ two cells right of the corner at column 7. The result
  // tells it apart from closing with Esc.
  EXPECT_EQ(browser.Run(), KeyCloseBox);
  EXPECT_EQ(WindowDepth(), 0);
}

}  // namespace
}  // namespace ui
