#include "app/dialogs.h"

#include "app/ending.h"
#include "app/state.h"
#include "refdb/keys.h"
#include "ui/console.h"
#include "ui/window.h"

namespace app {

namespace {

constexpr std::size_t kMaxText = 255;

// Every key the shared dialogs read comes through here, so Ctrl-C ends the program from a
// question as it does from a menu.
ui::KeyCode NextKey() {
  ui::KeyCode key = ui::TheConsole().ReadKey();
  if (key == ui::KeyCtrlC) EndOnInterruptKey();
  return key;
}

// An extended key (256 + scan code) was two codes on the PC: a zero and the scan code.
bool IsExtendedKey(ui::KeyCode key) { return key >= 256 && key < 512; }

// Drops leading blanks and control characters, then keeps four characters upper-cased.
std::string LegendName(std::string_view name) {
  std::size_t start = 0;
  while (start < name.size() && static_cast<unsigned char>(name[start]) <= 32) ++start;
  return refdb::UpperText(name.substr(start, 4));
}

}  // namespace

// ----- keyboard -----

void EmptyKeyboardBuffer() { ui::TheConsole().FlushKeyboard(); }

void WaitForKey() {
  NextKey();
  EmptyKeyboardBuffer();
}

bool AskYesNo() {
  for (;;) {
    ui::KeyCode key = NextKey();
    if (key == 'Y' || key == 'y') return true;
    if (key == 'N' || key == 'n') return false;
    if (key > 511) continue;  // a console event, not a key the user typed
    ErrorBeep();
    if (IsExtendedKey(key)) ErrorBeep();
  }
}

ui::KeyCode ReadKey() { return NextKey(); }

ui::KeyCode UpperKey(ui::KeyCode key) {
  return (key >= 1 && key <= 255) ? refdb::UpperByte(static_cast<unsigned char>(key)) : key;
}

ui::KeyCode ReadAnswerKey() { return UpperKey(NextKey()); }

// ----- sounds -----

void ErrorBeep() {
  ui::Console& console = ui::TheConsole();
  console.Tone(300, 5);
  console.Tone(700, 8);
  console.Tone(200, 5);
}

void AlertChirp() {
  for (int hertz = 2000; hertz <= 5000; hertz += 500) ui::TheConsole().Tone(hertz, 3);
}

// ----- text services -----

std::string Blanks(int n) { return n <= 0 ? std::string() : std::string(static_cast<std::size_t>(n), ' '); }

std::string RepeatChar(char ch, int n) {
  if (n < 1 || n > 80) n = 1;
  return std::string(static_cast<std::size_t>(n), ch);
}

std::string NumberText(std::int32_t n) { return std::to_string(n); }

std::string ReplaceAll(std::string_view s, std::string_view t, std::string_view r) {
  std::string result(s.substr(0, kMaxText));
  if (t.empty()) return result;
  if (r.find(t) != std::string_view::npos) {
    // Restarting from the beginning would never end: replace each occurrence once instead.
    std::string once;
    std::size_t at = 0;
    for (std::size_t hit; (hit = result.find(t, at)) != std::string::npos; at = hit + t.size()) {
      once.append(result, at, hit - at);
      once.append(r);
    }
    once.append(result, at);
    return once.substr(0, kMaxText);
  }
  for (std::size_t hit; (hit = result.find(t)) != std::string::npos;) {
    result.replace(hit, t.size(), r);
    if (result.size() > kMaxText) result.resize(kMaxText);
  }
  return result;
}

char UpperChar(char ch) { return IsLowerLetter(ch) ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool IsLowerLetter(char ch) { return ch >= 'a' && ch <= 'z'; }

// ----- boxes and windows -----

void NotAuthorizedBox() {
  Window box(19, 5, 5, 50, RedBox);
  ui::WriteWindow(1, 2, "Error.");
  ui::WriteWindow(2, 2, "Use of this function is not authorized.");
  ui::WriteWindow(3, 2, "Press any key to continue.");
  WaitForKey();
}

Window ProgressWindow(std::string_view name1, std::string_view name3) {
  Window gaugeWindow(3, 65, 18, 13, BlueBox);
  const std::string gauge = "\xB0\xB0\xB0\xB0";
  ui::WriteWindow(1, 1, "100% " + gauge);
  for (int row = 2; row <= 10; ++row) {
    int percent = 100 - 10 * (row - 1);
    ui::WriteWindow(row, 1, " " + NumberText(percent) + "% " + gauge);
  }
  ui::WriteWindow(11, 1, "     1234");
  ui::WriteWindow(13, 1, "   1=" + LegendName(name1));
  ui::WriteWindow(14, 1, "   2=DESC");
  ui::WriteWindow(15, 1, "   3=" + LegendName(name3));
  ui::WriteWindow(16, 1, "   4=SUBJ");
  return gaugeWindow;
}

void ClearRecordArea() {
  const std::string blanks = Blanks(76);
  for (int row = 1; row <= 20; ++row) ui::WriteWindow(row, 1, blanks);
}

void CloseUpperWindows() { CloseWindowsAbove(2); }

}  // namespace app
