/*
 * Keeps the text screen as cells in memory and sends it to a backend, which also supplies keys,
 * tones and delays. Cell writes change memory only; Refresh presents them, and Pace does so when a
 * frame is owed or the interval has passed. Key reads, tones and delays refresh first, so the user
 * sees the current screen before the program waits. The same object holds the notice about
 * untypable characters and the count of termination holds.
 */
#include "ui/console.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ui/cp437.h"
#include "ui/headless.h"

namespace ui {

namespace {

// The monotonic clock does not jump when the system time is set. A reading of 2 s and 345678901 ns
// gives 2345.
long CoarseMilliseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

}  // namespace

Console::Console() : backend_(std::make_unique<HeadlessBackend>()), clock_(CoarseMilliseconds) {
  // Resize calls the backend, so backend_ has to exist before this line.
  Resize(NormalRows);
}

Console::~Console() = default;

void Console::SetBackend(std::unique_ptr<ConsoleBackend> backend) {
  backend_ = std::move(backend);
  // The new backend has drawn nothing yet, so it must not assume that any cell is already on its
  // screen.
  backend_->Invalidate();
}

void Console::Resize(int rows) {
  std::vector<Cell> cells(static_cast<size_t>(rows) * ScreenColumns);
  int keep = std::min(rows, rows_);
  // The width is fixed, so a kept cell has the same index in both grids: going from 25 to 50 rows
  // copies 2000 cells and leaves 2000 blank. The test against the old size covers the first call,
  // when rows_ is already 25 but there are no cells.
  for (int i = 0; i < keep * ScreenColumns && i < static_cast<int>(cells_.size()); ++i)
    cells[i] = cells_[i];
  cells_ = std::move(cells);
  rows_ = rows;
  if (cursorRow_ > rows_) cursorRow_ = rows_;
  backend_->Invalidate();
}

int Console::SetTallMode(bool on) {
  int rows = NormalRows;
  if (on) {
    int available = backend_->TerminalRows();
    if (available >= 50)
      rows = 50;
    else if (available >= 43)
      rows = 43;
  }
  if (rows != rows_ || cells_.empty()) Resize(rows);
  return rows_;
}

Cell Console::At(int row, int column) const {
  if (!Inside(row, column)) return Cell{};
  // Positions start at 1 and indexes at 0, so row 2 column 1 is index 80.
  return cells_[(row - 1) * ScreenColumns + (column - 1)];
}

void Console::Put(int row, int column, uint8_t ch, uint8_t attr) {
  if (Inside(row, column)) CellAt(row, column) = Cell{ch, attr};
}

void Console::PutAttr(int row, int column, uint8_t attr) {
  if (Inside(row, column)) CellAt(row, column).attr = attr;
}

void Console::PutText(int row, int column, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Text that starts left of column 1 loses only its hidden part, since Put drops those cells
    // and the loop goes on.
    int c = column + static_cast<int>(i);
    if (c > ScreenColumns) break;
    Put(row, c, static_cast<uint8_t>(text[i]), attr);
  }
}

void Console::Fill(int row, int column, int height, int width, uint8_t ch, uint8_t attr) {
  for (int r = row; r < row + height; ++r)
    for (int c = column; c < column + width; ++c) Put(r, c, ch, attr);
}

void Console::Clear(uint8_t attr) { Fill(1, 1, rows_, ScreenColumns, ' ', attr); }

// Cells outside the screen are saved as default blanks, so the result has height times width
// entries and Restore can count through it in step.
std::vector<Cell> Console::Save(int row, int column, int height, int width) const {
  std::vector<Cell> cells;
  if (height <= 0 || width <= 0) return cells;
  cells.reserve(static_cast<size_t>(height) * width);
  for (int r = row; r < row + height; ++r)
    for (int c = column; c < column + width; ++c) cells.push_back(At(r, c));
  return cells;
}

void Console::Restore(int row, int column, int height, int width, const std::vector<Cell>& cells) {
  // A vector too short for the rectangle restores nothing, which keeps the index below in range.
  if (height <= 0 || width <= 0 || cells.size() < static_cast<size_t>(height) * width) return;
  size_t i = 0;
  for (int r = row; r < row + height; ++r)
    for (int c = column; c < column + width; ++c, ++i)
      if (Inside(r, c)) CellAt(r, c) = cells[i];
}

// Unlike a cell write, a position outside the screen is moved to the nearest edge. A cursor that
// does not move owes no frame.
void Console::SetCursor(int row, int column) {
  row = std::clamp(row, 1, rows_);
  column = std::clamp(column, 1, ScreenColumns);
  if (row == cursorRow_ && column == cursorColumn_) return;
  cursorRow_ = row;
  cursorColumn_ = column;
  frameOwed_ = true;
}

void Console::SetCursorShape(CursorShape shape) {
  if (shape == cursorShape_) return;
  cursorShape_ = shape;
  if (windowOwed_)
    frameOwed_ = true;
  else
    Refresh();
}

KeyCode Console::ReadKey() {
  Refresh();
  KeyCode key = backend_->ReadKey(*this);
  // Codes 0x20 to 0xFF except 0x7F count as text and keep the notice; Enter (0x0D) or a code above
  // 0xFF ends it.
  if (notice_.shown && !(key >= 0x20 && key <= 0xFF && key != 0x7F)) EndTypedTextNotice();
  return key;
}

bool Console::KeyPressed() {
  Pace();
  return backend_->KeyPressed(*this);
}

void Console::FlushKeyboard() { backend_->FlushKeyboard(*this); }

void Console::Tone(int hertz, int milliseconds) {
  Refresh();
  backend_->Tone(*this, hertz, milliseconds);
}

void Console::Delay(int milliseconds) {
  if (milliseconds <= 0) return;
  Refresh();
  backend_->Delay(*this, milliseconds);
}

void Console::RefusalBeep() {
  Tone(300, 5);
  Tone(700, 8);
  Tone(200, 5);
}

void Console::Refresh() {
  // The flags are cleared before Show, so a frame that becomes owed while the backend runs is not
  // forgotten.
  frameOwed_ = windowOwed_ = false;
  lastFrameMs_ = clock_();
  backend_->Show(*this);
}

void Console::Pace() {
  // With the last frame at 1000 ms and nothing owed, a call at 1039 sends nothing and one at 1040
  // sends a frame.
  if (frameOwed_ || clock_() - lastFrameMs_ >= FrameIntervalMs) Refresh();
}

void Console::SetClock(Clock clock) {
  clock_ = clock != nullptr ? clock : CoarseMilliseconds;
  // Readings of two clocks cannot be compared, so the interval starts again from the new one.
  lastFrameMs_ = clock_();
}

void Console::TypedTextSubstituted() {
  ++notice_.transliterated;
  ShowTypedTextNotice();
}

void Console::TypedTextRefused() {
  RefusalBeep();
  ++notice_.dropped;
  ShowTypedTextNotice();
}

void Console::ShowTypedTextNotice() {
  const int row = NormalRows;  // the status line
  // Saved only for the first notice; a later save would take the notice itself for the original
  // row.
  if (!notice_.shown) notice_.under = Save(row, 1, 1, ScreenColumns);
  auto count = [](int n, const char* what) {
    return std::to_string(n) + " typed character" + (n == 1 ? "" : "s") + " " + what;
  };
  std::string text = " Not in code page 437: ";
  if (notice_.transliterated > 0) text += count(notice_.transliterated, "transliterated");
  // One transliterated and two dropped characters read "1 typed character transliterated, 2
  // dropped".
  if (notice_.dropped > 0) {
    if (notice_.transliterated > 0)
      text += ", " + std::to_string(notice_.dropped) + " dropped";
    else
      text += count(notice_.dropped, "dropped");
  }
  // Padding to the full width overwrites what was left of the row, and a longer text is cut.
  text.resize(ScreenColumns, ' ');
  uint8_t attr = notice_.under.empty() ? 0x70 : notice_.under[0].attr;
  PutText(row, 1, text, attr);
  notice_.shownCells = Save(row, 1, 1, ScreenColumns);
  notice_.shown = true;
}

void Console::EndTypedTextNotice() {
  const int row = NormalRows;
  // The comparison covers characters and attributes, so a change to either keeps the row as the
  // program wrote it.
  if (Save(row, 1, 1, ScreenColumns) == notice_.shownCells)
    Restore(row, 1, 1, ScreenColumns, notice_.under);
  notice_ = TypedTextNotice{};
}

void Console::EnableMouse(bool on) {
  mouseEnabled_ = on;
  backend_->EnableMouse(on);
}

bool Console::DeliverTermination(int signal) {
  // Only the latest signal is remembered, so several arriving during a hold lead to one delivery.
  if (holds_ > 0) {
    heldSignal_ = signal;
    return false;
  }
  if (handler_ == nullptr) {
    backend_->Release(*this, false);
    // _Exit skips static destructors and exit handlers, so the terminal is released first.
    // SIGTERM, number 15, gives status 143.
    std::_Exit(128 + signal);
  }
  handler_(signal);
  return true;
}

// Holds nest: with two open, the first release only lowers the count and the second delivers the
// signal.
void Console::ReleaseTermination() {
  if (holds_ > 0) --holds_;
  if (holds_ == 0 && heldSignal_ != 0) {
    const int signal = heldSignal_;
    // Cleared before delivery, so that a hold taken and released inside the handler does not
    // deliver the same signal again.
    heldSignal_ = 0;
    DeliverTermination(signal);
  }
}

TerminationHold::TerminationHold() { TheConsole().HoldTermination(); }
TerminationHold::~TerminationHold() { TheConsole().ReleaseTermination(); }

std::string Console::RowCp437(int row) const {
  std::string text;
  for (int c = 1; c <= ScreenColumns; ++c) text.push_back(static_cast<char>(At(row, c).ch));
  return text;
}

// The result can be longer than 80 bytes, because characters outside ASCII take several bytes in
// UTF-8.
std::string Console::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= ScreenColumns; ++c) AppendUtf8(text, Cp437ToUnicode(At(row, c).ch));
  return text;
}

std::string Console::ScreenText() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) text += RowText(r) + "\n";
  return text;
}

std::string Console::Dump() const {
  std::string text = "     +" + std::string(ScreenColumns, '-') + "+\n";
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    std::snprintf(label, sizeof label, "%4d |", r);
    text += label + RowText(r) + "|\n";
  }
  text += "     +" + std::string(ScreenColumns, '-') + "+\n";
  char cursor[96];
  // The order must follow CursorShape, whose value is the index.
  static const char* const kShapes[] = {"hidden", "underline", "block"};
  std::snprintf(cursor, sizeof cursor, "cursor at row %d column %d, %s\n", cursorRow_,
                cursorColumn_, kShapes[static_cast<int>(cursorShape_)]);
  return text + cursor;
}

Console& TheConsole() {
  // Built on the first call, so code that runs during static initialization can use it too.
  static Console console;
  return console;
}

void SuspendConsole() { TheConsole().Backend().Suspend(); }

void ResumeConsole() {
  // The terminal has to be taken back before a frame can be shown on it.
  TheConsole().Backend().Resume();
  TheConsole().Refresh();
}

void EndConsole(bool printScreen) {
  TheConsole().Refresh();
  TheConsole().Backend().Release(TheConsole(), printScreen);
}

}  // namespace ui
