// The program's counted window: it counts itself in WindowCount, closes itself, can be handed
// on to whoever closes windows by the count, and never closes a window that is not its own.
#include "app/window.h"

#include <utility>

#include "app/dialogs.h"

#include "shell_fixture.h"

namespace apptest {
namespace {

const ui::WindowStyle kStill = app::RedBox.Still();

TEST_F(ShellTest, AWindowCountsItselfAndClosesAtTheEndOfItsScope) {
  const std::string before = Row(6);
  {
    app::Window box(5, 5, 5, 20, kStill);
    EXPECT_TRUE(box.IsOpen());
    EXPECT_EQ(app::WindowCount, 1);
    EXPECT_EQ(ui::WindowDepth(), 1);
    EXPECT_EQ(AttrAt(6, 6), 0x4F);
    {
      app::Window inner(7, 7, 3, 10, kStill);
      EXPECT_EQ(app::WindowCount, 2);
      inner.Close();
      inner.Close();  // a second close does nothing
      EXPECT_FALSE(inner.IsOpen());
      EXPECT_EQ(app::WindowCount, 1);
      EXPECT_EQ(ui::WindowDepth(), 1);
    }
    EXPECT_EQ(app::WindowCount, 1);
  }
  EXPECT_EQ(app::WindowCount, 0);
  EXPECT_EQ(ui::WindowDepth(), 0);
  EXPECT_EQ(Row(6), before);  // the screen beneath is back
}

TEST_F(ShellTest, AHandedOnWindowStaysOpenAndCountedForTheCountToClose) {
  { app::Window(5, 5, 5, 20, kStill).HandOn(); }
  {
    app::Window second(8, 8, 5, 20, kStill);
    second.HandOn();
    EXPECT_FALSE(second.IsOpen());  // the guard has let go of it
  }
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::WindowDepth(), 2);
  app::CloseWindowsAbove(1);
  EXPECT_EQ(app::WindowCount, 1);
  EXPECT_EQ(ui::WindowDepth(), 1);
  app::CloseTopWindow();
  EXPECT_EQ(app::WindowCount, 0);
  EXPECT_EQ(ui::WindowDepth(), 0);
}

TEST_F(ShellTest, AWindowClosedByTheCountIsNotClosedAgainNorTakenForAnotherAtItsDepth) {
  app::WindowCount = 2;  // as if the logo and the main menu were up, without their windows
  app::Window menu(4, 8, 12, 33, kStill);
  EXPECT_EQ(app::WindowCount, 3);
  app::CloseUpperWindows();
  EXPECT_FALSE(menu.IsOpen());
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::WindowDepth(), 0);

  // Another window at the depth the menu had.
  app::Window(2, 2, 22, 78, app::BlueBox.Flat().Still()).HandOn();
  menu.Close();
  EXPECT_EQ(ui::WindowDepth(), 1);
  EXPECT_EQ(app::WindowCount, 3);
  EXPECT_EQ(AttrAt(3, 3), 0x1F);
}

TEST_F(ShellTest, ClosingAWindowClosesTheCountedWindowsLeftAboveIt) {
  app::Window screen(2, 3, 21, 75, app::BluePanel.Still());
  app::Window(5, 5, 5, 20, kStill).HandOn();
  app::Window(7, 7, 5, 20, kStill).HandOn();
  EXPECT_EQ(app::WindowCount, 3);
  screen.Close();
  EXPECT_EQ(app::WindowCount, 0);
  EXPECT_EQ(ui::WindowDepth(), 0);
}

TEST_F(ShellTest, MovingAWindowHandsItToTheOtherGuard) {
  app::Window outer;
  EXPECT_FALSE(outer.IsOpen());
  {
    app::Window opened(5, 5, 5, 20, kStill);
    outer = std::move(opened);
    EXPECT_FALSE(opened.IsOpen());
  }
  EXPECT_TRUE(outer.IsOpen());
  EXPECT_EQ(app::WindowCount, 1);
  app::Window last(std::move(outer));
  EXPECT_TRUE(last.IsOpen());
  last = app::Window();  // assigning closes the window held before
  EXPECT_EQ(app::WindowCount, 0);
  EXPECT_EQ(ui::WindowDepth(), 0);
}

TEST_F(ShellTest, AWindowTheKitCannotOpenIsNeitherCountedNorClosed) {
  for (int i = 0; i < ui::MaxWindows; ++i) ASSERT_TRUE(ui::OpenWindow(1, 1, 3, 10, kStill));
  {
    app::Window refused(5, 5, 5, 20, kStill);
    EXPECT_FALSE(refused.IsOpen());
    EXPECT_EQ(app::WindowCount, 0);
  }
  EXPECT_EQ(ui::WindowDepth(), ui::MaxWindows);
}

}  // namespace
}  // namespace apptest
