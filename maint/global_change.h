// The global subject change: replaces one subject heading (SU) by another in every record of
// the database and moves each changed record's subject key (key 3) to the new text.
//
// The user types the subject as it is stored (compared after upper-casing, whole texts only)
// and the replacement (stored exactly as typed), may first have the matching records counted,
// and confirms. Which records match and what is written is refdb/subject_change.h. After a
// change the database is flushed at once.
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
