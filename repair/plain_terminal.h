// The plain-line console of the two utilities (kard5rx, k5up): they write
// lines to standard output, clear the screen once, and read one key.
//
// Standard output and input belong to the program; these functions keep no
// state between calls, and the terminal mode they change is restored before
// they return.
#pragma once

namespace utility {

// Clears the terminal and homes the cursor when standard output is a
// terminal; writes nothing otherwise (a log or a pipe gets the lines only).
void ClearScreen();

// Reads one key without echo: in raw mode (no echo, no line editing, no
// signal keys, so Ctrl-C is just another key) when standard input is a
// terminal, one byte otherwise. Keys typed ahead or the rest of a key's
// escape sequence are discarded. Returns the byte, or -1 at the end of input.
int ReadOneKey();

// A letter a..z counts as its capital.
inline int UpperKey(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

}  // namespace utility
