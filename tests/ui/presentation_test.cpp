// When the frame reaches the terminal: the console's presentation rules, seen through the
// frames the headless backend records.
#include <gtest/gtest.h>

#include <string>

#include "screen_helpers.h"
#include "ui/console.h"
#include "ui/headless.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace ui {
namespace {

std::string Repeat(const std::string& glyph, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += glyph;
  return text;
}

long gNow = 0;
long TestClock() { return gNow; }

class PresentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 0;
    keys_ = &UseHeadless();
    TheConsole().SetClock(TestClock);
    SetOpeningDelay(0);
  }
  void TearDown() override { TheConsole().SetClock(nullptr); }
  long Frames() const { return keys_->Presentations(); }
  const Frame& Last() const { return keys_->Frames().back(); }
  HeadlessBackend* keys_ = nullptr;
};

TEST_F(PresentationTest, WritesWaitForTheNextPresentationPoint) {
  Console& con = TheConsole();
  con.PutText(1, 1, "written", 0x07);
  con.PutText(2, 1, "more", 0x07);
  EXPECT_EQ(Frames(), 0);
  EXPECT_FALSE(keys_->Presented("written"));

  // Each point sends the frame as it stands then.
  struct Point {
    const char* name;
    void (*run)(Console&);
  };
  const Point points[] = {
      {"key read", [](Console& c) { c.ReadKey(); }},
      {"delay", [](Console& c) { c.Delay(10); }},
      {"tone", [](Console& c) { c.Tone(440, 10); }},
      {"cursor shape", [](Console& c) {
         c.SetCursorShape(c.GetCursorShape() == CursorShape::Block ? CursorShape::Underline
                                                                   : CursorShape::Block);
       }},
      {"refresh", [](Console& c) { c.Refresh(); }},
  };
  keys_->PushKey('k');
  for (const Point& p : points) {
    SCOPED_TRACE(p.name);
    const std::string text = std::string("before the ") + p.name;
    con.PutText(3, 1, text + "          ", 0x07);
    const long before = Frames();
    p.run(con);
    EXPECT_EQ(Frames(), before + 1);
    EXPECT_TRUE(Last().Shows(text));
  }
  // Delays of no length, the same cursor shape again and a flush of the keyboard send nothing.
  const long before = Frames();
  con.Delay(0);
  con.SetCursorShape(con.GetCursorShape());
  con.FlushKeyboard();
  EXPECT_EQ(Frames(), before);
}

TEST_F(PresentationTest, TheCursorShapeReachesTheTerminalWhenItChanges) {
  Console& con = TheConsole();
  con.SetCursor(5, 7);
  con.SetCursorShape(CursorShape::Block);  // Ins: insert mode on
  ASSERT_EQ(Frames(), 1);
  EXPECT_EQ(Last().cursorShape, CursorShape::Block);
  EXPECT_EQ(Last().cursorRow, 5);
  EXPECT_EQ(Last().cursorColumn, 7);
  con.SetCursorShape(CursorShape::Underline);  // and off
  ASSERT_EQ(Frames(), 2);
  EXPECT_EQ(Last().cursorShape, CursorShape::Underline);
}

TEST_F(PresentationTest, AnOpenedWindowIsSentWithItsTextsAndAClosedOneAtOnce) {
  Console& con = TheConsole();
  con.Fill(1, 1, 25, 80, 0xB1, 0x07);
  con.Refresh();
  OpenWindow(10, 10, 5, 30, {0x4F, 0x4F, 1, 0x07, 2, 0});
  con.SetCursorShape(CursorShape::Hidden);  // goes with the window's texts
  WriteWindow(2, 2, "Working...");
  EXPECT_EQ(Frames(), 1);  // not yet: the texts come after the frame
  EXPECT_TRUE(con.FrameOwed());
  con.Pace();  // the first step of the work
  ASSERT_EQ(Frames(), 2);
  EXPECT_EQ(Last().cursorShape, CursorShape::Hidden);
  EXPECT_EQ(testing::FrameBox(Last(), 10, 10, 12, 39),
            "┌" + Repeat("─", 28) + "┐\n│" + Repeat(" ", 28) + "│\n│ Working..." +
                Repeat(" ", 17) + "│\n");
  con.Pace();  // nothing new is owed and no time has passed
  EXPECT_EQ(Frames(), 2);
  CloseWindow();
  ASSERT_EQ(Frames(), 3);
  EXPECT_FALSE(Last().Shows("Working..."));
}

TEST_F(PresentationTest, TheGrowingWindowIsAFramePerStepAndThenWholeWithItsText) {
  SetOpeningDelay(500);
  OpenWindow(5, 20, 9, 40, {0x1F, 0x1F, 1, 0x07, 2, 1});
  WriteWindow(2, 2, "Sorting...");
  const long steps = Frames();
  EXPECT_GT(steps, 1);
  EXPECT_EQ(testing::FirstFrameWithBox(*keys_, 5, 20, 13, 59), nullptr);  // only smaller boxes
  TheConsole().Refresh();
  const Frame* whole = testing::FirstFrameWithBox(*keys_, 5, 20, 13, 59);
  ASSERT_NE(whole, nullptr);
  EXPECT_TRUE(whole->Shows("│ Sorting..."));
}

TEST_F(PresentationTest, LongWorkIsPresentedAtASteadyRateNotPerStep) {
  Console& con = TheConsole();
  // 1000 steps of a millisecond each; every step writes its number and tests for a key, as a
  // scan does between records.
  for (int step = 1; step <= 1000; ++step) {
    gNow = step;
    con.PutText(1, 1, std::to_string(step), 0x07);
    EXPECT_FALSE(con.KeyPressed());
  }
  ASSERT_EQ(Frames(), 1000 / FrameIntervalMs);
  int expected = FrameIntervalMs;
  for (const Frame& frame : keys_->Frames()) {
    EXPECT_EQ(frame.RowText(1).substr(0, std::to_string(expected).size()), std::to_string(expected));
    expected += FrameIntervalMs;
  }
  // A moved cursor or an opened window does not wait for the rate: the next step sends it.
  con.SetCursor(3, 3);
  con.Pace();
  EXPECT_EQ(Frames(), 1000 / FrameIntervalMs + 1);
  EXPECT_EQ(Last().cursorRow, 3);
}

TEST_F(PresentationTest, EndingTheConsoleSendsTheLastWords) {
  TheConsole().PutText(12, 1, "Fatal Error: disk full", 0x07);
  EndConsole(true);
  ASSERT_EQ(Frames(), 1);
  EXPECT_TRUE(Last().Shows("Fatal Error: disk full"));
}

}  // namespace
}  // namespace ui
