// The whole-file listings of the export menu: the full listings in author/title, title or
// subject order and the labelled dump (ListByKey), the quoted comma-delimited file
// (WriteDelimited) and the descriptor term list KEYWORD.TXT (WriteTermList).
//
// Each listing comes in two forms: a writer that takes an open TextFileWriter and needs no
// screen (tests and the workload benchmark call it; a sort index refill reports through the
// observer it is given, none for no drawing), and the call the export menu makes with a file
// name, which creates the file (an existing one is replaced) and shows the "Sorting..." window
// around a refill. Records are read one at a time into app::RecordBuffer; nothing else is held.
// The record text switches (app/record_text.h) are set as each listing requires and keep
// those values afterwards. An I/O error on the file ends the program (TextFileWriter).
//
// File contents (code page 437, lines ended by CR LF):
//   full listing    the plain record text of each record, class switch on, in key order
//   labelled dump   the labelled record text ("**" first) of each record, all switches on
//   delimited       one line per live record in record-number order: the 15 fields A1 A2 T1
//                   T2 T3 PB CL SU DE N1..N6, each in double quotes, separated by commas; in
//                   T1 T2 T3 PB DE and N1..N6 a double quote becomes an apostrophe, A1 A2 CL SU
//                   are written as stored
//   term list       a three-line heading and an empty line, then the terms of key 4 in key
//                   order with their entry counts, two a line: left term, " [n]", blanks up to
//                   45 minus the left term's length, right term, " [n]"; an odd last term
//                   stands alone (no blanks after it)
#pragma once

#include <string>
#include <string_view>

#include "app/text_file.h"
#include "refdb/progress.h"
#include "refdb/record.h"

namespace exports {

inline constexpr const char* TermListFileName = "KEYWORD.TXT";

// Every record once for each entry it has in the key, from the key's first entry; deleted
// records are passed over. Key 5 is first refilled in author-and-title order ("AT"). Mode "LB"
// writes the labelled dump (all three switches on), any other mode ("NONE") the full listing
// (class switch on). Returns the number of records written.
long WriteListing(int key, std::string_view mode, app::TextFileWriter& out,
                  refdb::ProgressObserver* observer = nullptr);
void ListByKey(int key, std::string_view mode, std::string_view fileName);

// One delimited line of a record.
std::string DelimitedLine(const refdb::Record& record);
// Every live record from 1 to RecordSlots - 1; the loop runs on app::CurrentRecordNumber,
// which holds the last record number afterwards. Returns the number of lines.
long WriteDelimitedTo(app::TextFileWriter& out);
void WriteDelimited(std::string_view fileName);

struct TermListCounts {
  long Terms = 0;    // distinct key texts of key 4
  long Entries = 0;  // entries of key 4
};
TermListCounts WriteTermListTo(app::TextFileWriter& out);
void WriteTermList(std::string_view fileName = TermListFileName);

}  // namespace exports
