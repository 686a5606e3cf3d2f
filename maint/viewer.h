// The dialogues of the external viewer/editor link: its installation, and running the linked
// program on a file. What needs no screen (KARD.CFG, the program search, the viewer's command
// line) is the viewer link's (viewer/link.h); these add the windows, the keys and the program
// state. EditorPath holds at most 40 characters: when the name found is longer, EditorPath keeps
// the name as entered and RunViewer searches for it again the same way.
//
// State read and changed: app::EditorPath, app::WindowCount, app::HomeDirectory, and (RunViewer)
// refdb::Database, which it opens again.
#pragma once

#include <string>

namespace maint {

// The maintenance menu's INSTALL item: asks for the viewer's name, searches for it, writes or
// deletes KARD.CFG and explains the outcome; opens and closes its own window. A file error on
// KARD.CFG ends the program with a run-time error report.
void InstallViewer();

// Runs the linked program on one file: the program part of EditorPath (up to its first blank)
// is started directly, without a shell, with the file's name as its only argument. `fileName`
// is the file system's spelling of the full path (the file picker's choice). The caller has
// flushed and closed the database; RunViewer changes back to HomeDirectory (a failure ends the
// program with a run-time error), restores the screen and opens the database again. The run's
// outcome is not examined: a program that cannot be started shows nothing.
void RunViewer(const std::string& fileName);

}  // namespace maint
