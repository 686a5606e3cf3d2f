// The indexed searches: the query is looked up in one of the database's keys (1 author, 2
// title, 3 subject, 4 descriptor term; refdb/keys.h says what each holds) and the matching
// entries, those whose key text begins with the query, are shown one by one in key order.
// F and B step through them; a step past either end is undone and marked " Last Match in
// File " or " First Match in File ". When nothing matches, the no-match screen lists the
// entries filed just before and after the query.
//
// The search works on the open refdb::Database and the program state: the record of the
// current entry is read into app::RecordBuffer and its number kept in app::CurrentRecordNumber,
// which edit, delete and print act on. The position between keystrokes is the record store's
// sequential position of that key. The caller has the search menu window open (the search
// closes it); the record window the search opens stays open for the menu to close.
#pragma once

#include <string>
#include <string_view>

namespace search {

// Runs the indexed search on key 1 to 4 (query entry, matches, or the no-match screen).
void IndexedSearch(int keyNumber);

// The width of the query field: the key's length (20, 25, 30 or 20).
int QueryFieldWidth(int keyNumber);

}  // namespace search
