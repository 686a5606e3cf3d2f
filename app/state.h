// The program state of kard5: one instance of each, alive for the whole run.
//
// The shell (start-up, main loop, quitting) owns this state; every screen reads and changes it
// in place and keeps no copy. The open database itself is refdb::Database (with BaseName and
// FlushCounter, refdb/database.h); the record store owns what it points to.
//
//   RecordBuffer         the single record buffer that every screen reads into and writes from
//   CurrentRecordNumber  number of the record shown by the browse and search screens
//   ReadOnlyMode         switch P: edit and delete refuse, the main menu disables three items
//   StatusForeground/    colours of every row-25 line: 0 on 3 (black on cyan), or 0 on 7 after
//   StatusBackground     switch M
//   TallScreenMode       switch V: 43 or 50 text rows when the terminal has them
//   EditorPath           external viewer/editor (first line of KARD.CFG, at most 40 characters)
//   WindowCount          windows opened by the screens and not yet closed; every window a
//                        screen opens is an app::Window (app/window.h), which adds 1 and
//                        subtracts 1 again as it closes, so the main loop can close what a
//                        screen left open
//   ProgramPath          full path of the running program file
//   HomeDirectory        the directory the database was opened in (the current directory at
//                        start-up); the programs started from the maintenance menu return there
//   QuitRequested        set by the QUIT item; ends the main loop
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "refdb/record.h"

namespace app {

extern refdb::Record RecordBuffer;
extern std::int32_t CurrentRecordNumber;
extern bool ReadOnlyMode;
extern int StatusForeground;
extern int StatusBackground;
extern bool TallScreenMode;
extern std::string EditorPath;
extern int WindowCount;
extern std::string ProgramPath;
extern std::string HomeDirectory;
extern bool QuitRequested;

// Resets every field above to its value at program start.
void ResetProgramState();

// The attribute of the status colours.
std::uint8_t StatusAttribute();

// Writes an 80-character text (shorter texts are written as they are) at row 25, column 1 in
// the status colours: the screens' key bars and questions.
void WriteStatus(std::string_view text);

// Rebuilds and writes the normal status line: banner (columns 1-42), the SaveFile note
// (43-61), "   Records: " and the number of records in use.
void ShowStatusLine();

}  // namespace app
