// The scanning field searches: the publisher, classification, note and full searches read the
// data file record by record in record-number order and stop at every live record in which
// the query occurs anywhere (as a substring, also inside words, ignoring case) in one of the
// fields of the search kind (refdb::RecordMatches, refdb/match.h, holds the rule and the
// fields of each kind).
//
// A scan first looks for a match with a running counter of the records examined (any key
// aborts it then); from the first match on, the user steers it with F and B through the
// match view (search/match_view.h), with a box at the end of the file and at the first match.
// E, D and Q end the scan; S and P show the same record again.
//
// The scan works on the open refdb::Database and reads each record into app::RecordBuffer; its
// record number is the scan's own. The caller has the search menu window open (the search
// closes it); the record window the scan opens stays open for the menu to close.
#pragma once

#include <string_view>

#include "refdb/match.h"

namespace search {

using refdb::KindClass;
using refdb::KindFull;
using refdb::KindNote;
using refdb::KindPublisher;

// Runs the field search of that kind: query entry, then the scan.
void FieldSearch(std::string_view kind);

}  // namespace search
