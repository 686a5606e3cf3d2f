// The field-entry form: the one way kard5 reads typed text lines.
//
// A caller starts a form, defines one-line fields at fixed screen positions (absolute 1-based
// rows and columns, independent of the window stack), each bound to a text variable the caller
// owns, and runs the form. The user moves between the fields with Enter, Up, Down and PgUp and
// edits a field with the cursor keys; when the form ends, every field the cursor visited holds
// the edited text in its variable. Fields are not drawn when defined: a field is drawn when the
// cursor enters it, so screens that want the current values visible draw them beforehand.
//
// The form settings and the field definitions are one set for the program (there is only ever
// one form running). StartForm discards the previous form's fields, so a screen that shows its
// form many times does not accumulate them. The form keeps pointers to the variables; they must
// outlive the form's run.
//
// Field kind: above 2 the variable is emptied when the field is defined; above 1 leading and
// trailing blanks are removed when the field is left. Character class: 'U' stores typed a-z as
// A-Z, 'L' accepts every character, 'N' only "1234567890.", anything else accepts nothing.
#pragma once

#include <cstdint>
#include <string>

#include "ui/keys.h"

namespace screens {

inline constexpr int MaxFormFields = 255;

// Sets the form settings (field attribute, the attribute a field is redrawn in when the cursor
// leaves it, the pad character behind a field's text, whether Esc ends the form) and discards
// the field definitions. At program start: 0x70, 0x07, blank, true.
void StartForm(std::uint8_t fieldAttr, std::uint8_t leaveAttr, char padChar, bool escEnds);

// Appends a field (ignored beyond 255 fields); with kind above 2 it empties the variable at once.
void DefineField(int column, int row, int width, int kind, std::string& variable, char charClass);

// DefineField with kind 3 and class 'L'.
void DefineTextField(int column, int row, int width, std::string& variable);

// Runs the form from its first field until Esc (when Esc ends), PgDn, or Enter on the last
// field; returns that key's code. A form without fields returns Esc at once.
ui::KeyCode RunForm();

}  // namespace screens
