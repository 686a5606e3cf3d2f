/*
 * Moves the fifteen field texts between app::RecordBuffer and the variables that the entry form
 * edits.
 */
#include "screens/record_form.h"

#include "app/state.h"
#include "screens/form.h"
#include "screens/record_display.h"
#include "ui/console.h"

namespace screens {

// Indexed by field id; the form keeps pointers to these elements, so they must not move.
std::array<std::string, refdb::FieldCount> FormTexts;

void DefineRecordForm() {
  for (const refdb::FieldInfo& info : refdb::Fields)
    DefineField(FieldScreenColumn, FieldScreenRow(info.Id), info.MaxLength, 3,
                FormTexts[static_cast<std::size_t>(info.Id)], 'L');
}

void FormToRecord() {
  ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
  refdb::ClearRecord(app::RecordBuffer);
  for (const refdb::FieldInfo& info : refdb::Fields)
    refdb::SetFieldText(app::RecordBuffer, info.Id, FormTexts[static_cast<std::size_t>(info.Id)]);
}

// Call it after DefineRecordForm, which would otherwise empty the texts just copied.
void RecordToForm() {
  for (const refdb::FieldInfo& info : refdb::Fields)
    FormTexts[static_cast<std::size_t>(info.Id)] = refdb::FieldText(app::RecordBuffer, info.Id);
}

}  // namespace screens
