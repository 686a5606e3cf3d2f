// How a reference record looks on the screen, shared by the browse, the searches and the edit
// screen (the record form puts its fields on the same rows and columns).
//
// The record window is the framed window in which records are shown, edited and added: row 2,
// column 2, 22 rows by 78 columns, white on blue, single frame, no shadow. Its interior is
// screen rows 3 to 22, columns 3 to 78; window position (r, c) is screen row 2 + r, column
// 2 + c. The screens open it with OpenRecordWindow, counted in app::WindowCount.
//
//   screen row  label (column 3, or ":" at column 8)   field from column 9
//   ----------  ------------------------------------   -------------------
//            4  " Auth:"                               A1
//            5  ":"                                    A2
//            7  " Titl:"                               T1
//          8-9  ":"                                    T2, T3
//           11  " Publ:"                               PB
//           12  "Class:"                               CL
//           13  " Subj:"                               SU
//           14  " Desc:"                               DE
//           16  " Note:"                               N1
//        17-21  ":"                                    N2 .. N6
// Rows 6, 10 and 15 stay empty. A 70-character field ends at column 78.
#pragma once

#include "app/window.h"
#include "refdb/record.h"

namespace screens {

// The screen row of a field on the record screens (4 for A1 ... 21 for N6).
int FieldScreenRow(refdb::Field field);
inline constexpr int FieldScreenColumn = 9;

// Opens the record window, counted; it closes with the window returned, unless handed on.
[[nodiscard]] app::Window OpenRecordWindow();

// Writes the labels at their screen positions in 0x17, or 0x1F when the status background is 7.
void ShowFieldLabels();

// For a live record: hides the cursor, writes the labels and the fifteen fields into the
// current window (the record window) in its text colour, and returns true. For a record that is
// not live it draws nothing and returns false. It does not blank the area first (callers use
// app::ClearRecordArea).
bool ShowRecord(const refdb::Record& record);

}  // namespace screens
