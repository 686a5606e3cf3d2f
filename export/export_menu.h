// The export menu: the main menu's EXPORT choice. It shows the fourteen exports beside their
// descriptions, runs the one chosen, and returns to the main menu after it (or at once for Q,
// or when the user answers anything but Y to "Are you sure (y/n)?").
//
//   item                 does                                         file (default)
//   -------------------  -------------------------------------------  --------------
//   A - AUTHOR/TITLE     confirm, name, full listing of key 5 ("AT")  AUTHLIST.TXT
//   B - TITLE            confirm, name, full listing of key 2         TITLLIST.TXT
//   C - SUBJECT          confirm, name, full listing of key 3         SUBJLIST.TXT
//   D - BIBLIOGRAPHY     reference-list generator                     KARDIO.TXT
//   E - LIST TITLES      brief title list, screen or disk             TIBRIEF.TXT
//   F - LIST SUBJECTS    brief subject list                           SUBRIEF.TXT
//   G - LIST AUTHORS     brief author list                            AUBRIEF.TXT
//   H - KEYWORDS USED    descriptor term list                         KEYWORD.TXT
//   I - DELIMITED        confirm, name, delimited file                KARDDLM.TXT
//   J - LABELLED DUMP    confirm, name, labelled dump of key 5        KARDLIST.TXT
//   K - AU/TITL/CLASS    single-line list ATC                         ATCLIST.TXT
//   L - CLASS/AU/TITL    single-line list CAT                         CATLIST.TXT
//   M - USER-SELECTED    user-selected field export                   USERLIST.TXT
//   Q - QUIT             back to the main menu
// Every window opened here counts in app::WindowCount; the menu leaves the count as it found it
// (CloseUpperWindows, which keeps the logo and the main menu window). The typed file name is
// used as typed (code page 437, converted for the file system by TextFileWriter) and shown
// upper-cased.
#pragma once

namespace exports {

void ExportMenu();

}  // namespace exports
