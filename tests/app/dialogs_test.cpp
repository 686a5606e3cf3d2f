// The shared dialogs: keyboard waits, the yes/no answer, the sounds, the text services, the
// refusal box, the progress window and the window housekeeping.
#include "app/dialogs.h"

#include <climits>

#include "shell_fixture.h"

namespace apptest {
namespace {

// One refused key code sounds this whole group of three tones. The tests compare the recorded
// tones exactly, so their order counts as well as their values.
const std::vector<ui::ToneRecord> kErrorBeep = {{300, 5}, {700, 8}, {200, 5}};

// The call passes over refused keys until it gets an answer: three refused codes times three tones
// make nine records before 'y' returns true.
TEST_F(ShellTest, AskYesNoBeepsOncePerCodeOfARefusedKey) {
  keys_->PushKeys({'x', ui::KeyUp, 'y'});
  EXPECT_TRUE(app::AskYesNo());
  std::vector<ui::ToneRecord> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), kErrorBeep.begin(), kErrorBeep.end());
  EXPECT_EQ(keys_->Tones(), expected);  // x: one beep; Up (two codes on the PC): two

  // Clearing here lets the last check cover the three answers that follow: N, Y and n must be
  // accepted without a sound.
  keys_->ClearRecords();
  keys_->PushKeys({'N'});
  EXPECT_FALSE(app::AskYesNo());
  keys_->PushKeys({'Y'});
  EXPECT_TRUE(app::AskYesNo());
  keys_->PushKeys({'n'});
  EXPECT_FALSE(app::AskYesNo());
  EXPECT_TRUE(keys_->Tones().empty());
}

TEST_F(ShellTest, WaitForKeyDiscardsWhatWasTypedAhead) {
  keys_->PushKey('a');
  // These keys count as already waiting when 'a' is read, so they go with it. 'z' is scripted as a
  // later key press and must survive for ReadKey.
  keys_->PushTypeAhead({'b', 'c', ui::KeyF1});
  keys_->PushKey('z');
  app::WaitForKey();
  EXPECT_EQ(app::ReadKey(), 'z');
  EXPECT_EQ(keys_->ScriptLeft(), 0u);
}

TEST_F(ShellTest, AlertChirpClimbsInSteps) {
  app::AlertChirp();
  const std::vector<ui::ToneRecord> expected = {{2000, 3}, {2500, 3}, {3000, 3}, {3500, 3},
                                                {4000, 3}, {4500, 3}, {5000, 3}};
  EXPECT_EQ(keys_->Tones(), expected);
  // Without this the seven chirp tones would still stand in front of the error beep.
  keys_->ClearRecords();
  app::ErrorBeep();
  EXPECT_EQ(keys_->Tones(), kErrorBeep);
}

TEST(TextServicesTest, BlanksRepeatAndNumbers) {
  EXPECT_EQ(app::Blanks(-3), "");
  EXPECT_EQ(app::Blanks(0), "");
  EXPECT_EQ(app::Blanks(3), "   ");
  // A count outside 1 to 80 gives a single character, not an empty or a cut text: 0, 81 and -5 all
  // yield "-".
  EXPECT_EQ(app::RepeatChar('-', 0), "-");
  EXPECT_EQ(app::RepeatChar('-', 81), "-");
  EXPECT_EQ(app::RepeatChar('-', -5), "-");
  EXPECT_EQ(app::RepeatChar('=', 80), std::string(80, '='));
  EXPECT_EQ(app::RepeatChar('=', 1), "=");
  EXPECT_EQ(app::NumberText(0), "0");
  EXPECT_EQ(app::NumberText(-42), "-42");
  // The lowest value has no positive counterpart in 32 bits, so negating it before conversion
  // would overflow.
  EXPECT_EQ(app::NumberText(INT32_MIN), "-2147483648");
  EXPECT_EQ(app::NumberText(1234567), "1234567");
}

TEST(TextServicesTest, ReplaceAll) {
  struct Case {
    std::string s, t, r, expected;
  };
  // Replacing goes on until the searched text is gone, so four blanks shrink to one, where a
  // single pass would leave two. An empty searched text returns the input unchanged, and an empty
  // replacement deletes.
  const std::vector<Case> cases = {
      {"two    words", "  ", " ", "two words"},
      {"no double blanks", "  ", " ", "no double blanks"},
      {"   ", "  ", " ", " "},
      {"say \"hi\" now", "\"", "'", "say 'hi' now"},
      {"abc", "", "x", "abc"},
      {"aXa", "X", "", "aa"},
      // A replacement that holds the searched text is done once per occurrence, not forever.
      {"a-b-c", "-", "--", "a--b--c"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::ReplaceAll(c.s, c.t, c.r), c.expected) << c.s;
  // The result is cut to 255 characters.
  EXPECT_EQ(app::ReplaceAll(std::string(200, 'x'), "x", "yy"), std::string(255, 'y'));
}

TEST(TextServicesTest, CharacterClasses) {
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    char ch = static_cast<char>(code);
    // The gaps between the ranges are the digits (48 to 57) and the capitals (65 to 90); the last
    // range stops before 'a' at 97.
    bool punctuation = (code >= 33 && code <= 47) || (code >= 58 && code <= 64) ||
                       (code >= 91 && code <= 96);
    EXPECT_EQ(app::IsPunctuation(ch), punctuation) << code;
    bool lower = code >= 'a' && code <= 'z';
    EXPECT_EQ(app::IsLowerLetter(ch), lower) << code;
    // Only a to z change, as 97 to 65; bytes above 127, accented letters among them, come back as
    // they are.
    EXPECT_EQ(app::UpperChar(ch), lower ? static_cast<char>(code - 32) : ch) << code;
  }
  EXPECT_FALSE(app::IsPunctuation('{'));
  EXPECT_FALSE(app::IsPunctuation('~'));
  EXPECT_FALSE(app::IsPunctuation(' '));
}

TEST_F(ShellTest, NotAuthorizedBoxWaitsAndLeavesTheWindowCountAlone) {
  // A count other than zero shows that the box neither resets it nor leaves it raised.
  app::WindowCount = 2;
  std::string rows[3];
  std::uint8_t colour = 0;
  // The script runs this while the box waits for its key, the only time its text can be read from
  // the screen.
  keys_->PushAction([&] {
    for (int i = 0; i < 3; ++i) rows[i] = Cp(20 + i).substr(6, 40);
    colour = AttrAt(20, 7);
  });
  keys_->PushKey(' ');
  app::NotAuthorizedBox();
  EXPECT_EQ(rows[0].substr(0, 6), "Error.");
  EXPECT_EQ(rows[1].substr(0, 39), "Use of this function is not authorized.");
  EXPECT_EQ(rows[2].substr(0, 26), "Press any key to continue.");
  EXPECT_EQ(colour, 0x4F);
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::WindowDepth(), 0);
  EXPECT_EQ(Row(20), std::string(80, ' '));  // the screen beneath is back
}

TEST_F(ShellTest, ProgressWindowDrawsTheEmptyGauge) {
  // The literal is split because 'a' is a hex digit and would otherwise be taken into the \x01
  // escape.
  app::Window gauge = app::ProgressWindow("  \x01" "auth", "titles");
  // The window's interior starts at row 4, column 66.
  const std::vector<std::string> expected = {
      "100% ░░░░", " 90% ░░░░", " 80% ░░░░", " 70% ░░░░", " 60% ░░░░", " 50% ░░░░",
      " 40% ░░░░", " 30% ░░░░", " 20% ░░░░", " 10% ░░░░", "     1234", "         ",
      "   1=AUTH", "   2=DESC", "   3=TITL", "   4=SUBJ",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Columns 66..74, cell by cell (the shade is one byte on the screen, three in UTF-8).
    std::string cells;
    for (int c = 66; c <= 74; ++c) {
      std::uint8_t byte = ui::TheConsole().At(4 + static_cast<int>(i), c).ch;
      cells += byte == 0xB0 ? "░" : std::string(1, static_cast<char>(byte));
    }
    EXPECT_EQ(cells, expected[i]) << "interior row " << i + 1;
  }
  EXPECT_EQ(AttrAt(4, 66), 0x1F);
  // The window is still open after the call returns.
  EXPECT_EQ(ui::WindowDepth(), 1);
}

TEST_F(ShellTest, ClearRecordAreaAndCloseUpperWindows) {
  // The frame takes rows 2 and 23, so interior rows 1 and 20 are screen rows 3 and 22, and 76
  // characters fill the width. Marking the first and last rows shows that the clearing reaches
  // both ends.
  ui::OpenWindow(2, 2, 22, 78, {0x1F, 0x1F, 1, 0, 0, 0});
  ui::WriteWindow(1, 1, std::string(76, 'x'));
  ui::WriteWindow(20, 1, std::string(76, 'y'));
  app::ClearRecordArea();
  EXPECT_EQ(Cp(3).substr(2, 76), std::string(76, ' '));
  EXPECT_EQ(Cp(22).substr(2, 76), std::string(76, ' '));
  EXPECT_EQ(AttrAt(3, 3), 0x1F);

  // The count is kept by the callers, not by OpenWindow, so the test sets it for the window above
  // and raises it for each of the next three. Closing then goes from four down to two.
  app::WindowCount = 1;
  for (int i = 0; i < 3; ++i) {
    ui::OpenWindow(5 + i, 5 + i, 5, 20, {0x4F, 0x4F, 1, 0x07, 2, 0});
    ++app::WindowCount;
  }
  app::CloseUpperWindows();
  EXPECT_EQ(app::WindowCount, 2);
  EXPECT_EQ(ui::WindowDepth(), 2);
}

TEST_F(ShellTest, StatusLineIsWrittenInTheStatusColours) {
  app::WriteStatus(" OK to file (y/n)?");
  EXPECT_EQ(ui::TheConsole().RowCp437(25).substr(0, 18), " OK to file (y/n)?");
  EXPECT_EQ(AttrAt(25, 1), 0x30);
  // The text is 18 characters long, so column 19 is the first cell it leaves untouched.
  EXPECT_EQ(AttrAt(25, 19), 0x07);  // a shorter text is written as it is
  // The background is the high half of the attribute and is read at the call: 7 gives 0x70, as 3
  // gives 0x30.
  app::StatusBackground = 7;
  EXPECT_EQ(app::StatusAttribute(), 0x70);
}

}  // namespace
}  // namespace apptest
