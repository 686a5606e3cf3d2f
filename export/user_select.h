// The export menu's user-selected field export: the explanations, the digits, the sort field,
// the file name and the layout, then the file behind the "Creating file" box, written by
// report::WriteUserRecords (report/user_select.h says what the digits select and what each
// layout holds). The flags it sets are the program's (exports::Selection and the record text
// switches, app/record_text.h) and keep their values afterwards.
#pragma once

namespace exports {

inline constexpr const char* UserListFileName = "USERLIST.TXT";

void UserSelectedExport();

}  // namespace exports
