// The export menu's one-line-per-record lists: the single-line lists ATC (author, title,
// class) and CAT (class, author, title), and the brief lists of titles, subjects and authors,
// on screen page by page or to disk. report/line_lists.h says what the lines hold.
//
//   kind  file
//   ----  -----------
//   AT    ATCLIST.TXT
//   CA    CATLIST.TXT
//   TI    TIBRIEF.TXT
//   SU    SUBRIEF.TXT
//   AU    AUBRIEF.TXT
// On screen the brief lists show 15 records a page. WriteLineList is the export menu's call,
// with the question "Send to [S]creen or [D]isk" for the brief kinds, the "Sorting..." window
// and the "Writing ..." box.
#pragma once

#include <string_view>

namespace exports {

// The export menu's call: kinds AT and CA write their file; kinds TI, SU and AU first ask
// whether the list goes to the screen or to disk (any key but S means disk).
void WriteLineList(std::string_view kind, int key, std::string_view fileName);

// The brief list on screen (the sort index as it stands).
void BriefListOnScreen(std::string_view kind, int key);

}  // namespace exports
