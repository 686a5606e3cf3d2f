// The export menu's whole-file listings: the full listings in author/title, title or subject
// order and the labelled dump (ListByKey), the quoted comma-delimited file (WriteDelimited) and
// the descriptor term list KEYWORD.TXT (WriteTermList). Each creates its file (an existing one
// is replaced) and hands it to the writer of report/listings.h, which says what the files
// hold; ListByKey shows the "Sorting..." window around a refill. An I/O error on the file ends
// the program (TextFileWriter).
#pragma once

#include <string_view>

namespace exports {

inline constexpr const char* TermListFileName = "KEYWORD.TXT";

void ListByKey(int key, std::string_view mode, std::string_view fileName);
// The delimited file; app::CurrentRecordNumber is left on the last record slot read (it keeps
// its value when the file has no slots).
void WriteDelimited(std::string_view fileName);
void WriteTermList(std::string_view fileName = TermListFileName);

}  // namespace exports
