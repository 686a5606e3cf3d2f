// How kard5 ends when it does not end through its QUIT item: a termination signal (SIGTERM,
// SIGHUP when the terminal goes away, SIGINT), Ctrl-C typed at the keyboard, or a fatal error.
//
// Whatever the way, the database is flushed and closed first, so the next start opens it without
// a repair; then the page stack is released and the terminal restored. This unit keeps one piece
// of state, whether Ctrl-C ends the program (it does not in read-only mode, as Ctrl-Break was
// switched off there); the program state it reads is app/state.h and refdb's Database.
//
// Ctrl-C reaches the program in two ways, and both end up here:
//  - on the terminal, InstallInterruptKey lets the terminal driver turn the typed Ctrl-C into
//    SIGINT, which the console hands to the termination handler from whatever key read is
//    waiting (menus and forms included);
//  - a key read of app/dialogs.h that receives the key 3 (the headless console, a terminal whose
//    driver passed it on) calls EndOnInterruptKey.
#pragma once

#include <string_view>

namespace app {

// Flushes and closes the database when it is open (FlushNow, close) and
// releases the page stack. Safe to call more than once.
void CloseDatabaseAndPageStack();

// The console's termination handler: SIGINT in read-only mode is ignored (the handler returns
// and the waiting key read sees KeyTerminate); every other signal closes everything, restores
// the terminal, notes the reason on standard error (SIGHUP: the terminal is gone, nothing is
// written) and ends the program with exit code 0.
void OnTerminationSignal(int signal);

// Registers OnTerminationSignal with the console. A file-size limit (SIGXFSZ) does not end
// the program either: the write that passes it fails as on a full disk, and that is reported.
void InstallTerminationHandler();

// Whether the key 3 (Ctrl-C) ends the program: true at start, false after switch P.
void SetInterruptEndsProgram(bool on);
bool InterruptEndsProgram();

// On the terminal: makes the terminal driver deliver Ctrl-C as SIGINT (and nothing else:
// Ctrl-\ and Ctrl-Z stay plain keys) when `on`, or hand it over as the key 3 when off. Has an
// effect only when standard input is a terminal; the caller asks for it only when the console
// runs on the terminal.
void InstallInterruptKey(bool on);

// Called by the app's key reads for the key 3: when Ctrl-C ends the program, ends it as for
// SIGINT; otherwise returns and the key is an ordinary ignored key.
void EndOnInterruptKey();

// Ends the program after a failure that has already been reported on the plain screen:
// closes everything, restores the terminal leaving the screen's text on it, and exits.
[[noreturn]] void EndProgram(int exitCode);

// Ends the program after a failure that the user must still read when it has ended: closes
// everything, restores the terminal, then writes the message (a line, UTF-8) on standard error,
// where nothing scrolls it away, and exits with exitCode (not 0: the program failed).
[[noreturn]] void EndWithError(std::string_view message, int exitCode);

}  // namespace app
