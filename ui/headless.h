// The headless console backend: the screen in memory, keys from a script.
//
// Screen tests install it with `UseHeadless()`, script the keys the user would type, run the
// screen, and read the 80 x 25 (or tall) screen back through the Console (`RowText`,
// `ScreenText`, `At`) or the helpers below. Delays and tones are recorded instead of waited for
// or played, so tests run instantly and can assert them.
//
// Script semantics:
//  - scripted keys are typed when the program waits for them: `FlushKeyboard()` does not discard
//    them (the program's main loop empties the keyboard buffer at every turn), and
//    `KeyPressed()` is true while a scripted key is next;
//  - keys pushed with `PushTypeAhead` count as typed ahead: `FlushKeyboard()` discards those
//    that stand at the head of the script (that is what a flush does on the PC);
//  - an action (`PushAction`) runs when the program reaches it in the script, before it gets the
//    key after it: a test checks an intermediate screen there;
//  - `PushTerminate(signal)` delivers a termination signal at that point (see console.h);
//  - `PushUtf8` decodes text the way the terminal would: a character code page 437 lacks is
//    refused with the error beep when it is reached, and no key is delivered for it.
//
// Frames: every frame the console presents (see console.h) is recorded as it was sent, cells,
// cursor and cursor shape, so that a test can tell what reached the terminal from what was only
// written into the cells. A frame equal to the one before it is counted, not kept again; the
// oldest frames are dropped beyond MaxFrames.
//
// Running out of keys: a `ReadKey()` with an empty script throws `HeadlessOutOfKeys`, whose
// what() names the situation and holds the whole screen (`Console::Dump`); GoogleTest reports it
// as a failure of the test that ran the screen. A program that keeps polling `KeyPressed()` on an
// empty script (a million polls in a row) gets the same exception, so no test can hang.
// The backend is owned by the console; the reference UseHeadless() returns stays valid until
// the next UseHeadless()/UseTerminal().
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console.h"

namespace ui {

class HeadlessOutOfKeys : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One presented frame.
struct Frame {
  int rows = NormalRows;
  std::vector<Cell> cells;
  int cursorRow = 1;
  int cursorColumn = 1;
  CursorShape cursorShape = CursorShape::Underline;

  Cell At(int row, int column) const;
  // One row as UTF-8, 80 characters; all rows, each followed by '\n'.
  std::string RowText(int row) const;
  std::string Text() const;
  // True when a row of the frame holds `utf8`.
  bool Shows(std::string_view utf8) const;
  bool operator==(const Frame&) const = default;
};

struct ToneRecord {
  int hertz;
  int milliseconds;
  bool operator==(const ToneRecord&) const = default;
};

class HeadlessBackend : public ConsoleBackend {
 public:
  explicit HeadlessBackend(int terminalRows = NormalRows);

  // ----- the script -----
  void PushKey(KeyCode key);
  void PushKeys(std::initializer_list<KeyCode> keys);
  // Each byte of code page 437 text is one key.
  void PushText(std::string_view cp437);
  // UTF-8 text, decoded like typed input (see above).
  void PushUtf8(std::string_view utf8);
  void PushTypeAhead(std::initializer_list<KeyCode> keys);
  void PushAction(std::function<void()> action);
  void PushTerminate(int signal);
  // A mouse press on a cell (reaches the program only while it has mouse reporting on;
  // otherwise it is skipped).
  void PushMouseClick(int row, int column);
  // Keys (and other items) not yet consumed.
  size_t ScriptLeft() const { return script_.size(); }

  // ----- what happened -----
  const std::vector<ToneRecord>& Tones() const { return tones_; }
  const std::vector<int>& Delays() const { return delays_; }
  long TotalDelay() const;
  int Flushes() const { return flushes_; }
  // Frames presented (consecutive equal ones once), oldest first; all presentations counted.
  static constexpr std::size_t MaxFrames = 4096;
  const std::deque<Frame>& Frames() const { return frames_; }
  long Presentations() const { return presentations_; }
  // The first recorded frame that shows `utf8` on a row; nullptr when none did.
  const Frame* FirstFrameShowing(std::string_view utf8) const;
  bool Presented(std::string_view utf8) const { return FirstFrameShowing(utf8) != nullptr; }
  int KeysRead() const { return keysRead_; }
  // SuspendConsole()/ResumeConsole() calls.
  int Suspends() const { return suspends_; }
  int Resumes() const { return resumes_; }
  void ClearRecords();

  void SetTerminalRows(int rows) { terminalRows_ = rows; }

  // ----- ConsoleBackend -----
  void Show(const Console& console) override;
  KeyCode ReadKey(Console& console) override;
  bool KeyPressed(Console& console) override;
  void FlushKeyboard(Console& console) override;
  void Tone(Console& console, int hertz, int milliseconds) override;
  void Delay(Console& console, int milliseconds) override;
  int TerminalRows() override { return terminalRows_; }
  void EnableMouse(bool) override {}
  void Release(const Console&, bool) override {}
  void Suspend() override { ++suspends_; }
  void Resume() override { ++resumes_; }

 private:
  struct Item {
    enum class Kind { Key, TypeAhead, Action, Terminate, Mouse, Refused, Substituted };
    explicit Item(Kind k, KeyCode c = 0) : kind(k), key(c) {}
    Kind kind;
    KeyCode key;
    int row = 0;
    int column = 0;
    std::function<void()> action;
  };
  // Runs actions, signals and refusals at the head of the script; true when a key is next.
  bool Advance(Console& console);

  std::deque<Item> script_;
  std::vector<ToneRecord> tones_;
  std::vector<int> delays_;
  std::deque<Frame> frames_;
  long presentations_ = 0;
  int flushes_ = 0;
  int keysRead_ = 0;
  int suspends_ = 0;
  int resumes_ = 0;
  int terminalRows_;
  long idlePolls_ = 0;
  bool terminatePending_ = false;
};

// Installs a fresh headless backend on TheConsole() (blank screen of 25 rows, cursor home,
// normal cursor, mouse off, no termination handler) and returns it for scripting.
HeadlessBackend& UseHeadless(int terminalRows = NormalRows);

// The attributes of rows first..last as a character grid, one line per row: each attribute is
// shown by its character in `legend`, any other by `other`. A golden attribute screen thus reads
// like the text screen ("wwwwttttt...").
std::string AttributeGrid(const std::map<uint8_t, char>& legend, char other = '?', int first = 1,
                          int last = 0);

// The attributes of one row as two hex digits each, separated by blanks (for messages).
std::string AttributeRowHex(int row);

}  // namespace ui
