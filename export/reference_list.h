// The reference-list generator's screen: the field, the format, the typed text and a new
// file's name, then every matching record in author-then-title order (the sort index refilled
// "AT") written by report::WriteMatchingReferences (report/reference_list.h says what is
// tested and written), with a status report at the end.
//
//   field  label       report name
//   -----  ----------  ----------------
//     1    "AUTHOR "   Author
//     2    "  TITLE "  Title
//     3    "   PUBL "  Publisher
//     4    "  CLASS "  Classification
//     5    "SUBJECT "  Subject
//     6    "   DESC "  Descriptor
//     7    "   NOTE "  Note
//
//   format  report text
//   ------  -----------------
//   F       Full Records
//   A       Annotated Cites
//   B       Brief Citations
// The generator turns the three record text switches on at its start and leaves them on at its
// end, whatever the format. The screen uses the field-entry form.
#pragma once

namespace exports {

inline constexpr const char* ReferenceListFileName = "KARDIO.TXT";

// The export menu's screen.
void ReferenceList();

}  // namespace exports
