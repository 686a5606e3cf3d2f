// File viewing, the main menu's VIEW item: the user picks a file of the current directory by
// its extension and sees it, in the external viewer when one is linked (KARD.CFG exists,
// maint/viewer.h), otherwise in the built-in text browser.
//
// The database is flushed and closed for the whole time, so that an external program may work
// on the directory's files, and opened again on every way out; only a failure to close it ends
// the program ("ERROR closing file", exit code 0). Reads and changes app::WindowCount and
// writes the row-25 key bars in the status colours; refdb::Database is closed and opened again.
#pragma once

#include <string>
#include <string_view>

namespace maint {

// The VIEW item; the main menu passes the word "ANY", which changes nothing. The mask is
// "*.TXT" for an empty extension, else "*." and the extension in capitals ("*" lists every
// file). The caller closes the windows above the main menu afterwards.
void ViewFiles(std::string_view word);

// Shows one text file in the text browser (columns 2 to 77, rows 2 to 22, frame style 3) until
// it is closed. `fileName` is the file system's spelling of the name; an empty one does
// nothing. The caller writes the browser's key bar before and the normal status line after.
void ShowTextFile(const std::string& fileName);

}  // namespace maint
