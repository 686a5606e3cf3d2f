// Walking a key of the open database (refdb::Database) record by record, the way every report
// reads it.
//
// Each entry's record is read into the buffer given (which therefore holds the last record
// afterwards); slots that cannot be read and deleted records (RecordIsLive false) are passed
// over. The visitor returns false to end the walk early. Both walks return the number of
// records visited.
#pragma once

#include <functional>

#include "refdb/record.h"

namespace report {

using RecordVisitor = std::function<bool()>;

// Every entry of the key from its first, as KeyRewind then KeyNext until it fails.
long WalkWholeKey(int key, refdb::Record& buffer, const RecordVisitor& visit);

// From the first entry not below a text of one blank (KeySearch), then KeyNext until it fails:
// entries whose text is empty or sorts below a blank are not visited.
long WalkFromBlank(int key, refdb::Record& buffer, const RecordVisitor& visit);

}  // namespace report
