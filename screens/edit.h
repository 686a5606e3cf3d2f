// Editing and deleting the record on screen: the E and D keys of the browse and of the search
// result screens. The record is in app::RecordBuffer; the caller passes the variable that holds
// its number and has the record window open. In read-only mode both refuse with the
// NotAuthorizedBox (editing a record that is not live returns silently even then).
#pragma once

#include <cstdint>

namespace screens {

// Runs the record form over the stored values until the user accepts it, then rewrites the
// record and, when a key text changed, its keys (with the "Updating indexes..." window).
// The caller shows the record again afterwards.
void EditRecord(std::int32_t& recordNumber);

// Asks for confirmation in the delete window and deletes the record with its keys; a record
// that is not live gets "Record already blank. Cannot be deleted.".
void DeleteRecordScreen(std::int32_t& recordNumber);

}  // namespace screens
