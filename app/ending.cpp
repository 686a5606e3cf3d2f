/*
 * Shuts the program down in a fixed order: database and page stack, then the console, then a
 * message if there is one, and std::exit last. Signals and a typed Ctrl-C share one handler, and a
 * single flag can make it ignore SIGINT. Because std::exit runs the atexit functions, a print
 * command still running is ended as well.
 */
#include "app/ending.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/state.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "ui/console.h"

namespace app {

namespace {

bool interruptEndsProgram = true;

}  // namespace

void CloseDatabaseAndPageStack() {
  if (refdb::Database != nullptr) refdb::CloseDatabase();
  recstore::PageStackRelease();
}

void OnTerminationSignal(int signal) {
  // Returning before the cleanup leaves the database open and the screen as it was, so work goes
  // on.
  if (signal == SIGINT && !interruptEndsProgram) return;
  CloseDatabaseAndPageStack();
  ui::EndConsole(false);
  if (signal == SIGINT) {
    std::fputs("KARD5 interrupted (Ctrl-C). The database has been closed.\n", stderr);
  } else if (signal == SIGTERM) {
    std::fputs("KARD5 terminated. The database has been closed.\n", stderr);
  }
  std::exit(0);
}

void InstallTerminationHandler() {
  ui::TheConsole().SetTerminationHandler(OnTerminationSignal);
  std::signal(SIGXFSZ, SIG_IGN);
}

void SetInterruptEndsProgram(bool on) { interruptEndsProgram = on; }
bool InterruptEndsProgram() { return interruptEndsProgram; }

void InstallInterruptKey(bool on) {
  if (!isatty(STDIN_FILENO)) return;
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  if (on) {
    // Only the interrupt character generates a signal; quit and suspend are disabled so that
    // Ctrl-\ and Ctrl-Z neither dump core nor stop a program that holds the screen.
    modes.c_lflag |= ISIG;
    // Set explicitly, since the terminal may have come with another interrupt character.
    modes.c_cc[VINTR] = 3;
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  } else {
    modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void EndOnInterruptKey() {
  if (interruptEndsProgram) OnTerminationSignal(SIGINT);
}

void EndProgram(int exitCode) {
  CloseDatabaseAndPageStack();
  ui::EndConsole(true);
  std::exit(exitCode);
}

void EndWithError(std::string_view message, int exitCode) {
  CloseDatabaseAndPageStack();
  ui::EndConsole(false);
  // A string_view need not end in a zero byte, which fputs relies on, hence the copy.
  std::string line(message);
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::exit(exitCode);
}

}  // namespace app
