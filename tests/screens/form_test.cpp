// The field-entry form: the editing keys of one field as a table of key sequences and the
// value and cursor they leave, the moves between fields, and what the form draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/form.h"
#include "tests/screens/screen_fixture.h"
#include "ui/keys.h"

namespace screens {
namespace {

using namespace ui;  // key names

class FormTest : public screentest::ScreenTest {};

struct EditCase {
  const char* name;
  std::string initial;        // the variable before the form (kind 2 keeps it)
  int width;
  int kind;
  char charClass;
  std::vector<KeyCode> keys;  // typed before the closing Enter
  std::string value;          // the variable afterwards
  int cursorColumn;           // screen column of the cursor before the closing Enter
};

std::vector<KeyCode> Text(std::string_view s) {
  std::vector<KeyCode> keys;
  for (char ch : s) keys.push_back(static_cast<unsigned char>(ch));
  return keys;
}
std::vector<KeyCode> Join(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The field starts at column 9 of row 5, as the record form's fields do.
constexpr int kColumn = 9;

TEST_F(FormTest, EditingKeysOfOneField) {
  const std::string seventy(70, 'x');
  const std::vector<EditCase> cases = {
      {"typing", "", 10, 3, 'L', Text("abc"), "abc", kColumn + 3},
      {"full field leaves the cursor behind it; more is ignored", "", 70, 3, 'L',
       Text(seventy + "yz"), seventy, kColumn + 70},
      {"overwrite in the middle", "abcdef", 10, 2, 'L', Join({KeyRight, KeyRight}, Text("XY")),
       "abXYef", kColumn + 4},
      {"insert moves the text right", "abcdef", 10, 2, 'L',
       Join({KeyRight, KeyRight, KeyIns}, Text("XY")), "abXYcdef", kColumn + 4},
      {"insert in a full field drops the last character", "abcde", 5, 2, 'L',
       Join({KeyIns}, Text("X")), "Xabcd", kColumn + 1},
      {"Ins twice is overwrite again", "abc", 10, 2, 'L', Join({KeyIns, KeyIns}, Text("X")), "Xbc",
       kColumn + 1},
      {"blanks between the text and a character typed behind it stay", "ab", 10, 2, 'L',
       Join({KeyEnd, KeyRight, KeyRight}, Text("c")), "ab  c", kColumn + 5},
      {"Right stops at the last position", "", 3, 3, 'L', {KeyRight, KeyRight, KeyRight, KeyRight},
       "", kColumn + 2},
      {"Backspace at position 1 does nothing", "abc", 10, 2, 'L', {KeyBackspace}, "abc", kColumn},
      {"Backspace removes the character before the cursor", "abcd", 10, 2, 'L',
       {KeyRight, KeyRight, KeyBackspace}, "acd", kColumn + 1},
      {"Backspace at the text end", "abc", 10, 2, 'L', {KeyEnd, KeyBackspace}, "ab", kColumn + 2},
      {"Del removes the character under the cursor", "abcd", 10, 2, 'L', {KeyRight, KeyDel}, "acd",
       kColumn + 1},
      {"Del behind the text does nothing", "ab", 10, 2, 'L', {KeyEnd, KeyDel}, "ab", kColumn + 2},
      {"Home and End", "abc", 10, 2, 'L', Join({KeyEnd}, Join(Text("d"), Join({KeyHome}, Text("X")))),
       "Xbcd", kColumn + 1},
      {"Left stops at position 1", "ab", 10, 2, 'L', Join({KeyLeft, KeyLeft}, Text("Z")), "Zb",
       kColumn + 1},
      {"a field of blanks is empty when left", "", 10, 3, 'L', Text("    "), "", kColumn + 4},
      {"blanks at both ends are removed", "", 10, 3, 'L', Text("  a b  "), "a b", kColumn + 7},
      {"kind 1 keeps the blanks", "", 10, 1, 'L', Text("  a  "), "  a  ", kColumn + 5},
      {"kind 3 empties the variable when defined", "old", 10, 3, 'L', {}, "", kColumn},
      {"class N takes digits and the point only", "", 10, 3, 'N', Text("1a.2 b3"), "1.23",
       kColumn + 4},
      {"class U stores capitals", "", 10, 3, 'U', Text("abC1\x84"), "ABC1\x84", kColumn + 5},
      {"any other class accepts nothing", "", 10, 3, 'X', Text("abc"), "", kColumn},
      {"Tab, F1, Ctrl-A and other keys do nothing", "ab", 10, 2, 'L',
       {KeyTab, KeyF1, 1, KeyCtrlPgDn, KeyShiftTab}, "ab", kColumn},
      {"a character of code 28 or more is typed", "", 10, 3, 'L', {28, 255}, "\x1C\xFF", kColumn + 2},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    console_ = &ui::UseHeadless();
    std::string variable = c.initial;
    StartForm(0x70, 0x07, ' ', true);
    DefineField(kColumn, 5, c.width, c.kind, variable, c.charClass);
    for (KeyCode key : c.keys) console_->PushKey(key);
    int cursor = 0;
    At([&] { cursor = TheConsole().CursorColumn(); });
    Keys({KeyEnter});
    EXPECT_EQ(RunForm(), KeyEnter);
    EXPECT_EQ(variable, c.value);
    EXPECT_EQ(cursor, c.cursorColumn);
    EXPECT_EQ(console_->ScriptLeft(), 0u);
  }
}

// Three fields on rows 3, 4, 5; the letter typed shows which field the cursor was in.
class FormMovesTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    StartForm(0x70, 0x1F, ' ', true);
    for (std::string& v : values_) DefineTextField(2, 3 + static_cast<int>(&v - values_), 10, v);
  }
  std::string values_[3];
};

TEST_F(FormMovesTest, EnterOnTheLastFieldEndsTheForm) {
  Type("a\rb\rc\r");
  EXPECT_EQ(RunForm(), KeyEnter);
  EXPECT_EQ(values_[0] + values_[1] + values_[2], "abc");
}

TEST_F(FormMovesTest, DownWrapsToTheFirstFieldAndUpToTheLast) {
  Keys({KeyDown, KeyDown, KeyDown, 'x', KeyUp, 'y', KeyPgDn});
  EXPECT_EQ(RunForm(), KeyPgDn);
  // Down from field 3 wrapped to field 1 (x); Up from field 1 went to field 3 (y).
  EXPECT_EQ(values_[0], "x");
  EXPECT_EQ(values_[1], "");
  EXPECT_EQ(values_[2], "y");
}

TEST_F(FormMovesTest, PgUpEditsTheSameFieldAgain) {
  Keys({'a', KeyPgUp, KeyEnd, 'b', KeyEsc});
  EXPECT_EQ(RunForm(), KeyEsc);
  EXPECT_EQ(values_[0], "ab");
}

TEST_F(FormMovesTest, EscAndPgDnEndTheFormFromAnyField) {
  values_[2] = "kept";  // never entered: keeps what it was set to after the definition
  Keys({'a', KeyDown, 'b', KeyEsc});
  EXPECT_EQ(RunForm(), KeyEsc);
  EXPECT_EQ(values_[0] + "|" + values_[1] + "|" + values_[2], "a|b|kept");
}

TEST_F(FormTest, EscIsIgnoredWhenItDoesNotEndTheForm) {
  std::string v;
  StartForm(0x70, 0x07, ' ', false);
  DefineTextField(1, 1, 5, v);
  Keys({KeyEsc, 'a', KeyPgDn});
  EXPECT_EQ(RunForm(), KeyPgDn);
  EXPECT_EQ(v, "a");
}

TEST_F(FormTest, StartFormDiscardsTheFieldsOfThePreviousForm) {
  std::string first, second;
  StartForm(0x70, 0x07, ' ', true);
  DefineTextField(1, 1, 5, first);
  StartForm(0x70, 0x07, ' ', true);
  DefineTextField(1, 2, 5, second);
  Type("z\r");
  EXPECT_EQ(RunForm(), KeyEnter);  // one field: Enter on it is Enter on the last field
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, "z");
}

TEST_F(FormTest, FieldIsDrawnWhenEnteredAndRedrawnInTheLeaveColourWithItsPad) {
  std::string a = "one", b = "two";
  StartForm(0x70, 0x1F, '.', true);
  DefineField(3, 2, 6, 2, a, 'L');
  DefineField(3, 3, 6, 2, b, 'L');
  At([&] {
    // Only the entered field is drawn, in the field colour, padded to its width.
    EXPECT_EQ(Rows(2, 3), "  one...\n\n");
    EXPECT_EQ(AttrAt(2, 3), 0x70);
    EXPECT_EQ(AttrAt(2, 8), 0x70);
    EXPECT_EQ(TheConsole().GetCursorShape(), CursorShape::Underline);
  });
  Keys({KeyIns});
  At([&] { EXPECT_EQ(TheConsole().GetCursorShape(), CursorShape::Block); });
  Keys({KeyDown});
  At([&] {
    EXPECT_EQ(Rows(2, 3), "  one...\n  two...\n");
    EXPECT_EQ(AttrAt(2, 3), 0x1F);
    EXPECT_EQ(AttrAt(2, 8), 0x1F);
    EXPECT_EQ(AttrAt(3, 3), 0x70);
    EXPECT_EQ(TheConsole().CursorRow(), 3);
    EXPECT_EQ(TheConsole().CursorColumn(), 3);
  });
  Keys({KeyEsc});
  RunForm();
  EXPECT_EQ(console_->ScriptLeft(), 0u);
  EXPECT_EQ(a, "one");  // the pad is not part of the value
}

}  // namespace
}  // namespace screens
