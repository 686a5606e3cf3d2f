// The whole-file listings: the full listings in author/title, title or subject order and the
// labelled dump (WriteListing), the quoted comma-delimited file (WriteDelimited) and the
// descriptor term list (WriteTermList). They need no screen: a sort index refill reports through
// the observer they are given (none for no drawing). Records are read one at a time into the
// context's buffer; nothing else is held. The record text switches are set as each listing
// requires and keep those values afterwards.
//
// File contents (code page 437, lines ended by CR LF):
//   full listing    the plain record text of each record, class switch on, in key order
//   labelled dump   the labelled record text ("**" first) of each record, all switches on
//   delimited       one line per live record in record-number order: the 15 fields A1 A2 T1
//                   T2 T3 PB CL SU DE N1..N6, each in double quotes, separated by commas;
//                   every double quote inside a field becomes an apostrophe
//   term list       a three-line heading and an empty line, then the terms of key 4 in key
//                   order with their entry counts, two a line: left term, " [n]", blanks up to
//                   45 minus the left term's length, right term, " [n]"; an odd last term
//                   stands alone (no blanks after it)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "refdb/progress.h"
#include "refdb/record.h"
#include "report/context.h"
#include "report/text_sink.h"

namespace report {

// Every record once for each entry it has in the key, from the key's first entry; deleted
// records are passed over. Key 5 is first refilled in author-and-title order ("AT"). Mode "LB"
// writes the labelled dump (all three switches on), any other mode ("NONE") the full listing
// (class switch on). Returns the number of records written.
long WriteListing(const Context& context, int key, std::string_view mode, TextSink& out,
                  refdb::ProgressObserver* observer = nullptr);

// One delimited line of a record.
std::string DelimitedLine(const refdb::Record& record);

struct DelimitedCounts {
  long Lines = 0;
  std::int32_t LastSlot = 0;  // the last record slot read, 0 when the file has none
};
// Every live record from 1 to RecordSlots - 1.
DelimitedCounts WriteDelimited(const Context& context, TextSink& out);

struct TermListCounts {
  long Terms = 0;    // distinct key texts of key 4
  long Entries = 0;  // entries of key 4
};
TermListCounts WriteTermList(TextSink& out);

}  // namespace report
