/*
 * Reads typed lines and single keys at a position in the current window. ReadLineAt keeps the
 * whole line in a string and redraws it after each change, while the single-key functions place
 * the cursor and wait for one key. The cursor's shape is left to the caller, through ShowCursor
 * and HideCursor.
 */
#include "export/line_input.h"

#include <algorithm>

#include "app/dialogs.h"
#include "ui/console.h"
#include "ui/window.h"

namespace exports {

namespace {

// The upper limit keeps extended key codes out, so the later cast to char loses nothing.
bool IsCharacterKey(ui::KeyCode key) { return key >= 32 && key <= 255; }

}  // namespace

std::optional<std::string> ReadLineAt(int row, int column) {
  std::string line;
  // Only the part left of the window's edge is drawn; the cursor stays at the edge beyond it.
  const int room = std::max(0, ui::InteriorWidth() - column + 1);
  // `erased` is the number of blanks written behind the text to wipe characters just removed:
  // Backspace on "ABC" draws "AB" and one blank.
  auto draw = [&](std::size_t erased) {
    std::string shown = line.substr(0, static_cast<std::size_t>(room));
    ui::WriteWindow(row, column, shown + std::string(erased, ' '));
    ui::GotoWindow(row, column + static_cast<int>(std::min(line.size(), static_cast<std::size_t>(room))));
  };
  draw(0);
  for (;;) {
    ui::KeyCode key = app::ReadKey();
    if (key == ui::KeyTerminate) return std::nullopt;
    if (key == ui::KeyEnter) return line;
    if (key == ui::KeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        draw(1);
      }
    } else if (key == ui::KeyEsc) {
      // The length must be taken before the line is cleared, or nothing would be wiped.
      const std::size_t erased = line.size();
      line.clear();
      draw(erased);
    } else if (IsCharacterKey(key) && line.size() < MaxLineLength) {
      line += static_cast<char>(key);
      draw(0);
    }
  }
}

ui::KeyCode ReadUpperKeyAt(int row, int column) {
  ui::GotoWindow(row, column);
  return app::ReadAnswerKey();
}

ui::KeyCode ReadEchoedKeyAt(int row, int column, bool upperCase) {
  ui::GotoWindow(row, column);
  ui::KeyCode key = app::ReadKey();
  // Folding comes before the echo, so the screen shows the same character that is returned.
  if (upperCase) key = app::UpperKey(key);
  if (IsCharacterKey(key)) ui::WriteWindow(row, column, std::string(1, static_cast<char>(key)));
  return key;
}

void ShowCursor() { ui::TheConsole().SetCursorShape(ui::CursorShape::Underline); }
void HideCursor() { ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden); }

std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (char& ch : upper) ch = app::UpperChar(ch);
  return upper;
}

}  // namespace exports
