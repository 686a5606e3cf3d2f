// The Boolean descriptor search: two terms joined by one connector, AND, OR or NOT, tested
// against the descriptor field DE of every record in record-number order. Each matching record
// is shown with the "[C]ontinue search" bar; the user continues, edits, deletes, saves, prints
// or quits. A key pressed while the scan runs between matches ends the search.
//
// The connectors, the cutting of the terms and the test are refdb::ParseBooleanQuery and
// refdb::DescriptorsMatch (refdb/match.h).
//
// The search works on the open refdb::Database, app::RecordBuffer and app::CurrentRecordNumber
// (the record that edit, delete and print act on). The caller has the search menu window open
// (the search closes it); the record window stays open for the menu to close.
#pragma once

#include <string_view>

namespace search {

// Runs the Boolean search; `kind` is the kind text the menu passes ("DESC"); the search always
// examines DE.
void BooleanSearch(std::string_view kind);

}  // namespace search
