// The SaveFile and the printed record: the S (send to disk) and P (print) keys of the screens
// that show a record.
//
// The SaveFile QUERY.TXT in the current directory collects plain-mode record texts (see
// app/record_text.h) across searches and program runs; entries are only ever appended, and
// the file is closed after each one, so an entry is complete on disk once its box has closed.
//
// The printed layout is fixed and ignores the record text switches:
//   empty line; A1 (always, empty when A1 is); five blanks and A2; five blanks and T1; T2, T3
//   and PB unindented; empty line; "Class: " CL, " Subj: " SU, " Desc: " DE, " Note: " N1;
//   seven blanks and N2 .. N6; empty line. Lines not marked always only for non-empty fields.
// It goes to the print command (app/printer.h); when the command cannot be started the
// "Error!  Printer not ready." box is shown and nothing is printed; when it fails, the same box
// shows "Error!  " and the command's own first line of output (or how it ended), and the
// program carries on. Esc while the command runs abandons the print without a box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "refdb/record.h"

namespace exports {

inline constexpr const char* SaveFileName = "QUERY.TXT";

// Appends the plain record text of app::RecordBuffer to QUERY.TXT (creating it), behind the
// "Writing to QUERY.TXT" box.
void SendToSaveFile();

// The printed lines of a record, without line ends.
std::vector<std::string> PrintedRecordLines(const refdb::Record& record);

// Prints app::RecordBuffer; the record number is not part of the layout.
void PrintRecord(std::int32_t recordNumber);

}  // namespace exports
