// The LIST screen: the sequential browse of the database, slot by slot, starting at the last
// slot. Deleted slots are shown as "Empty record." pages. From it the user edits (E), deletes
// (D) and sends to the SaveFile (S) the record on screen.
//
// It works on the program state (app::RecordBuffer, app::CurrentRecordNumber) and the open
// refdb::Database. The record window it opens stays open when it returns (counted in
// app::WindowCount); the main loop closes it.
#pragma once

namespace screens {

void ListBrowse();

}  // namespace screens
