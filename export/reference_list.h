// The reference-list generator: every record whose chosen field contains a typed text, in
// author-then-title order (the sort index refilled "AT"), written to a new text file in one of
// three formats, with a status report at the end.
//
//   field  label       report name       tested      test (both sides upper-cased, UpperText)
//   -----  ----------  ----------------  ----------  -------------------------------------------
//     1    "AUTHOR "   Author            A1          A1 begins with the query
//     2    "  TITLE "  Title             T1          the query occurs anywhere, inside words too
//     3    "   PUBL "  Publisher         PB          anywhere
//     4    "  CLASS "  Classification    CL          anywhere
//     5    "SUBJECT "  Subject           SU          anywhere
//     6    "   DESC "  Descriptor        DE          anywhere
//     7    "   NOTE "  Note              N1 .. N6    anywhere in at least one of them
//
//   format  report text        written as
//   ------  -----------------  ------------------------------------------------------------
//   F       Full Records       plain record text, the three record text switches on
//   A       Annotated Cites    plain record text, the three switches off (no CL, SU, DE)
//   B       Brief Citations    empty line; A1 (always) and " " A2 when A2 is not empty;
//                              four blanks and T1; T2, T3, PB unindented (each when not empty)
// The query keeps blanks typed around it, so a leading blank asks for the start of a word. The
// walk starts at the first sort-index entry not below one blank. The generator turns the three
// switches on at its start and leaves them on at its end, whatever the format. The screen
// (ReferenceList) uses the field-entry form; the writers need no screen.
#pragma once

#include <string>
#include <string_view>

#include "app/text_file.h"
#include "refdb/record.h"

namespace exports {

inline constexpr const char* ReferenceListFileName = "KARDIO.TXT";

// True when the record's field `field` (1 to 7) passes the test for the query (as typed).
bool ReferenceMatches(int field, std::string_view query, const refdb::Record& record);

// The brief citation of app::RecordBuffer.
void WriteBriefCitation(app::TextFileWriter& out);

// Writes every matching record of the sort index as it stands, in format 'F', 'A' or 'B', and
// turns the switches on again. Returns the number of records written.
long WriteMatchingReferences(int field, std::string_view query, char format,
                             app::TextFileWriter& out);

// The export menu's screen.
void ReferenceList();

}  // namespace exports
