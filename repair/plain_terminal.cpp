#include "repair/plain_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>

namespace utility {

void ClearScreen() {
  std::fflush(stdout);
  if (isatty(STDOUT_FILENO)) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
  }
}

namespace {

int ReadByte() {
  unsigned char c = 0;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// The terminal mode to put back when a signal ends the program during the
// key read (the keyboard's own signal keys are off then; these come from outside).
termios SavedMode{};
constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

void RestoreAndEnd(int signalNumber) {
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedMode);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

int ReadOneKey() {
  std::fflush(stdout);
  termios saved{};
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return ReadByte();
  SavedMode = saved;
  struct sigaction restore {}, previous[std::size(EndingSignals)];
  restore.sa_handler = RestoreAndEnd;
  sigemptyset(&restore.sa_mask);
  for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
    sigaction(EndingSignals[i], &restore, &previous[i]);
  termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  int key = -1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    key = ReadByte();
    // The rest of an escape sequence (an arrow key sends several bytes) is not a key.
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  } else {
    key = ReadByte();
  }
  for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
    sigaction(EndingSignals[i], &previous[i], nullptr);
  return key;
}

}  // namespace utility
