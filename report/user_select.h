// The user-selected field export: every record with only the field groups the user picks by
// digit, sorted on one of five fields, in one of five layouts.
//
//   digit  group         flag                     sort digit  order                   key
//   -----  ------------  -----------------------  ----------  ----------------------  ---------
//     1    A1 A2         Selection.Author              1      author, title           5 ("AT")
//     2    T1 T2 T3      Selection.Title               2      title                   2
//     3    PB            Selection.Publisher           3      publisher               5 ("PUBL")
//     4    CL            Switches.Class                4      classification          5 ("CLASS")
//     5    SU            Switches.Subject              5      subject                 3
//     6    DE            Switches.Descriptor
//     7    N1 .. N6      Selection.Notes
// The export clears the seven flags and sets those whose digit occurs anywhere in the typed
// text; they keep their values afterwards, so the record text of later listings and SaveFile
// entries leaves out CL, SU and DE when 4, 5 or 6 was not typed.
//
// A record starts with two empty lines. A group is written only when selected and its first
// field (A1, T1, PB, CL, SU, DE, N1) is not empty; groups always come in the order above.
//   A  no labels, flush left; the authors on one line (A1, a blank, A2)
//   B  as A, but every line after the authors indented four blanks
//   C  each line behind its label "A1: " .. "N6: "
//   D  A1 and A2 indented four blanks on lines of their own, the rest flush left
//   E  paragraphs for word processors: a tab, the authors and a period; a blank and the titles
//      with a period; a blank, PB, a period and a line end; a blank and CL, SU, DE each; then a
//      line end, a tab, N1 and a blank before each later note, and a line end. The period is
//      left off a text that ends in punctuation (IsPunctuation). Only PB and the notes end
//      lines.
// T2 and T3 follow T1 in every layout (in E, T3 only behind T2).
#pragma once

#include <string>
#include <string_view>

#include "refdb/progress.h"
#include "refdb/record.h"
#include "report/context.h"
#include "report/text_sink.h"

namespace report {

// Characters 33-47, 58-64 and 91-96.
bool IsPunctuation(char ch);

// All seven flags off (the record text switches included).
void ClearSelectionFlags(const Context& context);
// ClearSelectionFlags, then each flag whose digit occurs in the text.
void SetSelectionFlags(const Context& context, std::string_view digits);

// The sort kind a sort digit refills ("AT", "PUBL", "CLASS"), empty for 2 and 5 and others.
std::string_view UserSortKind(char sortDigit);
// The key a sort digit walks; 0 for a digit other than 1 to 5.
int UserSortKey(char sortDigit);

// The bytes of one record in a layout ('A' .. 'E') under the flags, line ends CR LF.
std::string UserRecordText(const refdb::Record& record, char layout,
                           const FieldSelection& selection, const RecordTextSwitches& switches);

// Every record of the key from its first entry in the layout; returns the count written.
long WriteUserRecords(const Context& context, int key, char layout, TextSink& out);
// The whole export: flags cleared, the sort index refilled for the sort digit (through the
// observer), flags set from the digits, then the records. A sort digit other than 1 to 5
// writes nothing and returns -1.
long WriteUserSelected(const Context& context, std::string_view digits, char sortDigit,
                       char layout, TextSink& out, refdb::ProgressObserver* observer = nullptr);

}  // namespace report
