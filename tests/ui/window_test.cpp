/*
 * Checks the window kit by drawing on a shaded 25 x 80 headless screen and comparing whole rows of
 * characters, and where colour matters their attributes, with the expected picture. Windows form a
 * stack: opening one saves what it covers, writes go to the topmost one in coordinates of its
 * interior, and closing brings back the screen, cursor and attribute beneath. Several tests
 * therefore take a snapshot before opening and expect the same after closing. With no window open,
 * the same output calls address the whole screen.
 */
#include "ui/window.h"

#include <gtest/gtest.h>

#include "screen_helpers.h"
#include "ui/console.h"
#include "ui/headless.h"

namespace ui {
namespace {

// Repeats a whole string because the box glyphs are several bytes long in UTF-8, which
// std::string's fill constructor cannot repeat. A count of zero or less gives an empty string.
std::string Rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class WindowKit : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = &UseHeadless();
    // The program's background: medium shade, white on black.
    TheConsole().Fill(1, 1, 25, 80, 0xB1, 0x0F);
  }
  HeadlessBackend* keys_ = nullptr;
};

TEST_F(WindowKit, FramedWindowWithShadowTitleAndWrites) {
  // Characters and attributes are compared separately, since the shadow changes only the
  // attributes and would not show in the text.
  std::string before = TheConsole().ScreenText();
  std::string attrsBefore = AttributeGrid({});
  // Row, column, height and width come first, so this box covers rows 3-7 and columns 5-24. In the
  // braces follow the interior attribute, the frame attribute, the frame style and the shadow
  // attribute; the last value, 1 in the growing test, turns on the opening animation.
  ASSERT_TRUE(OpenWindow(3, 5, 5, 20, {0x1F, 0x17, 1, 0x07, 2, 0}));
  TitleWindow(2, 0x71, " Hi ");
  WriteWindow(1, 1, "Hello");
  // The interior is 18 wide, so the text starts after (18 - 3) / 2 = 7 blanks.
  WriteCentred(2, "mid");
  // Columns 15 to 18 are left, room for "clip"; the rest must not touch the frame. Row 9 in the
  // next call lies below the three interior rows, and nothing of it appears.
  WriteWindow(3, 15, "clipped");
  WriteWindow(9, 1, "outside the interior");

  const std::string sh = "▒";
  EXPECT_EQ(testing::Rows(2, 8),
            Rep(sh, 80) + "\n" +
            Rep(sh, 4) + "┌" + Rep("─", 7) + " Hi " + Rep("─", 7) + "┐" + Rep(sh, 56) + "\n" +
            Rep(sh, 4) + "│Hello             │" + Rep(sh, 56) + "\n" +
            Rep(sh, 4) + "│       mid        │" + Rep(sh, 56) + "\n" +
            Rep(sh, 4) + "│              clip│" + Rep(sh, 56) + "\n" +
            Rep(sh, 4) + "└" + Rep("─", 18) + "┘" + Rep(sh, 56) + "\n" +
            Rep(sh, 80) + "\n");
  // Frame 'f', interior 't', title 'h', the shadow 's' (one row below shifted two columns
  // right, two columns to the right shifted one row down), background '.'.
  std::string bg(80, '.');
  auto row = [&](const std::string& middle, int at) {
    std::string r = bg;
    r.replace(at - 1, middle.size(), middle);
    return r + "\n";
  };
  EXPECT_EQ(AttributeGrid({{0x0F, '.'}, {0x1F, 't'}, {0x17, 'f'}, {0x71, 'h'}, {0x07, 's'}}, '?',
                          3, 8),
            row("ffffffffhhhhffffffff", 5) + row("fttttttttttttttttttfss", 5) +
                row("fttttttttttttttttttfss", 5) + row("fttttttttttttttttttfss", 5) +
                row("ffffffffffffffffffffss", 5) + row("ssssssssssssssssssss", 7));
  // Interior position 1, 1 is the box's corner plus one for the frame: row 3 + 1, column 5 + 1.
  EXPECT_EQ(TheConsole().CursorRow(), 4) << "opening homes the cursor in the interior";
  EXPECT_EQ(TheConsole().CursorColumn(), 6);

  CloseWindow();
  EXPECT_EQ(TheConsole().ScreenText(), before);
  EXPECT_EQ(AttributeGrid({}), attrsBefore);
  EXPECT_EQ(WindowDepth(), 0);
}

TEST_F(WindowKit, NestedWindowsRestoreInOrderWithTheirCursorAndAttribute) {
  Console& con = TheConsole();
  std::string screen0 = con.ScreenText();
  ASSERT_TRUE(OpenWindow(2, 3, 9, 75, {0x3F, 0x33, 1, 0x07, 2, 0}));
  // Moves the cursor away from its home position, so that the check after the inner window closes
  // proves it was restored and not merely homed.
  GotoWindow(4, 10);
  std::string screen1 = con.ScreenText();
  std::string attrs1 = AttributeGrid({});
  ASSERT_TRUE(OpenWindow(5, 20, 10, 30, {0x1F, 0x17, 4, 0x07, 2, 0}));
  EXPECT_EQ(TextAttribute(), 0x1F);
  WriteWindow(1, 1, "inner");
  // On row 6 the outer frame stands in column 3 and the inner one in column 20, which leaves 16
  // blanks of the outer interior between them.
  std::string inner = Rep("▒", 2) + "│" + std::string(16, ' ') + "║inner";
  EXPECT_EQ(con.RowText(6).substr(0, inner.size()), inner);
  CloseWindow();
  EXPECT_EQ(con.ScreenText(), screen1);
  EXPECT_EQ(AttributeGrid({}), attrs1);
  EXPECT_EQ(TextAttribute(), 0x3F);
  EXPECT_EQ(con.CursorRow(), 2 + 4);
  EXPECT_EQ(con.CursorColumn(), 3 + 10);
  CloseWindow();
  EXPECT_EQ(con.ScreenText(), screen0);
  EXPECT_EQ(TextAttribute(), 0x07);
  CloseWindow();  // nothing open: no effect
  EXPECT_EQ(con.ScreenText(), screen0);
}

TEST_F(WindowKit, SixTitlePositionsAndTheFrameStyles) {
  ASSERT_TRUE(OpenWindow(1, 1, 3, 20, {0x1F, 0x17, 4, 0, 0, 0}));
  for (int position = 1; position <= 6; ++position)
    TitleWindow(position, 0x1E, std::string(1, static_cast<char>('0' + position)));
  // Centred: (20 - 1) / 2 = 9 cells in; right: two cells in from the right corner.
  std::string top = "╓─1" + Rep("─", 6) + "2" + Rep("─", 7) + "3─╖";
  std::string bottom = "╙─4" + Rep("─", 6) + "5" + Rep("─", 7) + "6─╜";
  EXPECT_EQ(testing::Rows(1, 3), top + Rep("▒", 60) + "\n║" + std::string(18, ' ') + "║" +
                                     Rep("▒", 60) + "\n" + bottom + Rep("▒", 60) + "\n");
  // A title longer than the frame is cut between the corners.
  TitleWindow(1, 0x1E, std::string(40, 'x'));
  EXPECT_EQ(testing::Rows(1, 1), "╓" + std::string(18, 'x') + "╖" + Rep("▒", 60) + "\n");
  CloseWindow();

  struct Style {
    int style;
    const char* top;
    const char* side;
  } styles[] = {{1, "┌──┐", "│"}, {2, "╔══╗", "║"}, {3, "╒══╕", "│"}, {4, "╓──╖", "║"}};
  for (const Style& s : styles) {
    ASSERT_TRUE(OpenWindow(10, 10, 3, 4, {0x1F, 0x1F, s.style, 0, 0, 0}));
    // Nine shade glyphs of three bytes each come before column 10, so the box starts at byte 27.
    EXPECT_EQ(TheConsole().RowText(10).substr(9 * 3, std::string(s.top).size()), s.top)
        << "style " << s.style;
    EXPECT_EQ(TheConsole().RowText(11).substr(9 * 3, std::string(s.side).size()), s.side);
    CloseWindow();
  }
  // Style 0: no frame, the interior is the whole box.
  ASSERT_TRUE(OpenWindow(10, 10, 2, 5, {0x4F, 0x4F, 0, 0, 0, 0}));
  WriteWindow(1, 1, "abcdefg");
  EXPECT_EQ(TheConsole().RowText(10).substr(9 * 3, 5), "abcde");
  EXPECT_EQ(InteriorHeight(), 2);
  EXPECT_EQ(InteriorWidth(), 5);
}

TEST_F(WindowKit, TeletypeOutputWrapsAndScrollsInsideTheWindow) {
  ASSERT_TRUE(OpenWindow(1, 1, 4, 8, {0x1F, 0x1F, 1, 0, 0, 0}));  // interior 2 x 6
  // Moves to interior row 2. "Error." then fills that row, the wrap scrolls it up to row 1 and
  // puts " X" below, and the line end scrolls once more: " X" is left on row 1 and "end" goes to
  // row 2.
  WriteLine();
  WriteLine("Error. X");  // 8 characters in 6 columns: wraps before " X"
  WriteText("end");
  EXPECT_EQ(testing::Rows(1, 4), "┌──────┐" + Rep("▒", 72) + "\n" + "│ X    │" + Rep("▒", 72) +
                                     "\n" + "│end   │" + Rep("▒", 72) + "\n" + "└──────┘" +
                                     Rep("▒", 72) + "\n");
  EXPECT_EQ(WindowCursorRow(), 2);
  EXPECT_EQ(WindowCursorColumn(), 4);
  ClearWindow();
  EXPECT_EQ(testing::Rows(2, 2), "│      │" + Rep("▒", 72) + "\n");

  // Without a window the whole screen scrolls.
  CloseWindow();
  SetTextAttribute(0x07);
  // Row 25 is the last one, so the line end after "last" must scroll the screen and carry the text
  // to row 24.
  GotoWindow(25, 1);
  WriteLine("last");
  // Output only writes characters: the rest of the row keeps what was there; the new bottom
  // row is blank.
  EXPECT_EQ(testing::Rows(24, 25), "last" + Rep("▒", 76) + "\n\n");
}

TEST_F(WindowKit, GrowOpensFromTheCentreWithDelays) {
  ASSERT_TRUE(OpenWindow(13, 10, 10, 62, {0x1F, 0x17, 4, 0x07, 2, 0}));
  // The picture without animation is the reference: a growing window must end up exactly the same,
  // and only the growing one may record delays.
  std::string plain = TheConsole().ScreenText();
  std::string plainAttrs = AttributeGrid({});
  CloseWindow();
  EXPECT_TRUE(keys_->Delays().empty());

  ASSERT_TRUE(OpenWindow(13, 10, 10, 62, {0x1F, 0x17, 4, 0x07, 2, 1}));
  EXPECT_EQ(TheConsole().ScreenText(), plain);
  EXPECT_EQ(AttributeGrid({}), plainAttrs);
  ASSERT_FALSE(keys_->Delays().empty());
  EXPECT_EQ(keys_->Delays()[0], 5) << "opening delay 500";
  CloseWindow();

  // Drops the delays of the first opening, so that entry 0 below belongs to the new one. The
  // recorded pause is the setting divided by 100: 500 gives 5, 3500 gives 35.
  keys_->ClearRecords();
  SetOpeningDelay(3500);
  ASSERT_TRUE(OpenWindow(13, 10, 10, 62, {0x1F, 0x17, 4, 0x07, 2, 1}));
  EXPECT_EQ(keys_->Delays()[0], 35);
}

TEST_F(WindowKit, AtMostThirtyWindowsNest) {
  for (int i = 0; i < MaxWindows; ++i)
    ASSERT_TRUE(OpenWindow(1 + i % 10, 1 + i, 5, 10, {0x1F, 0x1F, 1, 0, 0, 0}));
  // One window too many is refused with false and leaves the depth as it was. Closing the others
  // then has to uncover the plain background, although they overlap.
  EXPECT_FALSE(OpenWindow(1, 1, 5, 10, {0x1F, 0x1F, 1, 0, 0, 0}));
  EXPECT_EQ(WindowDepth(), MaxWindows);
  for (int i = 0; i < MaxWindows; ++i) CloseWindow();
  EXPECT_EQ(TheConsole().ScreenText(), Rep(Rep("▒", 80) + "\n", 25));
}

TEST_F(WindowKit, AttributeAndScreenWrites) {
  EXPECT_EQ(Attribute(15, 1), 0x1F);
  EXPECT_EQ(Attribute(0, 3), 0x30);
  // The background goes into the high digit: 4 gives 0x40. A foreground of 16 or more sets the top
  // bit, so 14 + 16 gives 0x40 + 0x0E + 0x80 = 0xCE.
  EXPECT_EQ(Attribute(14 + 16, 4), 0xCE);
  ASSERT_TRUE(OpenWindow(20, 1, 6, 80, {0x1F, 0x1F, 1, 0, 0, 0}));
  // WriteScreen takes screen coordinates and is not clipped to the open window, unlike
  // WriteWindow.
  WriteScreen(25, 1, std::string(80, 'S'), 0x30);  // the status line, over the window's frame
  EXPECT_EQ(testing::Rows(25, 25), std::string(80, 'S') + "\n");
  EXPECT_EQ(TheConsole().At(25, 80).attr, 0x30);
}

}  // namespace
}  // namespace ui
