// Plain typed input of the export dialogues: a line typed at a position of the current window,
// and single keys read with or without an echo.
//
// These stand in for the console's own line reading, which the export screens use where the
// rest of the program uses the field-entry form: the typed characters appear at the cursor in
// the window's text attribute, Backspace takes the last one back, Esc empties the line, Enter
// ends it. Extended keys and other control characters are ignored. The line holds at most 255
// characters; what passes the window's right edge is kept but not shown. The caller shows and
// hides the cursor. Nothing here keeps state between calls.
#pragma once

#include <optional>
#include <string>

#include "ui/keys.h"

namespace exports {

inline constexpr std::size_t MaxLineLength = 255;

// Reads a line at interior row `row`, column `column` of the current window. Nothing when the
// program was asked to end meanwhile (KeyTerminate): the caller abandons its dialogue.
std::optional<std::string> ReadLineAt(int row, int column);

// Places the cursor at (row, column) of the current window, reads one key and upper-cases a-z.
ui::KeyCode ReadUpperKeyAt(int row, int column);

// ReadUpperKeyAt, then the key, when it is a character, is written at (row, column).
ui::KeyCode ReadEchoedKeyAt(int row, int column, bool upperCase = true);

// Shows the normal cursor / hides it.
void ShowCursor();
void HideCursor();

// The text with a-z upper-cased (how typed file names are shown).
std::string UpperName(std::string_view name);

}  // namespace exports
