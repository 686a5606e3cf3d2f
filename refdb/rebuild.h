// Whole-file passes over the open Database: the index rebuild, which empties
// all five keys and fills keys 1 to 4 again from the live records, and the
// sort index, which fills key 5 with one sort text per live record just before
// a sorted export.
//
// Both read every record slot 1 .. RecordSlots - 1 into the caller's record
// buffer (which therefore holds the last slot afterwards) and skip deleted
// slots. Progress goes to the caller's observer (progress.h); none may be
// passed. Failures of IndexClear, RecordGet and KeyInsert are not reported;
// the passes go on, and a slot that cannot be read is passed over like a
// deleted one (so no key of the record read before it is filed under it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "refdb/progress.h"
#include "refdb/record.h"

namespace refdb {

// The rebuild: CountedFlush; IndexClear of keys 1..5; ReopenDatabase; then
// four passes over all slots (key 1, the terms of key 4, key 2, key 3), a
// CountedFlush after each, and a flush of everything at the end. With more
// than 10 slots the gauge is shown: one cell every (slots div 10) records per
// pass, at most ten. Returns false only when the database could not be
// opened again (then no pass runs and Database is null).
//
// From the moment the keys are cleared until every refilled page is on the
// disk the database stays marked as not closed cleanly (the record store's
// index rebuild marker), so that a rebuild cut short by a crash or a power cut
// is never taken for a clean database with empty keys.
bool RebuildIndexes(Record& buffer, ProgressObserver* observer = nullptr);

// Finishes a rebuild that was interrupted (recstore::IndexRebuildInterrupted
// of BaseName): opens Database with empty keys and runs the four passes as
// RebuildIndexes does. Database must not be open. Returns whether the keys
// are complete and on the disk; Database is open afterwards when the open
// succeeded.
bool FinishIndexRebuild(Record& buffer, ProgressObserver* observer = nullptr);

// The key-5 text of a live record for a sort kind, or nothing for a kind
// other than "CLASS", "PUBL", "CA" and "AT":
//   CLASS  UpperText of the first 15 characters of CL
//   PUBL   UpperText of the first 15 characters of PB
//   CA     the first 15 characters of CL directly followed by the first 5 of A1,
//          upper-cased and packed 20 characters into 15 bytes (6 bits each)
//   AT     the first 14 characters of A1 directly followed by the first 6 of T1,
//          upper-cased and packed the same way
std::optional<std::string> SortKeyText(std::string_view kind, const Record& record);

// Empties key 5 and fills it with (SortKeyText(kind), r) for every live record
// r. An unknown kind leaves key 5 empty and returns false.
bool BuildSortIndex(std::string_view kind, Record& buffer, ProgressObserver* observer = nullptr);

}  // namespace refdb
