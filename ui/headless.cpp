/*
 * Drives the console from a scripted queue instead of a terminal and records what the program
 * shows, sounds and waits for. The Push methods fill script_; ReadKey and KeyPressed both call
 * Advance, which carries out queued actions and notices until a key is due. Show keeps the frames
 * for later searching. An exhausted script ends in an exception carrying a screen dump rather than
 * a hang. UseHeadless installs the backend and resets the shared console, so it comes before any
 * Push call.
 */
#include "ui/headless.h"

#include <cstdio>

#include "ui/cp437.h"
#include "ui/key_decoder.h"
#include "ui/window.h"

namespace ui {
namespace {

// Consecutive empty KeyPressed() polls after which a test is taken to be stuck.
constexpr long kMaxIdlePolls = 1000000;

}  // namespace

HeadlessBackend::HeadlessBackend(int terminalRows) : terminalRows_(terminalRows) {}

void HeadlessBackend::PushKey(KeyCode key) { script_.push_back(Item(Item::Kind::Key, key)); }

void HeadlessBackend::PushKeys(std::initializer_list<KeyCode> keys) {
  for (KeyCode k : keys) PushKey(k);
}

void HeadlessBackend::PushText(std::string_view cp437) {
  // The cast keeps bytes above 127 from becoming negative key codes where char is signed.
  for (char c : cp437) PushKey(static_cast<uint8_t>(c));
}

void HeadlessBackend::PushUtf8(std::string_view utf8) {
  for (const KeyEvent& e : KeyDecoder::DecodeAll(utf8)) {
    // Refused and substituted text is queued rather than reported now, so the console hears of it
    // in its turn among the keys.
    if (e.kind == KeyEvent::Kind::Refused)
      script_.push_back(Item(Item::Kind::Refused));
    else if (e.kind == KeyEvent::Kind::Substituted)
      script_.push_back(Item(Item::Kind::Substituted));
    else if (e.kind == KeyEvent::Kind::MouseClick)
      PushMouseClick(e.row, e.column);
    else
      PushKey(e.code);
  }
}

void HeadlessBackend::PushTypeAhead(std::initializer_list<KeyCode> keys) {
  // Read like ordinary keys; the difference is that FlushKeyboard discards them.
  for (KeyCode k : keys) script_.push_back(Item(Item::Kind::TypeAhead, k));
}

void HeadlessBackend::PushAction(std::function<void()> action) {
  Item item(Item::Kind::Action);
  item.action = std::move(action);
  script_.push_back(std::move(item));
}

void HeadlessBackend::PushTerminate(int signal) {
  // The signal number travels in the item's key field, where Advance reads it back.
  script_.push_back(Item(Item::Kind::Terminate, signal));
}

void HeadlessBackend::PushMouseClick(int row, int column) {
  Item item(Item::Kind::Mouse, KeyMouseClick);
  item.row = row;
  item.column = column;
  script_.push_back(item);
}

long HeadlessBackend::TotalDelay() const {
  long total = 0;
  for (int d : delays_) total += d;
  return total;
}

Cell Frame::At(int row, int column) const {
  // Positions count from 1, and anything outside the frame yields a default cell. Cells lie row by
  // row, so row 2, column 1 is at index ScreenColumns.
  if (row < 1 || row > rows || column < 1 || column > ScreenColumns) return Cell{};
  return cells[static_cast<std::size_t>((row - 1) * ScreenColumns + (column - 1))];
}

std::string Frame::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= ScreenColumns; ++c) AppendUtf8(text, Cp437ToUnicode(At(row, c).ch));
  return text;
}

std::string Frame::Text() const {
  std::string text;
  for (int r = 1; r <= rows; ++r) text += RowText(r) + "\n";
  return text;
}

bool Frame::Shows(std::string_view utf8) const {
  for (int r = 1; r <= rows; ++r)
    if (RowText(r).find(utf8) != std::string::npos) return true;
  return false;
}

void HeadlessBackend::Show(const Console& console) {
  ++presentations_;
  Frame frame;
  frame.rows = console.Rows();
  frame.cells = console.Save(1, 1, frame.rows, ScreenColumns);
  frame.cursorRow = console.CursorRow();
  frame.cursorColumn = console.CursorColumn();
  frame.cursorShape = console.GetCursorShape();
  // A frame equal to the previous one is counted in presentations_ but not stored, so the two
  // totals can differ.
  if (!frames_.empty() && frames_.back() == frame) return;
  // At the limit the oldest frame gives way to the new one.
  if (frames_.size() == MaxFrames) frames_.pop_front();
  frames_.push_back(std::move(frame));
}

// The pointer refers into frames_ and is valid only until Show drops that frame or ClearRecords
// empties the list.
const Frame* HeadlessBackend::FirstFrameShowing(std::string_view utf8) const {
  for (const Frame& frame : frames_)
    if (frame.Shows(utf8)) return &frame;
  return nullptr;
}

void HeadlessBackend::ClearRecords() {
  // Clears only what was recorded; keys still waiting in script_ stay.
  frames_.clear();
  presentations_ = 0;
  tones_.clear();
  delays_.clear();
  flushes_ = 0;
  keysRead_ = 0;
}

bool HeadlessBackend::Advance(Console& console) {
  // True means a termination is pending or a readable item is at the front. Neither is consumed
  // here, so KeyPressed can be repeated without losing a key.
  if (terminatePending_) return true;
  while (!script_.empty()) {
    Item& head = script_.front();
    switch (head.kind) {
      case Item::Kind::Key:
      case Item::Kind::TypeAhead:
        return true;
      case Item::Kind::Mouse:
        // A click scripted while the mouse is off is dropped, not kept for later.
        if (console.MouseEnabled()) return true;
        script_.pop_front();
        break;
      case Item::Kind::Action: {
        // Moved out and popped before it runs, because the action may itself change the script;
        // head is no longer valid after the pop.
        auto action = std::move(head.action);
        script_.pop_front();
        action();
        break;
      }
      case Item::Kind::Refused:
        script_.pop_front();
        console.TypedTextRefused();
        break;
      case Item::Kind::Substituted:
        script_.pop_front();
        console.TypedTextSubstituted();
        break;
      case Item::Kind::Terminate: {
        int signal = head.key;
        script_.pop_front();
        // Only a termination the console reports as true becomes KeyTerminate; otherwise the
        // script simply goes on.
        if (console.DeliverTermination(signal)) {
          terminatePending_ = true;
          return true;
        }
        break;
      }
    }
  }
  return false;
}

KeyCode HeadlessBackend::ReadKey(Console& console) {
  idlePolls_ = 0;
  if (!Advance(console)) {
    throw HeadlessOutOfKeys("headless console: the program waits for a key but the script has "
                            "none left; the screen was:\n" +
                            console.Dump());
  }
  ++keysRead_;
  // Comes before the script is touched, since with a termination pending the queue may be empty.
  if (terminatePending_) {
    terminatePending_ = false;
    return KeyTerminate;
  }
  Item item = std::move(script_.front());
  script_.pop_front();
  // The position is set as the click is read, so the program finds it together with KeyMouseClick.
  if (item.kind == Item::Kind::Mouse) console.SetMouse(item.row, item.column);
  return item.key;
}

bool HeadlessBackend::KeyPressed(Console& console) {
  if (Advance(console)) {
    idlePolls_ = 0;
    return true;
  }
  // Counts consecutive empty polls only; a read, a delay or an available key starts the count
  // again.
  if (++idlePolls_ >= kMaxIdlePolls) {
    idlePolls_ = 0;
    throw HeadlessOutOfKeys("headless console: the program keeps testing for a key but the "
                            "script has none left; the screen was:\n" +
                            console.Dump());
  }
  return false;
}

void HeadlessBackend::FlushKeyboard(Console&) {
  // Only the run at the front goes: of type-ahead, type-ahead, key, type-ahead, the last two
  // remain.
  ++flushes_;
  while (!script_.empty() && script_.front().kind == Item::Kind::TypeAhead) script_.pop_front();
}

void HeadlessBackend::Tone(Console&, int hertz, int milliseconds) {
  tones_.push_back(ToneRecord{hertz, milliseconds});
}

void HeadlessBackend::Delay(Console&, int milliseconds) {
  // Returns without waiting. A program that pauses between polls counts as making progress, so the
  // idle count restarts.
  idlePolls_ = 0;
  delays_.push_back(milliseconds);
}

HeadlessBackend& UseHeadless(int terminalRows) {
  Console& console = TheConsole();
  auto backend = std::make_unique<HeadlessBackend>(terminalRows);
  // Taken before the move hands ownership to the console; it is valid only while the console keeps
  // this backend.
  HeadlessBackend& ref = *backend;
  console.SetBackend(std::move(backend));
  console.SetTallMode(false);
  console.Clear(0x07);
  console.SetCursor(1, 1);
  console.SetCursorShape(CursorShape::Underline);
  console.EnableMouse(false);
  console.SetTerminationHandler(nullptr);
  InitWindows();
  // The frames of a test start with its own screen, and nothing is owed before it.
  console.Refresh();
  // Must follow the refresh, or that first presentation would count towards the test.
  ref.ClearRecords();
  return ref;
}

std::string AttributeGrid(const std::map<uint8_t, char>& legend, char other, int first, int last) {
  Console& console = TheConsole();
  // Zero or less for last means down to the bottom row.
  if (last <= 0) last = console.Rows();
  std::string grid;
  for (int r = first; r <= last; ++r) {
    for (int c = 1; c <= ScreenColumns; ++c) {
      auto it = legend.find(console.At(r, c).attr);
      grid.push_back(it == legend.end() ? other : it->second);
    }
    grid.push_back('\n');
  }
  return grid;
}

std::string AttributeRowHex(int row) {
  std::string text;
  char hex[4];
  for (int c = 1; c <= ScreenColumns; ++c) {
    std::snprintf(hex, sizeof hex, "%02X", TheConsole().At(row, c).attr);
    if (c > 1) text.push_back(' ');
    text += hex;
  }
  return text;
}

}  // namespace ui
