// The user-selected field export: every record written to a text file with only the field
// groups the user picks by digit, sorted on one of five fields, in one of five layouts.
//
//   digit  group         selection flag          sort digit  order                   key
//   -----  ------------  ----------------------  ----------  ----------------------  ---------
//     1    A1 A2         AuthorSelected               1      author, title           5 ("AT")
//     2    T1 T2 T3      TitleSelected                2      title                   2
//     3    PB            PublisherSelected            3      publisher               5 ("PUBL")
//     4    CL            ClassSwitch (record text)    4      classification          5 ("CLASS")
//     5    SU            SubjectSwitch                5      subject                 3
//     6    DE            DescriptorSwitch
//     7    N1 .. N6      NotesSelected
// The seven flags are program-wide: the export clears them and sets those whose digit occurs
// anywhere in the typed text; they keep their values afterwards, so the record text of later
// listings and SaveFile entries leaves out CL, SU and DE when 4, 5 or 6 was not typed.
//
// A record starts with two empty lines. A group is written only when selected and its first
// field (A1, T1, PB, CL, SU, DE, N1) is not empty; groups always come in the order above.
//   A  no labels, flush left; the authors on one line (A1, a blank, A2)
//   B  as A, but every line after the authors indented four blanks
//   C  each line behind its label "A1: " .. "N6: "
//   D  A1 and A2 indented four blanks on lines of their own, the rest flush left
//   E  paragraphs for word processors: a tab, the authors and a period; a blank and the titles
//      with a period; a blank, PB, a period and a line end; a blank and CL, SU, DE each; then a
//      line end, a tab, N1 and a blank before each later note, and a line end. The period is
//      left off a text that ends in punctuation (app::IsPunctuation). Only PB and the notes end
//      lines.
// T2 and T3 follow T1 in every layout (in E, T3 only behind T2). The export menu's screen is
// UserSelectedExport; the writers below need no screen.
#pragma once

#include <string>
#include <string_view>

#include "app/text_file.h"
#include "refdb/progress.h"
#include "refdb/record.h"

namespace exports {

inline constexpr const char* UserListFileName = "USERLIST.TXT";

extern bool AuthorSelected;
extern bool TitleSelected;
extern bool PublisherSelected;
extern bool NotesSelected;

// All seven flags off (the record text switches included).
void ClearSelectionFlags();
// ClearSelectionFlags, then each flag whose digit occurs in the text.
void SetSelectionFlags(std::string_view digits);

// The sort kind a sort digit refills ("AT", "PUBL", "CLASS"), empty for 2 and 5 and others.
std::string_view UserSortKind(char sortDigit);
// The key a sort digit walks; 0 for a digit other than 1 to 5.
int UserSortKey(char sortDigit);

// The bytes of one record in a layout ('A' .. 'E') under the current flags, line ends CR LF.
std::string UserRecordText(const refdb::Record& record, char layout);

// Every record of the key from its first entry in the layout; returns the count written.
long WriteUserRecords(int key, char layout, app::TextFileWriter& out);
// The whole export without a screen: flags cleared, the sort index refilled for the sort digit
// (through the observer), flags set from the digits, then the records. A sort digit other than
// 1 to 5 writes nothing and returns -1.
long WriteUserSelected(std::string_view digits, char sortDigit, char layout,
                       app::TextFileWriter& out, refdb::ProgressObserver* observer = nullptr);

// The export menu's screen: the explanations, the digits, the sort field, the file name and the
// layout, then the file behind the "Creating file" box.
void UserSelectedExport();

}  // namespace exports
