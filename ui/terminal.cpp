#include "ui/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ui/console.h"
#include "ui/cp437.h"
#include "ui/headless.h"
#include "ui/key_decoder.h"

// ncurses defines these as macros; the console has members of the same names.
#undef Delay
#undef KeyPressed

namespace ui {
namespace {

// ----- what the signal handlers may touch -----
volatile sig_atomic_t gPendingSignal = 0;
volatile sig_atomic_t gResizePending = 0;
volatile sig_atomic_t gTerminalActive = 0;
int gWakeRead = -1;
int gWakeWrite = -1;
int gTtyFd = 1;
struct termios gSavedModes;
bool gHaveSavedModes = false;
// Bytes that put the terminal back as the shell had it, prepared while ncurses runs.
char gRestoreBytes[512];
size_t gRestoreLength = 0;

void Wake() {
  if (gWakeWrite >= 0) {
    char b = 1;
    ssize_t ignored = write(gWakeWrite, &b, 1);
    (void)ignored;
  }
}

void OnTerminate(int signal) {
  gPendingSignal = signal;
  Wake();
}

void OnResize(int) {
  gResizePending = 1;
  Wake();
}

// Async-signal-safe restore for a crash: the terminal modes and the prepared bytes, then the
// signal's default action.
void OnFatal(int signal) {
  if (gTerminalActive) {
    gTerminalActive = 0;
    if (gRestoreLength > 0) {
      ssize_t ignored = write(gTtyFd, gRestoreBytes, gRestoreLength);
      (void)ignored;
    }
    if (gHaveSavedModes) tcsetattr(0, TCSANOW, &gSavedModes);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll returns at once
  sigaction(signal, &action, nullptr);
}

long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

void DrainWake() {
  char buffer[64];
  while (gWakeRead >= 0 && read(gWakeRead, buffer, sizeof buffer) > 0) {
  }
}

// The PC colour order is black, blue, green, cyan, red, magenta, brown, grey; ANSI's differs.
constexpr short kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class TerminalBackend : public ConsoleBackend {
 public:
  bool Start(std::string* error);

  void Show(const Console& console) override;
  KeyCode ReadKey(Console& console) override;
  bool KeyPressed(Console& console) override;
  void FlushKeyboard(Console& console) override;
  void Tone(Console& console, int hertz, int milliseconds) override;
  void Delay(Console& console, int milliseconds) override;
  int TerminalRows() override { return terminalRows_; }
  void EnableMouse(bool on) override;
  void Invalidate() override { shown_.clear(); }
  void Release(const Console& console, bool printScreen) override;
  void Suspend() override;
  void Resume() override;

 private:
  void SetUpColours();
  void PrepareRestoreBytes();
  void AddTerminfoKeys();
  void HandleResize();
  // Where the console's cells go on the terminal. The block of 80 columns is centred; with one
  // row fewer than it needs, one row whose 80 cells are all alike (the background pattern of
  // row 1 in nearly every screen) is left out, so 80 x 24 shows everything that matters.
  struct Layout {
    bool tooSmall = false;
    int top = 0;      // terminal row (0-based) of the first row shown
    int left = 0;     // terminal column (0-based) of column 1
    int skipped = 0;  // console row left out, 0 for none
    Cell margin;      // what fills the terminal around the block
    bool operator==(const Layout&) const = default;
  };
  Layout Place(const Console& console) const;
  bool TooSmall(const Console& console) const;
  // Terminal position (0-based) of console cell (row, column); false for the left-out row.
  bool ToTerminal(const Layout& layout, int row, int column, int* y, int* x) const;
  void ShowTooSmall(int rows);
  void DrawMargin(const Layout& layout, int rows);
  void DrawCell(int y, int x, Cell cell);
  bool CheckSignals(Console& console);
  // Reads what the terminal has sent, waiting up to `timeoutMs` (-1: without limit) for the
  // first byte. False when nothing came.
  bool ReadInput(int timeoutMs);
  // Takes one decoded key into *key; false when none is complete.
  bool TakeKey(Console& console, KeyCode* key, bool tooSmall);
  void WriteRaw(const char* text);

  SCREEN* screen_ = nullptr;
  KeyDecoder decoder_;
  long lastByteMs_ = 0;
  int escapeDelayMs_ = 25;
  int terminalRows_ = 0;
  int terminalColumns_ = 0;
  std::vector<Cell> shown_;
  int shownRows_ = 0;
  Layout shownLayout_;
  bool shownTooSmall_ = false;
  int shownShape_ = -1;
  bool colours_ = false;
  bool sixteen_ = false;
  bool mouseCapable_ = false;
  bool mouseOn_ = false;
  bool suspended_ = false;
  bool mouseBeforeSuspend_ = false;
  bool terminateKey_ = false;
  std::deque<KeyCode> held_;  // keys KeyPressed() took out of the decoder
  long lastKeyTestMs_ = -1000;
  static constexpr long kKeyTestIntervalMs = 4;
  long lastBellMs_ = -100000;
  const char* cursorStyle_ = nullptr;  // the terminal's "Ss" capability
};

bool TerminalBackend::Start(std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!isatty(0) || !isatty(1)) return fail("standard input and output must be a terminal");
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0)
    return fail("TERM names no terminal that can show a full screen");

  // Wide characters need a UTF-8 locale; the terminal is taken to be UTF-8.
  setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");

  if (tcgetattr(0, &gSavedModes) == 0) gHaveSavedModes = true;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return fail("cannot create the wake-up pipe");
  gWakeRead = pipeFds[0];
  gWakeWrite = pipeFds[1];
  for (int fd : pipeFds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Our handlers go in before ncurses starts, so that it keeps its hands off them.
  Install(SIGTERM, OnTerminate);
  Install(SIGHUP, OnTerminate);
  Install(SIGINT, OnTerminate);
  Install(SIGWINCH, OnResize);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Install(s, OnFatal);

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) return fail("the terminal cannot be set up (unknown TERM?)");
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // keys are decoded here, from the bytes
  typeahead(-1);
  leaveok(stdscr, FALSE);
  gTerminalActive = 1;

  const char* delay = std::getenv("ESCDELAY");
  if (delay != nullptr && std::atoi(delay) > 0) escapeDelayMs_ = std::clamp(std::atoi(delay), 5, 1000);
  getmaxyx(stdscr, terminalRows_, terminalColumns_);
  SetUpColours();
  AddTerminfoKeys();
  char* ss = tigetstr(const_cast<char*>("Ss"));
  if (ss != nullptr && ss != reinterpret_cast<char*>(-1)) cursorStyle_ = ss;
  char* kmous = tigetstr(const_cast<char*>("kmous"));
  mouseCapable_ = (kmous != nullptr && kmous != reinterpret_cast<char*>(-1)) ||
                  std::strstr(term, "xterm") || std::strstr(term, "tmux") ||
                  std::strstr(term, "screen") || std::strstr(term, "rxvt");
  PrepareRestoreBytes();
  clearok(curscr, TRUE);
  return true;
}

void TerminalBackend::SetUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  sixteen_ = COLORS >= 16 && COLOR_PAIRS >= 128;
  if (!sixteen_ && (COLORS < 8 || COLOR_PAIRS < 64)) return;
  // Pair 0 is light grey on black, the PC's normal attribute.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  int foregrounds = sixteen_ ? 16 : 8;
  for (int fg = 0; fg < foregrounds; ++fg) {
    short ansiFg = static_cast<short>(kPcToAnsi[fg & 7] + (fg & 8));
    for (int bg = 0; bg < 8; ++bg) {
      int pair = ((fg ^ 7) << 3) | bg;
      if (pair != 0) init_pair(static_cast<short>(pair), ansiFg, kPcToAnsi[bg]);
    }
  }
  colours_ = true;
}

void TerminalBackend::PrepareRestoreBytes() {
  std::string bytes;
  if (mouseCapable_) bytes += "\x1b[?1006l\x1b[?1000l";
  for (const char* cap : {"sgr0", "cnorm", "Se", "rmcup"}) {
    char* s = tigetstr(const_cast<char*>(cap));
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) bytes += s;
  }
  bytes += "\r\n";
  gRestoreLength = std::min(bytes.size(), sizeof gRestoreBytes);
  std::memcpy(gRestoreBytes, bytes.data(), gRestoreLength);
}

void TerminalBackend::AddTerminfoKeys() {
  struct Cap {
    const char* name;
    KeyCode code;
  };
  static const Cap kCaps[] = {
      {"kcuu1", KeyUp},   {"kcud1", KeyDown},  {"kcub1", KeyLeft},  {"kcuf1", KeyRight},
      {"khome", KeyHome}, {"kend", KeyEnd},    {"kpp", KeyPgUp},    {"knp", KeyPgDn},
      {"kich1", KeyIns},  {"kdch1", KeyDel},   {"kcbt", KeyShiftTab}, {"kf1", KeyF1},
      {"kf2", KeyF2},     {"kf3", KeyF3},      {"kf4", KeyF4},      {"kf5", KeyF5},
      {"kf6", KeyF6},     {"kf7", KeyF7},      {"kf8", KeyF8},      {"kf9", KeyF9},
      {"kf10", KeyF10},   {"kf11", KeyF11},    {"kf12", KeyF12},    {"kHOM5", KeyCtrlHome},
      {"kEND5", KeyCtrlEnd}, {"kPRV5", KeyCtrlPgUp}, {"kNXT5", KeyCtrlPgDn},
      {"kLFT5", KeyCtrlLeft}, {"kRIT5", KeyCtrlRight},
  };
  for (const Cap& cap : kCaps) {
    char* s = tigetstr(const_cast<char*>(cap.name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) continue;
    // Only what the built-in decoding does not already know is added, so that a terminfo
    // entry cannot override the common sequences.
    auto known = KeyDecoder::DecodeAll(s);
    if (known.size() == 1 && known[0].kind == KeyEvent::Kind::Key) continue;
    decoder_.AddSequence(s, cap.code);
  }
}

void TerminalBackend::WriteRaw(const char* text) {
  putp(text);
  // putp writes through stdout's buffer, not through ncurses' own output: without the flush
  // the cursor shape would reach the terminal only when the program ends.
  std::fflush(stdout);
}

void TerminalBackend::DrawCell(int y, int x, Cell cell) {
  wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
  int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
  attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (colours_) {
    if (sixteen_) {
      pair = static_cast<short>(((fg ^ 7) << 3) | bg);
    } else {
      pair = static_cast<short>((((fg & 7) ^ 7) << 3) | bg);
      if (fg & 8) attrs |= A_BOLD;
    }
  } else {
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
  }
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvadd_wch(y, x, &cc);
}

namespace {

bool RowIsOneCell(const Console& console, int row) {
  Cell first = console.At(row, 1);
  for (int c = 2; c <= ScreenColumns; ++c)
    if (!(console.At(row, c) == first)) return false;
  return true;
}

}  // namespace

bool TerminalBackend::TooSmall(const Console& console) const {
  return terminalRows_ < console.Rows() - 1 || terminalColumns_ < ScreenColumns;
}

TerminalBackend::Layout TerminalBackend::Place(const Console& console) const {
  Layout layout;
  int rows = console.Rows();
  if (TooSmall(console)) {
    layout.tooSmall = true;
    return layout;
  }
  if (terminalRows_ < rows) {
    // Never the cursor's row; the first row when none is all alike (nothing better is left).
    bool cursorShown = console.GetCursorShape() != CursorShape::Hidden;
    layout.skipped = 1;
    for (int r = 1; r <= rows; ++r) {
      if (cursorShown && r == console.CursorRow()) continue;
      if (RowIsOneCell(console, r)) {
        layout.skipped = r;
        break;
      }
    }
  }
  int shownRows = rows - (layout.skipped != 0 ? 1 : 0);
  layout.top = (terminalRows_ - shownRows) / 2;
  layout.left = (terminalColumns_ - ScreenColumns) / 2;
  // The margin carries on the screen's background when row 1 is one; else it stays black.
  layout.margin = Cell{' ', 0x07};
  if (RowIsOneCell(console, 1)) layout.margin = console.At(1, 1);
  return layout;
}

bool TerminalBackend::ToTerminal(const Layout& layout, int row, int column, int* y, int* x) const {
  if (row == layout.skipped) return false;
  *y = layout.top + row - 1 - (layout.skipped != 0 && row > layout.skipped ? 1 : 0);
  *x = layout.left + column - 1;
  return true;
}

void TerminalBackend::DrawMargin(const Layout& layout, int rows) {
  int shownRows = rows - (layout.skipped != 0 ? 1 : 0);
  for (int y = 0; y < terminalRows_; ++y) {
    bool inside = y >= layout.top && y < layout.top + shownRows;
    for (int x = 0; x < terminalColumns_; ++x) {
      if (inside && x >= layout.left && x < layout.left + ScreenColumns) continue;
      // The last cell of the terminal is left alone: writing it would scroll some terminals.
      if (y == terminalRows_ - 1 && x == terminalColumns_ - 1) continue;
      DrawCell(y, x, layout.margin);
    }
  }
}

void TerminalBackend::ShowTooSmall(int rows) {
  if (!shownTooSmall_) {
    erase();
    char line1[96], line2[96];
    std::snprintf(line1, sizeof line1, "This program needs a terminal of at least %d x %d.",
                  ScreenColumns, rows - 1);
    std::snprintf(line2, sizeof line2, "Now %d x %d: please enlarge the window (Q quits).",
                  terminalColumns_, terminalRows_);
    const char* message[] = {line1, line2};
    for (int i = 0; i < 2 && i < terminalRows_; ++i)
      mvaddnstr(i, 0, message[i], std::max(0, terminalColumns_));
    curs_set(0);
    shownShape_ = -1;
    shownTooSmall_ = true;
    shown_.clear();
  }
  refresh();
}

void TerminalBackend::Show(const Console& console) {
  if (!gTerminalActive) return;
  int rows = console.Rows();
  Layout layout = Place(console);
  if (layout.tooSmall) {
    ShowTooSmall(rows);
    return;
  }
  if (shownTooSmall_) {
    erase();
    shownTooSmall_ = false;
  }
  bool all = shown_.size() != static_cast<size_t>(rows) * ScreenColumns || shownRows_ != rows ||
             !(layout == shownLayout_);
  if (all) {
    erase();
    shown_.assign(static_cast<size_t>(rows) * ScreenColumns, Cell{0, 0});
    shownRows_ = rows;
    shownLayout_ = layout;
    DrawMargin(layout, rows);
  }
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= ScreenColumns; ++c) {
      Cell cell = console.At(r, c);
      Cell& old = shown_[(r - 1) * ScreenColumns + (c - 1)];
      int y = 0, x = 0;
      if ((all || !(old == cell)) && ToTerminal(layout, r, c, &y, &x)) {
        DrawCell(y, x, cell);
        old = cell;
      }
    }
  }
  int shape = static_cast<int>(console.GetCursorShape());
  if (shape != shownShape_) {
    if (console.GetCursorShape() == CursorShape::Hidden) {
      curs_set(0);
    } else {
      bool block = console.GetCursorShape() == CursorShape::Block;
      curs_set(block ? 2 : 1);
      if (cursorStyle_ != nullptr) WriteRaw(tiparm(cursorStyle_, block ? 2 : 4));
    }
    shownShape_ = shape;
  }
  int y = 0, x = 0;
  if (ToTerminal(layout, console.CursorRow(), console.CursorColumn(), &y, &x)) move(y, x);
  refresh();
}

void TerminalBackend::HandleResize() {
  gResizePending = 0;
  struct winsize size;
  if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  getmaxyx(stdscr, terminalRows_, terminalColumns_);
  shownTooSmall_ = false;
  shown_.clear();
  clearok(curscr, TRUE);
}

bool TerminalBackend::CheckSignals(Console& console) {
  DrainWake();
  if (gResizePending) {
    HandleResize();
    Show(console);
  }
  int signal = gPendingSignal;
  if (signal != 0) {
    gPendingSignal = 0;
    if (console.DeliverTermination(signal)) terminateKey_ = true;
  }
  return terminateKey_;
}

bool TerminalBackend::ReadInput(int timeoutMs) {
  struct pollfd fds[2] = {{0, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
  int ready = poll(fds, 2, timeoutMs);
  if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
  char buffer[256];
  ssize_t got = read(0, buffer, sizeof buffer);
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
    // The terminal went away: end as on a hangup.
    if (gPendingSignal == 0) gPendingSignal = SIGHUP;
    return false;
  }
  if (got < 0) return false;
  decoder_.Feed(std::string_view(buffer, static_cast<size_t>(got)));
  lastByteMs_ = NowMs();
  return true;
}

bool TerminalBackend::TakeKey(Console& console, KeyCode* key, bool tooSmall) {
  if (!held_.empty()) {
    *key = held_.front();
    held_.pop_front();
    return true;
  }
  if (decoder_.Pending() && NowMs() - lastByteMs_ >= escapeDelayMs_) decoder_.Flush();
  KeyEvent event;
  while (decoder_.Next(event)) {
    if (event.kind == KeyEvent::Kind::Refused) {
      console.TypedTextRefused();
      continue;
    }
    if (event.kind == KeyEvent::Kind::Substituted) {
      console.TypedTextSubstituted();
      continue;
    }
    if (tooSmall) {
      // Nothing can be seen: only Ctrl-C and Q (which ends the program as SIGTERM does,
      // closing the database) get through.
      bool isKey = event.kind == KeyEvent::Kind::Key;
      if (isKey && (event.code == 'q' || event.code == 'Q')) {
        if (!console.DeliverTermination(SIGTERM)) continue;
        *key = KeyTerminate;
        return true;
      }
      if (!(isKey && event.code == KeyCtrlC)) continue;
    }
    if (event.kind == KeyEvent::Kind::MouseClick) {
      if (!console.MouseEnabled()) continue;
      // Back from the terminal's cell to the console's; a click in the margin is no click.
      Layout layout = Place(console);
      int row = 0;
      for (int r = 1; r <= console.Rows() && row == 0; ++r) {
        int ty = 0, tx = 0;
        if (ToTerminal(layout, r, 1, &ty, &tx) && ty == event.row - 1) row = r;
      }
      int column = event.column - layout.left;
      if (row == 0 || column < 1 || column > ScreenColumns) continue;
      console.SetMouse(row, column);
    }
    *key = event.code;
    return true;
  }
  return false;
}

KeyCode TerminalBackend::ReadKey(Console& console) {
  for (;;) {
    if (CheckSignals(console)) {
      terminateKey_ = false;
      return KeyTerminate;
    }
    bool tooSmall = TooSmall(console);
    KeyCode key = 0;
    if (TakeKey(console, &key, tooSmall)) return key;
    Show(console);
    int timeout = -1;
    if (decoder_.Pending()) timeout = std::max(0, escapeDelayMs_ - static_cast<int>(NowMs() - lastByteMs_));
    if (!ReadInput(timeout) && decoder_.Pending() && NowMs() - lastByteMs_ >= escapeDelayMs_)
      decoder_.Flush();
  }
}

bool TerminalBackend::KeyPressed(Console& console) {
  if (!held_.empty() || terminateKey_) return true;
  // A scan tests for a key between two records: the terminal is asked at most every few
  // milliseconds (a key waits that long at most), a noted signal at once.
  const long now = NowMs();
  if (gPendingSignal == 0 && gResizePending == 0 && now - lastKeyTestMs_ < kKeyTestIntervalMs)
    return false;
  lastKeyTestMs_ = now;
  if (CheckSignals(console)) return true;
  while (ReadInput(0)) {
  }
  bool tooSmall = TooSmall(console);
  KeyCode key = 0;
  if (!TakeKey(console, &key, tooSmall)) return false;
  held_.push_back(key);
  return true;
}

void TerminalBackend::FlushKeyboard(Console& console) {
  CheckSignals(console);
  while (ReadInput(0)) {
  }
  tcflush(0, TCIFLUSH);
  held_.clear();
  KeyEvent event;
  decoder_.Flush();
  while (decoder_.Next(event)) {
  }
}

void TerminalBackend::Tone(Console& console, int, int milliseconds) {
  // No speaker: the bell rings once for a burst of tones.
  long now = NowMs();
  if (gTerminalActive && now - lastBellMs_ >= 150) {
    beep();
    lastBellMs_ = now;
  }
  Delay(console, milliseconds);
}

void TerminalBackend::Delay(Console& console, int milliseconds) {
  CheckSignals(console);
  long end = NowMs() + milliseconds;
  for (;;) {
    long left = end - NowMs();
    if (left <= 0) break;
    struct pollfd fd = {gWakeRead, POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
    if (gPendingSignal != 0 || gResizePending) CheckSignals(console);
  }
}

void TerminalBackend::EnableMouse(bool on) {
  if (!mouseCapable_ || on == mouseOn_ || !gTerminalActive) return;
  WriteRaw(on ? "\x1b[?1000h\x1b[?1006h" : "\x1b[?1006l\x1b[?1000l");
  fflush(stdout);
  mouseOn_ = on;
}

void TerminalBackend::Release(const Console& console, bool printScreen) {
  if (!gTerminalActive) return;
  EnableMouse(false);
  if (cursorStyle_ != nullptr) {
    char* se = tigetstr(const_cast<char*>("Se"));
    if (se != nullptr && se != reinterpret_cast<char*>(-1)) WriteRaw(se);
  }
  curs_set(1);
  endwin();
  gTerminalActive = 0;
  if (gHaveSavedModes) tcsetattr(0, TCSANOW, &gSavedModes);
  if (printScreen) {
    int last = 0;
    for (int r = 1; r <= console.Rows(); ++r) {
      std::string row = console.RowCp437(r);
      if (row.find_first_not_of(std::string(" \0", 2)) != std::string::npos) last = r;
    }
    for (int r = 1; r <= last; ++r) {
      std::string text = console.RowText(r);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      std::fputs(text.c_str(), stdout);
      std::fputs("\n", stdout);
    }
  }
  std::fflush(stdout);
}

void TerminalBackend::Suspend() {
  if (!gTerminalActive || suspended_) return;
  mouseBeforeSuspend_ = mouseOn_;
  EnableMouse(false);
  if (cursorStyle_ != nullptr) {
    char* se = tigetstr(const_cast<char*>("Se"));
    if (se != nullptr && se != reinterpret_cast<char*>(-1)) WriteRaw(se);
  }
  curs_set(1);
  endwin();
  if (gHaveSavedModes) tcsetattr(0, TCSANOW, &gSavedModes);
  gTerminalActive = 0;
  suspended_ = true;
}

void TerminalBackend::Resume() {
  if (!suspended_) return;
  suspended_ = false;
  gTerminalActive = 1;
  reset_prog_mode();
  refresh();
  // The child may have left keys, a changed size or other modes behind.
  gResizePending = 1;
  HandleResize();
  shownShape_ = -1;
  held_.clear();
  if (mouseBeforeSuspend_) EnableMouse(true);
}

void RestoreAtExit() {
  if (gTerminalActive) EndConsole(false);
}

}  // namespace

bool UseTerminal(std::string* error) {
  if (gTerminalActive) return true;
  auto backend = std::make_unique<TerminalBackend>();
  if (!backend->Start(error)) return false;
  static bool registered = false;
  if (!registered) {
    std::atexit(RestoreAtExit);
    registered = true;
  }
  TheConsole().SetBackend(std::move(backend));
  return true;
}

}  // namespace ui
