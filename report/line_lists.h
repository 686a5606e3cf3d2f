// The one-line-per-record lists: the single-line lists ATC (author, title, class) and CAT
// (class, author, title), and the brief lists of titles, subjects and authors.
//
//   kind  walks                            disk line (cut fields bear no mark unless "..." is
//                                          named)
//   ----  -------------------------------  -----------------------------------------------------
//   AT    key 5, sort index refilled "AT"  A1 cut/padded to 23, 2 blanks, T1 to 33, 2 blanks,
//                                          CL cut to 20
//   CA    key 5, sort index refilled "CA"  CL cut/padded to 30, 1 blank, A1 to 20, 2 blanks, T1
//                                          cut to 26
//   TI    key 2 (titles)                   T1 to 45, 2 blanks, A1 cut to 20 and "..." when it
//                                          was longer
//   SU    key 3 (subjects)                 SU padded to 33, 2 blanks, T1 cut to 40 and "..." when
//                                          it was longer
//   AU    key 5, sort index refilled "AT"  A1 to 45, 2 blanks, T1 cut to 28 and "..." when it
//                                          was longer
// A file holds its heading line, an empty line, then one line per record. Every list walks its
// key from the first entry not below a text of one blank (so empty texts are not listed) and
// passes over deleted records. On screen the brief lists mark a cut field with " »" instead
// (T1 at 40, A1 at 22, T1 at 38, A1 at 40, T1 at 25).
#pragma once

#include <string>
#include <string_view>

#include "refdb/progress.h"
#include "refdb/record.h"
#include "report/context.h"
#include "report/text_sink.h"

namespace report {

// The sort kind the list kind needs refilled first ("AT" or "CA"), empty for TI and SU.
std::string_view ListSortKind(std::string_view kind);
// The heading line of the file, empty for an unknown kind.
std::string_view LineListHeading(std::string_view kind);
// The disk line of a record.
std::string LineListLine(std::string_view kind, const refdb::Record& record);
// The screen line of a record in a brief list (TI, SU, AU).
std::string BriefScreenLine(std::string_view kind, const refdb::Record& record);

// Heading, empty line and one line per record of the walk of `key`; the sort index is taken as
// it stands. Returns the number of records written.
long WriteLineListBody(const Context& context, std::string_view kind, int key, TextSink& out);
// Refills the sort index the kind needs (reporting through the observer), then the body.
long WriteLineList(const Context& context, std::string_view kind, int key, TextSink& out,
                   refdb::ProgressObserver* observer = nullptr);

}  // namespace report
