// The link to an external viewer/editor: its installation dialogue, the program search it
// uses, and running the linked program on a file.
//
// The link is the file KARD.CFG in the current directory: one line, the program's name as
// app::EditorPath holds it (letter case as entered or as found), followed by CR LF. Start-up
// reads it into EditorPath; InstallViewer writes or deletes it and the maintenance menu's
// uninstall item deletes it. While it exists, file viewing shows files with RunViewer instead of
// the built-in text browser. EditorPath and KARD.CFG are code page 437 text; the names are
// converted to the file system's UTF-8 where a file is looked up or a program started.
//
// A program name is searched for as a DOS user expects: the name as it stands (relative to the
// current directory, or a full path), then in the directory of the running program, then in
// each entry of PATH (entries separated by ':'). '\' is accepted as a directory separator and a
// file whose name differs only in letter case is found as well. EditorPath holds at most 40
// characters: when the name found is longer, EditorPath keeps the name as entered and
// RunViewer searches for it again the same way.
//
// State read and changed: app::EditorPath, app::WindowCount, app::HomeDirectory, and (RunViewer)
// refdb::Database, which it opens again.
#pragma once

#include <string>
#include <string_view>

namespace maint {

inline constexpr const char* ConfigFileName = "KARD.CFG";
inline constexpr std::size_t EditorPathLength = 40;

struct ProgramSearch {
  bool Found = false;
  // The name that was found (code page 437): unchanged, or a directory joined with it by '/';
  // the name itself when nothing was found.
  std::string Name;
};

// The program search described above. An empty name is not found; a directory is not a
// program file.
ProgramSearch ProgramOnPath(std::string_view name);

// The maintenance menu's INSTALL item: asks for the viewer's name, searches for it, writes or
// deletes KARD.CFG and explains the outcome; opens and closes its own window.
void InstallViewer();

// Runs the linked program on one file: the program part of EditorPath (up to its first blank)
// is started directly, without a shell, with the file's name as its only argument. `fileName`
// is the file system's spelling of the full path (the file picker's choice). The caller has
// flushed and closed the database; RunViewer changes back to HomeDirectory (a failure ends the
// program with a run-time error), restores the screen and opens the database again. The run's
// outcome is not examined: a program that cannot be started shows nothing.
void RunViewer(const std::string& fileName);

}  // namespace maint
