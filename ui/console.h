// The console: the PC text screen, keyboard, speaker and timer of the programs.
//
// The screen is an array of cells (a code page 437 byte and an attribute byte), 80 columns by
// 25 rows, or 43/50 rows in tall mode. Programs write cells; the backend shows them when the
// console presents a frame (below), so a screen drawn in many small writes appears at once.
// Positions are 1-based (row 1 column 1 is the top left cell); writes outside the screen are
// clipped.
//
// Presentation: when the frame reaches the terminal. Every backend gets its frames from here,
// by these rules and no others:
//  - at once, when a key is read (`ReadKey`), when a delay or a tone starts, when the cursor's
//    shape changes (so the insert-mode cursor is seen as Ins is pressed), when a window closes
//    (ui/window.h), and when a screen calls `Refresh()`: a screen that has written a message
//    ("Sorting...", "Closing files...") and goes on to work that does not touch the console
//    calls it, so that the message is seen while the work runs;
//  - owed, and sent at the next of the points above or at the next `Pace()`: when a window
//    opens (its frame and its texts are written in several steps, and are to be seen together;
//    a cursor shape changed before its texts are written goes with them) and when the cursor
//    moves;
//  - during long work, at a steady rate: a loop over records calls `Pace()` (the key-pressed
//    test paces too), which sends the frame when one is owed or when the last one is
//    `FrameIntervalMs` old, and otherwise costs one read of a coarse clock; never a frame per
//    record;
//  - `EndConsole()` sends the last frame before the terminal is restored.
// The headless backend records every frame it was sent (ui/headless.h), so tests see what was
// on the terminal and not only what is in the cells.
//
// One console exists per process, `TheConsole()`, as the PC had one screen. Its cells and cursor
// live in the `Console`; a backend shows them and supplies keys, tones and delays:
//  - the headless backend (ui/headless.h) keeps everything in memory and takes keys from a
//    script; it is the default until `UseTerminal()` succeeds, so tests never touch a terminal;
//  - the terminal backend (ui/terminal.h) draws with ncursesw and reads the keyboard.
// The console owns its backend; switching backends keeps the cells.
//
// Attribute byte: 16 x background + foreground, +128 for blink (foreground 0-15 in the PC colour
// order black, blue, green, cyan, red, magenta, brown, light grey, then the bright eight).
//
// Keys: `ReadKey()` waits for one key and returns its PC key code (ui/keys.h).
//
// Termination signals (SIGTERM, SIGHUP, and SIGINT sent by `kill`; Ctrl-C typed at the keyboard
// is the key 3, not a signal): the signal handler only notes the signal. The next time the main
// thread enters the console (ReadKey, KeyPressed, FlushKeyboard, Delay, Tone, Refresh) the
// console acts on it there, in the main thread, outside any signal handler:
//  - with a handler registered by `SetTerminationHandler`, it calls the handler, which may flush
//    and close the database and end the program (`EndConsole(...)` and `std::exit`). If the
//    handler returns, the pending key read returns `KeyTerminate` (and KeyPressed() is true until
//    it is read), so a program may also unwind to its main loop and end there;
//  - with none, it restores the terminal and ends the process with exit code 128 + signal.
// A computation that does not touch the console postpones this until it does. A change that must
// not be cut in half (a record and its keys) runs under a `TerminationHold`: a signal noted
// meanwhile is acted on when the last hold ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keys.h"

namespace ui {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape { Hidden, Underline, Block };

inline constexpr int ScreenColumns = 80;
inline constexpr int NormalRows = 25;
// The longest time a frame waits during long work: the steady rate of Pace().
inline constexpr int FrameIntervalMs = 40;

class Console;

// What a backend does for the console. Only the console calls these.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Makes the terminal show the console's cells and cursor.
  virtual void Show(const Console& console) = 0;
  // Waits for the next key (or console event) and returns its code.
  virtual KeyCode ReadKey(Console& console) = 0;
  // True when a key is waiting; never blocks.
  virtual bool KeyPressed(Console& console) = 0;
  // Discards the keys typed ahead.
  virtual void FlushKeyboard(Console& console) = 0;
  virtual void Tone(Console& console, int hertz, int milliseconds) = 0;
  virtual void Delay(Console& console, int milliseconds) = 0;
  // Rows of the terminal, for the choice of tall mode.
  virtual int TerminalRows() = 0;
  virtual void EnableMouse(bool on) = 0;
  // The cell grid changed size or everything must be drawn anew.
  virtual void Invalidate() {}
  // Hands the terminal to a child program (its normal modes back, screen left) and takes it
  // back afterwards, redrawing everything.
  virtual void Suspend() {}
  virtual void Resume() {}
  // Restores the terminal; `printScreen` leaves the screen's text (rows 1 to the last
  // non-blank one) on the restored terminal, so that final messages stay readable.
  virtual void Release(const Console& console, bool printScreen) = 0;
};

using TerminationHandler = void (*)(int signal);

class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // ----- backend -----
  void SetBackend(std::unique_ptr<ConsoleBackend> backend);
  ConsoleBackend& Backend() { return *backend_; }

  // ----- geometry -----
  int Rows() const { return rows_; }
  static constexpr int Columns() { return ScreenColumns; }
  // Tall mode: 50 rows when the terminal has at least 50, 43 when it has at least 43, else the
  // normal 25. Returns the rows now in use. The cells of the rows kept stay as they were.
  int SetTallMode(bool on);
  bool TallMode() const { return rows_ > NormalRows; }

  // ----- cells (1-based, clipped) -----
  Cell At(int row, int column) const;
  void Put(int row, int column, uint8_t ch, uint8_t attr);
  void PutAttr(int row, int column, uint8_t attr);
  // Writes code page 437 text from (row, column) to the right, cut at the screen edge.
  void PutText(int row, int column, std::string_view text, uint8_t attr);
  void Fill(int row, int column, int height, int width, uint8_t ch, uint8_t attr);
  void Clear(uint8_t attr = 0x07);
  // Copies a rectangle out and back (the window kit's save-under); parts outside the screen
  // are skipped on both sides.
  std::vector<Cell> Save(int row, int column, int height, int width) const;
  void Restore(int row, int column, int height, int width, const std::vector<Cell>& cells);

  // ----- cursor -----
  void SetCursor(int row, int column);
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }
  void SetCursorShape(CursorShape shape);
  CursorShape GetCursorShape() const { return cursorShape_; }

  // ----- keyboard, speaker, timer -----
  KeyCode ReadKey();
  bool KeyPressed();
  void FlushKeyboard();
  void Tone(int hertz, int milliseconds);
  void Delay(int milliseconds);
  // The error beep (300 Hz 5 ms, 700 Hz 8 ms, 200 Hz 5 ms); the console sounds it itself for a
  // typed character that code page 437 lacks.
  void RefusalBeep();

  // ----- presentation (see the rules above) -----
  // Sends the frame now.
  void Refresh();
  // Long work: sends the frame when one is owed or the last is FrameIntervalMs old.
  void Pace();
  // A window was opened: its frame goes with the texts written into it next.
  void OweWindowFrame() { frameOwed_ = windowOwed_ = true; }
  bool FrameOwed() const { return frameOwed_; }
  // The clock of the steady rate, in milliseconds; tests set their own (nullptr: the system's
  // coarse monotonic clock, a few nanoseconds a reading).
  using Clock = long (*)();
  void SetClock(Clock clock);

  // ----- typed characters that code page 437 lacks -----
  // The backends call these for a typed character that was transliterated (its stand-in keys
  // follow) or refused (the error beep sounds). Either way the status line row says so, counting
  // from the first such character, until a key other than a text character is read; then the row
  // is put back as it was, unless the screen has written it meanwhile.
  void TypedTextSubstituted();
  void TypedTextRefused();
  bool TypedTextNoticeShown() const { return notice_.shown; }

  // ----- mouse -----
  // While on, a mouse button press arrives as KeyMouseClick; off at start.
  void EnableMouse(bool on);
  bool MouseEnabled() const { return mouseEnabled_; }
  int MouseRow() const { return mouseRow_; }
  int MouseColumn() const { return mouseColumn_; }
  void SetMouse(int row, int column) { mouseRow_ = row; mouseColumn_ = column; }

  // ----- termination -----
  void SetTerminationHandler(TerminationHandler handler) { handler_ = handler; }
  // Called by backends in the main thread when a termination signal was noted. Returns true
  // when the key read should return KeyTerminate.
  bool DeliverTermination(int signal);
  // Holds and releases termination (see TerminationHold). While held, DeliverTermination only
  // notes the signal and returns false; the release of the last hold calls the handler then
  // (there is no key read to report KeyTerminate to, so a handler that returns is all).
  void HoldTermination() { ++holds_; }
  void ReleaseTermination();
  bool TerminationHeld() const { return holds_ > 0; }

  // ----- reading the screen back (tests, dumps) -----
  // One row as code page 437 bytes / as UTF-8, 80 characters.
  std::string RowCp437(int row) const;
  std::string RowText(int row) const;
  // All rows as UTF-8, each followed by '\n'.
  std::string ScreenText() const;
  // The rows framed with row numbers and the cursor, for failure messages.
  std::string Dump() const;

 private:
  friend class HeadlessBackend;
  bool Inside(int row, int column) const {
    return row >= 1 && row <= rows_ && column >= 1 && column <= ScreenColumns;
  }
  Cell& CellAt(int row, int column) { return cells_[(row - 1) * ScreenColumns + (column - 1)]; }
  void Resize(int rows);
  void ShowTypedTextNotice();
  void EndTypedTextNotice();

  std::unique_ptr<ConsoleBackend> backend_;
  int rows_ = NormalRows;
  std::vector<Cell> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  CursorShape cursorShape_ = CursorShape::Underline;
  bool mouseEnabled_ = false;
  int mouseRow_ = 0;
  int mouseColumn_ = 0;
  TerminationHandler handler_ = nullptr;
  int holds_ = 0;
  int heldSignal_ = 0;
  struct TypedTextNotice {
    bool shown = false;
    int transliterated = 0;
    int dropped = 0;
    std::vector<Cell> under;  // the row as it was
    std::vector<Cell> shownCells;
  } notice_;
  Clock clock_;
  bool frameOwed_ = false;
  bool windowOwed_ = false;
  long lastFrameMs_ = 0;
};

// Postpones termination signals for its lifetime: the program ends only after the change it
// guards is complete (the record and all its keys written), never between its steps.
class TerminationHold {
 public:
  TerminationHold();
  ~TerminationHold();
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;
};

// The process-wide console (created on first use, headless until UseTerminal()).
Console& TheConsole();

// Around a child program that uses the terminal (a command shell, an external viewer):
// SuspendConsole() gives the terminal its normal modes and screen back; ResumeConsole() takes it
// again and redraws the console's screen as it was (the cells are untouched meanwhile; a resize
// during the child is picked up). No effect on the headless backend but counting.
void SuspendConsole();
void ResumeConsole();

// Sends the last frame and restores the terminal (a no-op for the headless backend) and, with
// printScreen, leaves the screen's text on it. Programs call it once before they end; the terminal backend also
// restores the terminal by itself at exit and on fatal signals.
void EndConsole(bool printScreen);

}  // namespace ui
