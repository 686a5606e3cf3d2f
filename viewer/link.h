// The link to an external viewer/editor, without a screen: the file KARD.CFG that holds it, the
// search for the linked program, and the command that starts it on a file. The maintenance
// menu's dialogues, start-up and file viewing call it; it knows no window, no key and no program
// state (the editor path is passed in and handed back).
//
// KARD.CFG, in the current directory:
//
//   part        bytes
//   ----------  -------------------------------------------------------------------------------
//   line 1      the program's name, at most EditorPathLength characters, letter case as entered
//               or as found; code page 437, or UTF-8 when the text files are written as UTF-8
//   line end    CR LF, or LF in the UTF-8 form
//
// Only the first line counts when the file is read: it ends at CR, LF, Ctrl-Z or the end of the
// file, and a line that is valid UTF-8 with characters beyond ASCII is taken as UTF-8 whichever
// form the program writes, so a file of either form reads back as the name that was written.
//
// A program name is searched for as a DOS user expects: the name as it stands (relative to the
// current directory, or a full path), then in the directory of the running program, then in each
// entry of PATH (entries separated by ':'). '\' is accepted as a directory separator, a file whose
// name differs only in letter case is found as well, and a directory is not a program. Names are
// code page 437; they are converted to the file system's UTF-8 where a file is looked up.
//
// A file error is not handled here: the call returns false and says what failed (the DOS error
// number and the words of the run-time error report), and the program ends with that report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

inline constexpr const char* ConfigFileName = "KARD.CFG";
inline constexpr std::size_t EditorPathLength = 40;

// ----- KARD.CFG -----

// What failed on KARD.CFG: the run-time error number and what the report says ("cannot create
// KARD.CFG (No such file or directory)").
struct FileFailure {
  int Code = 0;
  std::string What;
};

// The bytes of KARD.CFG that link `editorPath`: code page 437 and CR LF, or (utf8) UTF-8 and LF.
std::string ConfigText(std::string_view editorPath, bool utf8);

// The editor path that the bytes of a KARD.CFG name (their first line, see above), at most
// EditorPathLength characters.
std::string EditorPathInConfig(std::string_view bytes);

// True when KARD.CFG exists in the current directory (in any letter case) and is not a directory.
bool ConfigExists();

// Reads the editor path from KARD.CFG. False, with *failure, when the file cannot be opened or
// read.
bool ReadConfig(std::string* editorPath, FileFailure* failure);

// Links `editorPath`: an existing KARD.CFG is erased, and a new one written when the path is not
// empty (in the UTF-8 form with utf8). False, with *failure, when erasing, creating or writing
// fails.
bool StoreLink(std::string_view editorPath, bool utf8, FileFailure* failure);

// Erases KARD.CFG. False, with *failure, when it cannot be erased.
bool EraseConfig(FileFailure* failure);

// ----- the linked program -----

struct ProgramSearch {
  bool Found = false;
  // The name that was found (code page 437): unchanged, or a directory joined with it by '/';
  // the name itself when nothing was found.
  std::string Name;
};

// The program search described above. An empty name is not found.
ProgramSearch ProgramOnPath(std::string_view name);

// The editor path that an installation stores for the name the user entered, given the search
// for it: the name found, or the name as entered when the one found is longer than the editor
// path holds (it finds the same program again when the viewer is run); empty when nothing was
// found.
std::string EditorPathFor(std::string_view entered, const ProgramSearch& search);

// The argument vector that starts the linked program on one file, argument 0 being the program
// to run: the program part of `editorPath` (its text up to the first blank) searched for again
// and spelled as the file system has it, then `fileName` (the file system's spelling of a full
// path) as the only argument. What follows the first blank of the editor path is not passed on.
std::vector<std::string> ViewerCommand(std::string_view editorPath, const std::string& fileName);

}  // namespace viewer
