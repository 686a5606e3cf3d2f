// The Boolean descriptor search: two terms joined by one connector, AND, OR or NOT, tested
// against the descriptor field DE of every record in record-number order. Each matching record
// is shown with the "[C]ontinue search" bar; the user continues, edits, deletes, saves, prints
// or quits. A key pressed while the scan runs between matches ends the search.
//
// The query is upper-cased before the connector is looked for; a connector is the word with
// one blank on either side (" AND ", " OR ", " NOT "), and several may be present. The terms
// are cut around one connector: the first " OR " when there is one, else the first " NOT ",
// else the first " AND ". Every connector present is then tested on those two terms, and any
// test that holds makes a match (a term is contained when it occurs anywhere in the upper-cased
// DE, also inside longer words):
//   AND  both terms contained;  OR  either contained;  NOT  the first and not the second.
//
// The search works on the open refdb::Database, app::RecordBuffer and app::CurrentRecordNumber
// (the record that edit, delete and print act on). The caller has the search menu window open
// (the search closes it); the record window stays open for the menu to close.
#pragma once

#include <string>
#include <string_view>

#include "refdb/record.h"

namespace search {

struct BooleanQuery {
  bool And = false;
  bool Or = false;
  bool Not = false;
  std::string Term1;
  std::string Term2;
};

// True when the (upper-cased) query holds at least one connector.
bool HasConnector(std::string_view query);

// The connector flags and the two terms of an upper-cased query that holds a connector.
BooleanQuery ParseBooleanQuery(std::string_view query);

// Whether an upper-cased descriptor text matches the query.
bool DescriptorsMatch(const BooleanQuery& query, std::string_view descriptors);

// Runs the Boolean search; `kind` is the kind text the menu passes ("DESC"); the search always
// examines DE.
void BooleanSearch(std::string_view kind);

}  // namespace search
