// The ADD screen: the user fills an empty record form, decides whether to file it, and may go
// on adding records one after another. A blank record (A1, A2, T1, T2, T3, PB and N1 empty) is
// never filed. A failed record add is fatal: the program ends after flushing and closing the
// database.
//
// It works on app::RecordBuffer, app::CurrentRecordNumber (the new record's number) and the
// open refdb::Database; it closes the windows it opens before it returns.
#pragma once

namespace screens {

void AddRecords();

}  // namespace screens
