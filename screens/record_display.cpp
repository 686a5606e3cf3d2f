/*
 * Draws a record at fixed places, with FieldScreenRow as the single source of the rows for labels,
 * values and the entry form. Labels are written in screen coordinates and values in window
 * coordinates, so the record window must be the current one when ShowRecord runs.
 */
#include "screens/record_display.h"

#include <string>

#include "app/state.h"
#include "ui/console.h"
#include "ui/window.h"

namespace screens {

using refdb::Field;

int FieldScreenRow(Field field) {
  switch (field) {
    case Field::A1: return 4;
    case Field::A2: return 5;
    case Field::T1: return 7;
    case Field::T2: return 8;
    case Field::T3: return 9;
    case Field::PB: return 11;
    case Field::CL: return 12;
    case Field::SU: return 13;
    case Field::DE: return 14;
    case Field::N1: return 16;
    case Field::N2: return 17;
    case Field::N3: return 18;
    case Field::N4: return 19;
    case Field::N5: return 20;
    case Field::N6: return 21;
  }
  return 4;
}

app::Window OpenRecordWindow() {
  return app::Window(2, 2, 22, 78, app::BlueBox.Flat().Still());
}

void ShowFieldLabels() {
  const std::uint8_t attr = app::StatusBackground == 7 ? 0x1F : 0x17;
  for (const refdb::FieldInfo& info : refdb::Fields) {
    // A continuation line shows only the colon, directly left of the field.
    int column = info.DisplayLabel.size() == 1 ? FieldScreenColumn - 1 : 3;
    ui::WriteScreen(FieldScreenRow(info.Id), column, info.DisplayLabel, attr);
  }
}

// The window offset is 2 both ways: A1 on screen row 4, column 9 is written at window row 2,
// column 7.
bool ShowRecord(const refdb::Record& record) {
  if (!refdb::RecordIsLive(record)) return false;
  ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
  ShowFieldLabels();
  // The record window's interior starts at screen row 3, column 3.
  for (const refdb::FieldInfo& info : refdb::Fields)
    ui::WriteWindow(FieldScreenRow(info.Id) - 2, FieldScreenColumn - 2,
                    refdb::FieldView(record, info.Id));
  return true;
}

}  // namespace screens
