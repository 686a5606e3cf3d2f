/*
 * Drives the console through a scripted headless backend and checks what the program under test
 * would see: keys, screen cells, tones and termination signals. Each test first queues keys,
 * actions or signals on the backend, then makes console calls that consume them in the order they
 * were pushed. The fixture selects the backend before the test body calls TheConsole(), and both
 * sides then work on the same screen and script.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "screen_helpers.h"
#include "ui/console.h"
#include "ui/headless.h"
#include "ui/keys.h"

namespace ui {
namespace {

class HeadlessConsole : public ::testing::Test {
 protected:
  void SetUp() override { keys_ = &UseHeadless(); }
  HeadlessBackend* keys_ = nullptr;
};

TEST_F(HeadlessConsole, OutOfKeysNamesTheScreen) {
  Console& con = TheConsole();
  con.PutText(3, 5, "Extension to view?", 0x1F);
  keys_->PushKey('a');
  EXPECT_EQ(con.ReadKey(), 'a');
  try {
    con.ReadKey();
    FAIL() << "no exception";
  } catch (const HeadlessOutOfKeys& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("script has none left"), std::string::npos) << what;
    // Text put at column 5 leaves four blanks after the bar, so the dump keeps the screen's column
    // positions.
    EXPECT_NE(what.find("   3 |    Extension to view?"), std::string::npos) << what;
  }
  // A program that only polls does not hang either.
  EXPECT_THROW(
      {
        for (;;) con.KeyPressed();
      },
      HeadlessOutOfKeys);
}

TEST_F(HeadlessConsole, FlushDropsOnlyTypedAheadKeys) {
  Console& con = TheConsole();
  keys_->PushTypeAhead({'x', 'y'});
  keys_->PushKey('z');
  EXPECT_TRUE(con.KeyPressed());
  EXPECT_EQ(con.ReadKey(), 'x');
  con.FlushKeyboard();  // 'y' was typed ahead, 'z' is typed when the program waits
  EXPECT_EQ(con.ReadKey(), 'z');
  EXPECT_EQ(keys_->Flushes(), 1);
  // One poll on an exhausted script just answers false; only continued polling throws.
  EXPECT_FALSE(con.KeyPressed());
}

TEST_F(HeadlessConsole, ActionsRunWhereTheScriptReachesThem) {
  Console& con = TheConsole();
  std::string seen;
  keys_->PushKey('1');
  // The action runs inside the second ReadKey, after "two" is on screen; run at the first read it
  // would have seen "one ". It captures seen by reference, so seen must outlive that read.
  keys_->PushAction([&] { seen = TheConsole().RowText(1).substr(0, 4); });
  keys_->PushKey('2');
  con.PutText(1, 1, "one", 0x07);
  EXPECT_EQ(con.ReadKey(), '1');
  con.PutText(1, 1, "two", 0x07);
  EXPECT_EQ(con.ReadKey(), '2');
  EXPECT_EQ(seen, "two ");
}

TEST_F(HeadlessConsole, TonesDelaysAndRefusedCharactersAreRecorded) {
  Console& con = TheConsole();
  con.Delay(1500);
  con.Tone(2000, 3);
  keys_->PushUtf8("é😀x");
  EXPECT_EQ(con.ReadKey(), 0x82);
  EXPECT_EQ(con.ReadKey(), 'x');  // the emoji is refused with the error beep
  EXPECT_EQ(keys_->Delays(), std::vector<int>{1500});
  // The first tone is the explicit call; the other three together are the error beep for the
  // emoji.
  EXPECT_EQ(keys_->Tones(), (std::vector<ToneRecord>{{2000, 3}, {300, 5}, {700, 8}, {200, 5}}));
}

// Shared by the signal tests, so each one resets it before installing the handler.
int gSignalSeen = 0;
void NoteSignal(int signal) { gSignalSeen = signal; }

TEST_F(HeadlessConsole, TerminationReachesTheHandlerInTheKeyRead) {
  Console& con = TheConsole();
  gSignalSeen = 0;
  con.SetTerminationHandler(NoteSignal);
  keys_->PushKey('a');
  keys_->PushTerminate(SIGTERM);
  keys_->PushKey('b');
  EXPECT_EQ(con.ReadKey(), 'a');
  EXPECT_EQ(gSignalSeen, 0);
  EXPECT_TRUE(con.KeyPressed());
  EXPECT_EQ(gSignalSeen, SIGTERM);
  EXPECT_EQ(con.ReadKey(), KeyTerminate) << "the handler returned: the read reports it once";
  EXPECT_EQ(con.ReadKey(), 'b');
}

TEST_F(HeadlessConsole, HeldTerminationWaitsForTheEndOfTheHold) {
  Console& con = TheConsole();
  gSignalSeen = 0;
  con.SetTerminationHandler(NoteSignal);
  keys_->PushTerminate(SIGHUP);
  keys_->PushKey('a');
  {
    // The handler runs when the last hold is destroyed, so the scopes matter: closing the inner
    // one leaves the signal pending.
    TerminationHold outer;
    {
      TerminationHold inner;
      EXPECT_EQ(con.ReadKey(), 'a') << "a held signal gives no KeyTerminate";
    }
    EXPECT_EQ(gSignalSeen, 0) << "an outer hold still holds";
  }
  EXPECT_EQ(gSignalSeen, SIGHUP);
  EXPECT_FALSE(con.TerminationHeld());
}

TEST_F(HeadlessConsole, WithoutHandlerTerminationEndsTheProcess) {
  // The exit happens in a death-test child process, so the test runner survives it.
  EXPECT_EXIT(
      {
        keys_->PushTerminate(SIGHUP);
        TheConsole().ReadKey();
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "");
}

TEST_F(HeadlessConsole, TallModeFollowsTheTerminalRows) {
  Console& con = TheConsole();
  con.PutText(1, 1, "kept", 0x07);
  // The pairs straddle the steps: 42 terminal rows still give 25, 43 to 49 give 43, and 60 gives
  // 50. Ending on 50 makes row 50 writable below.
  for (auto [rows, expected] : {std::pair{24, 25}, {42, 25}, {43, 43}, {49, 43}, {60, 50}}) {
    keys_->SetTerminalRows(rows);
    EXPECT_EQ(con.SetTallMode(true), expected) << rows;
    EXPECT_EQ(con.Rows(), expected);
  }
  con.PutText(50, 1, "bottom", 0x07);
  EXPECT_EQ(con.SetTallMode(false), 25);
  EXPECT_EQ(con.RowText(1).substr(0, 4), "kept");
  EXPECT_EQ(con.At(50, 1).ch, ' ') << "outside the screen reads as blank";
}

TEST_F(HeadlessConsole, WritesClipAtTheScreenEdge) {
  Console& con = TheConsole();
  con.PutText(25, 75, "ABCDEFGH", 0x30);
  con.PutText(26, 1, "never", 0x30);
  con.Put(0, 0, 'x', 0x30);
  // Columns 75 to 80 hold six characters, so G and H are dropped rather than wrapped.
  EXPECT_EQ(testing::Rows(25, 25), std::string(74, ' ') + "ABCDEF\n");
  EXPECT_EQ(con.At(25, 80).attr, 0x30);
  std::string all = con.ScreenText();
  EXPECT_EQ(all.find("never"), std::string::npos);
}

}  // namespace
}  // namespace ui
