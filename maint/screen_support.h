// Small pieces the maintenance screens share: the one-key answers, their echo, and erasing a
// text file of the current directory. Internal to maint/; nothing here keeps state.
#pragma once

#include <string_view>

#include "ui/keys.h"

namespace maint {

// Writes the answer's character at (row, column) of the current window; nothing for a key that
// is not a character.
void EchoAnswer(int row, int column, ui::KeyCode key);

// Writes `count` blanks at (row, column) of the current window.
void BlankAt(int row, int column, int count);

// Erases a file named in code page 437; a failure ends the program with a run-time error
// report naming the DOS error number.
void EraseTextFile(std::string_view name);

}  // namespace maint
