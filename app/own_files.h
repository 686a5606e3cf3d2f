// The files of kard5 itself, which no text file the user names may overwrite.
//
// Every dialogue where a text file is written (the exports, the SaveFile, the reference list,
// the user-selected export, the viewer installation's KARD.CFG) asks OwnFileBehind before it
// creates or appends, and refuses in its own words when the answer is not empty. The files are
// those of the open database in HomeDirectory (KARD5.DAT, KARD5.IX, KARD5.DIA, and the repair's
// KARD5.SAV and KARD5.MSG, for the engine's base name), the setting file KARD.CFG, the manual
// KARD5.DOC (in the current directory and where the program finds it beside itself) and the
// programs kard5, kard5rx, k5up and k5tool in the directory of the running program. A name
// reaches one of them however it is spelled (letter case, a path, "./", "../dir/", symbolic
// links, a hard link): see recstore/file_identity.h.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The name of the program's own file that writing a text file `name` (as typed, code page 437)
// would overwrite or create ("KARD5.DAT", "KARD.CFG", "kard5rx", ...); empty when the name is
// free. With configFileAllowed, KARD.CFG is not counted (the viewer installation writes it).
std::string OwnFileBehind(std::string_view name, bool configFileAllowed = false);

// For a file whose name the program chose (QUERY.TXT, TIBRIEF.TXT, KEYWORD.TXT, KARD.CFG ...):
// when OwnFileBehind names a file, the error box "Error!  NAME leads to FILE." and "Nothing was
// written. Press any key" in the printer box's colours, the alert chirp, a key, and true (the
// caller writes nothing); false when the name is free.
bool RefuseOwnFile(std::string_view name, bool configFileAllowed = false);

}  // namespace app
