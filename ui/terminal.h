// The terminal console backend (ncursesw).
//
// `UseTerminal()` puts the controlling terminal into raw mode and makes TheConsole() draw on it:
// the 256 code page 437 glyphs as their Unicode characters, the 16 PC foreground and 8 background
// colours on the terminal's colours (bright foregrounds as bold where the terminal has only 8),
// blink as blink, the cursor shapes, and the 80 x 25 (or tall) screen at the top left of the
// terminal. Keys are read as bytes and decoded by KeyDecoder with the terminfo key strings of the
// terminal added; Esc is told from a sequence after 25 ms of silence. A resize redraws the
// screen; while the terminal is smaller than the screen it shows a message asking for a larger
// window, keys typed meanwhile (except Ctrl-C) are dropped, and output waits.
//
// The terminal is restored on every way out: `EndConsole()`, a normal `exit`, a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: restored from the handler with prepared bytes,
// then the signal takes its course), and the termination signals SIGTERM, SIGHUP and SIGINT,
// which go through the console's termination handling (console.h).
//
// Tones cannot be played on a terminal: a tone rings the terminal bell (at most once per
// 150 ms, so the three tones of the error beep ring once) and takes its time as a delay.
#pragma once

#include <string>

namespace ui {

// Switches TheConsole() to the terminal. False (with the reason in *error) when standard input
// or output is not a terminal or the terminal cannot be set up; the console stays headless then.
bool UseTerminal(std::string* error = nullptr);

}  // namespace ui
