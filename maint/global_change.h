// The global subject change: replaces one subject heading (SU) by another in every record of
// the database and moves each changed record's subject key (key 3) to the new text.
//
// The user types the subject as it is stored (compared after upper-casing, whole texts only)
// and the replacement (stored exactly as typed), may first have the matching records counted,
// and confirms. A record matches when it can be read, is live, and UpperText of its SU equals
// UpperText of the typed text; deleted or unreadable slots are counted as examined but never
// match, so they are never rewritten. After a change the database is flushed at once.
//
// The screen is one window; it is left open when the function returns (the maintenance menu
// closes it with the windows above the main menu). Reads and changes app::RecordBuffer and
// app::WindowCount.
#pragma once

#include "recstore/isam.h"

namespace maint {

// The maintenance menu's GLOBAL item, on the open database (refdb::Database).
void GlobalSubjectChange(recstore::FileBlock* database);

}  // namespace maint
