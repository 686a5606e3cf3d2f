/*
 * Runs a set of one-line entry fields over variables owned by the caller. StartForm empties the
 * shared field list, DefineField appends to it, and RunForm passes one field at a time to
 * EditField, choosing the next from the key that comes back. EditField works on a padded copy and
 * writes the variable when the field is left, whichever key ended it. So Esc ends the form but
 * does not undo what was typed.
 */
#include "screens/form.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/dialogs.h"
#include "ui/console.h"
#include "ui/window.h"

namespace screens {

namespace {

struct FormField {
  int column;
  int row;
  int width;
  int kind;
  std::string* variable;
  char charClass;
};

struct FormSettings {
  std::uint8_t fieldAttr = 0x70;
  std::uint8_t leaveAttr = 0x07;
  char padChar = ' ';
  bool escEnds = true;
};

FormSettings settings;
std::vector<FormField> fields;

constexpr std::string_view kDigits = "1234567890.";

// The character to store for a typed one, or 0 when the field's class refuses it.
unsigned char Accepted(char charClass, unsigned char typed) {
  switch (charClass) {
    case 'U':
      // Only a-z is shifted; other bytes, accented letters among them, are stored as typed.
      return (typed >= 'a' && typed <= 'z') ? static_cast<unsigned char>(typed - 'a' + 'A') : typed;
    case 'L':
      return typed;
    case 'N':
      return kDigits.find(static_cast<char>(typed)) != std::string_view::npos ? typed : 0;
    default:
      return 0;
  }
}

std::string Trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Edits one field and returns the key that ended it. Positions p (cursor) and e (text end) are
// 1-based as the user sees them: p runs from 1 to width + 1, and every buffer position after e
// holds the pad character.
ui::KeyCode EditField(const FormField& field) {
  ui::Console& console = ui::TheConsole();
  const int width = field.width;
  bool insert = false;
  int p = 1;
  // A value longer than the field is cut here, and the cut text is what gets stored on leaving:
  // with width 5, "abcdefg" comes back as "abcde".
  int e = std::min(static_cast<int>(field.variable->size()), width);
  std::string buffer = field.variable->substr(0, static_cast<std::size_t>(e));
  // Padding to the full width lets the cursor stand and type beyond the text end, and makes each
  // draw cover the whole field.
  buffer.resize(static_cast<std::size_t>(width), settings.padChar);

  auto draw = [&] { ui::WriteScreen(field.row, field.column, buffer, settings.fieldAttr); };
  auto placeCursor = [&] {
    console.SetCursorShape(insert ? ui::CursorShape::Block : ui::CursorShape::Underline);
    console.SetCursor(field.row, field.column + p - 1);
  };
  // Index of position q in the buffer.
  auto at = [](int q) { return static_cast<std::size_t>(q - 1); };

  draw();
  placeCursor();
  ui::KeyCode key = 0;
  for (;;) {
    key = app::ReadKey();
    bool ended = false;
    // Codes in this range are taken as text, so an editing key reaches the switch below only if
    // its code lies outside it.
    if (key >= 28 && key <= 255) {
      unsigned char ch = Accepted(field.charClass, static_cast<unsigned char>(key));
      // At p = width + 1 the field is full and the character is dropped.
      if (p <= width && ch != 0) {
        // Insert mode opens a gap at the cursor, and the resize drops what is pushed past the
        // width: in a field of 4, X typed at position 2 of "ABCD" gives "AXBC". The assignment
        // below then serves both modes.
        if (insert) {
          buffer.insert(at(p), 1, static_cast<char>(ch));
          buffer.resize(static_cast<std::size_t>(width));
          if (e < width) ++e;
        }
        buffer[at(p)] = static_cast<char>(ch);
        draw();
        // Overwriting inside the text leaves e alone; typing past the end extends it to the
        // cursor.
        e = std::max(e, p);
        ++p;
      }
    } else {
      switch (key) {
        case ui::KeyBackspace:
          if (p > 1) {
            // The character before the cursor goes; the rest of the text closes up.
            buffer.erase(at(p - 1), 1);
            buffer.push_back(settings.padChar);
            --e;
            --p;
            e = std::max(e, p);
            draw();
          }
          break;
        case ui::KeyDel:
          if (p <= width) {
            buffer.erase(at(p), 1);
            buffer.push_back(settings.padChar);
            draw();
          }
          break;
        case ui::KeyLeft:
          if (p > 1) --p;
          break;
        // Right stops on the last cell; position width + 1 is reached only by typing there or by
        // End in a full field.
        case ui::KeyRight:
          if (p < width) ++p;
          break;
        case ui::KeyHome:
          p = 1;
          break;
        case ui::KeyEnd:
          p = e + 1;
          break;
        case ui::KeyIns:
          insert = !insert;
          break;
        case ui::KeyEnter:
        case ui::KeyUp:
        case ui::KeyDown:
        case ui::KeyPgUp:
        case ui::KeyPgDn:
          ended = true;
          break;
        case ui::KeyEsc:
          ended = settings.escEnds;
          break;
        default:
          break;
      }
    }
    placeCursor();
    if (ended) break;
  }

  ui::WriteScreen(field.row, field.column, buffer, settings.leaveAttr);
  // at(e + 1) equals e, so this takes the first e characters without the padding behind them.
  std::string value = buffer.substr(0, at(e + 1));
  if (field.kind > 1) value = Trimmed(value);
  *field.variable = std::move(value);
  return key;
}

}  // namespace

void StartForm(std::uint8_t fieldAttr, std::uint8_t leaveAttr, char padChar, bool escEnds) {
  settings = FormSettings{fieldAttr, leaveAttr, padChar, escEnds};
  fields.clear();
}

void DefineField(int column, int row, int width, int kind, std::string& variable, char charClass) {
  // A field over the limit is dropped silently, and its variable is not emptied either.
  if (static_cast<int>(fields.size()) >= MaxFormFields) return;
  width = std::clamp(width, 0, 255);
  fields.push_back(FormField{column, row, width, kind, &variable, charClass});
  if (kind > 2) variable.clear();
}

void DefineTextField(int column, int row, int width, std::string& variable) {
  DefineField(column, row, width, 3, variable, 'L');
}

ui::KeyCode RunForm() {
  if (fields.empty()) return ui::KeyEsc;
  const int n = static_cast<int>(fields.size());
  int current = 0;
  for (;;) {
    // EditField returns Esc only when the settings let it end the form, so no further test is
    // needed here.
    ui::KeyCode key = EditField(fields[static_cast<std::size_t>(current)]);
    if (key == ui::KeyEsc || key == ui::KeyPgDn) return key;
    // Enter on the last field ends the form, whereas Down wraps to the first.
    if (key == ui::KeyEnter && current == n - 1) return key;
    if (key == ui::KeyEnter || key == ui::KeyDown) {
      current = (current + 1) % n;
    } else if (key == ui::KeyUp) {
      // Adding n - 1 steps back without going negative: with 15 fields, Up from index 0 gives 14.
      current = (current + n - 1) % n;
    }
    // PgUp edits the same field again.
  }
}

}  // namespace screens
