// The record form: fifteen entry fields laid over the record layout of the record window, one
// per record field, and the two copies between the form and app::RecordBuffer. Used by the ADD
// screen and the edit screen.
//
// FormTexts are the form's variables, one text per record field in record order (A1, A2, T1,
// T2, T3, PB, CL, SU, DE, N1..N6), alive for the whole run. The fields all start at screen
// column 9, kind 3, class 'L':
//
//   order  row  width  field        order  row  width  field
//   -----  ---  -----  -----        -----  ---  -----  -----
//       1    4     70  A1               7   12     40  CL
//       2    5     70  A2               8   13     30  SU
//       3    7     70  T1               9   14     60  DE
//       4    8     70  T2           10-15  16-21    70  N1..N6
//       5    9     70  T3
//       6   11     70  PB
// The widths are the fields' maxima, so a form value always fits its field.
#pragma once

#include <array>
#include <string>

#include "refdb/record.h"

namespace screens {

extern std::array<std::string, refdb::FieldCount> FormTexts;

// Defines the fifteen fields of the current form in the order above; being kind 3 they empty
// every FormTexts entry.
void DefineRecordForm();

// Hides the cursor, clears app::RecordBuffer (all 1000 bytes zero, so the status word is 0) and
// copies each FormTexts entry into its field, cut to the field's maximum.
void FormToRecord();

// Copies the fifteen fields of app::RecordBuffer into FormTexts.
void RecordToForm();

}  // namespace screens
