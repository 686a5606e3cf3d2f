// The reference list: every record whose chosen field contains a typed text, in the order of
// the sort index as it stands (the generator's screen refills it "AT", author then title), in
// one of three formats.
//
//   field  tested      test (both sides upper-cased, UpperText)
//   -----  ----------  -------------------------------------------
//     1    A1          A1 begins with the query
//     2    T1          the query occurs anywhere, inside words too
//     3    PB          anywhere
//     4    CL          anywhere
//     5    SU          anywhere
//     6    DE          anywhere
//     7    N1 .. N6    anywhere in at least one of them
//
//   format  written as
//   ------  ------------------------------------------------------------
//   F       plain record text, the three record text switches on
//   A       plain record text, the three switches off (no CL, SU, DE)
//   B       empty line; A1 (always) and " " A2 when A2 is not empty; four blanks and T1; T2, T3,
//           PB unindented (each when not empty)
// The query keeps blanks typed around it, so a leading blank asks for the start of a word. The
// walk starts at the first sort-index entry not below one blank.
#pragma once

#include <string_view>

#include "refdb/record.h"
#include "report/context.h"
#include "report/text_sink.h"

namespace report {

// True when the record's field `field` (1 to 7) passes the test for the query (as typed).
bool ReferenceMatches(int field, std::string_view query, const refdb::Record& record);

// The brief citation of a record.
void WriteBriefCitation(const refdb::Record& record, TextSink& out);

// Writes every matching record of the sort index as it stands, in format 'F', 'A' or 'B', and
// turns the switches on again. Returns the number of records written.
long WriteMatchingReferences(const Context& context, int field, std::string_view query,
                             char format, TextSink& out);

}  // namespace report
