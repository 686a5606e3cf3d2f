/*
 * Shows a window of descriptions beside a popup menu and runs the export the user picks.
 * ExportMenu takes the item number from the menu and RunItem maps it to a call. Some items first
 * go through ConfirmFileName, which asks for consent and a file name and returns nothing when the
 * user backs out; the others ask their own questions or use a fixed name. Item boxes stay open
 * during the writing, and ExportMenu closes what is left at the end.
 */
#include "export/export_menu.h"

#include <optional>
#include <string>
#include <string_view>

#include "app/dialogs.h"
#include "app/menus.h"
#include "app/own_files.h"
#include "app/state.h"
#include "app/window.h"
#include "export/line_input.h"
#include "export/line_lists.h"
#include "export/listings.h"
#include "export/reference_list.h"
#include "export/user_select.h"
#include "refdb/keys.h"
#include "ui/menu.h"
#include "ui/console.h"
#include "ui/window.h"

namespace exports {

namespace {

// The box of an item: it stays up while the item writes its file, and the menu's
// CloseUpperWindows closes it afterwards.
void OpenItemBox(int row, int column, int height, int width) {
  // HandOn lets the window outlive this temporary object, so the caller can go on writing into it
  // as the current window.
  app::Window(row, column, height, width, app::RedBox).HandOn();
}

// The confirmation and the file name of items A, B, C, I and J. The name, or nothing when the
// user did not answer Y (the windows above the main menu are closed then). The box stays up
// with "Writing NAME" while the file is written.
std::optional<std::string> ConfirmFileName(std::string_view defaultName, std::string_view prompt) {
  OpenItemBox(13, 3, 5, 45);
  ui::WriteWindow(2, 2, "Are you sure (y/n)?");
  ShowCursor();
  const ui::KeyCode answer = ReadUpperKeyAt(2, 22);
  HideCursor();
  // Only Y goes on; any other key, KeyTerminate included, counts as a no.
  if (answer != 'Y') {
    app::CloseUpperWindows();
    return std::nullopt;
  }
  ui::WriteWindow(1, 2, "Default: " + std::string(defaultName));
  ui::WriteWindow(2, 2, prompt);
  ShowCursor();
  std::optional<std::string> name = ReadLineAt(2, 17);
  HideCursor();
  if (!name) {
    app::CloseUpperWindows();
    return std::nullopt;
  }
  // The default is filled in before the own-file test, so the default name is tested like a typed
  // one.
  if (name->empty()) *name = defaultName;
  if (const std::string own = app::OwnFileBehind(*name); !own.empty()) {
    HideCursor();
    app::AlertChirp();
    ui::WriteWindow(3, 2, "Refused: that is " + own + ". Press a key");
    app::WaitForKey();
    app::CloseUpperWindows();
    return std::nullopt;
  }
  ui::WriteWindow(3, 2, "Writing " + UpperName(*name));
  // No key is read between here and the start of the writing, so the screen is refreshed
  // explicitly to show the message.
  ui::TheConsole().Refresh();
  return name;
}

// The trailing blanks matter: the prompt is written at column 2 over "Are you sure (y/n)?", which
// is 19 characters long, so a prompt shorter than 19 would leave the end of the question visible.
// The typed name starts at column 17, inside those blanks.
constexpr std::string_view kLongPrompt = "Name for file:      ";
constexpr std::string_view kShortPrompt = "Name for file:     ";

void RunItem(int item) {
  switch (item) {
    case 1:
      if (auto name = ConfirmFileName("AUTHLIST.TXT", kLongPrompt))
        ListByKey(refdb::SortKeyNumber, "NONE", *name);
      break;
    case 2:
      if (auto name = ConfirmFileName("TITLLIST.TXT", kLongPrompt))
        ListByKey(refdb::TitleKeyNumber, "NONE", *name);
      break;
    case 3:
      if (auto name = ConfirmFileName("SUBJLIST.TXT", kShortPrompt))
        ListByKey(refdb::SubjectKeyNumber, "NONE", *name);
      break;
    case 4: ReferenceList(); break;
    case 5: WriteLineList("TI", refdb::TitleKeyNumber, "TIBRIEF.TXT"); break;
    case 6: WriteLineList("SU", refdb::SubjectKeyNumber, "SUBRIEF.TXT"); break;
    case 7: WriteLineList("AU", refdb::SortKeyNumber, "AUBRIEF.TXT"); break;
    case 8:
      // This item has a fixed name and skips ConfirmFileName, so it makes the own-file test
      // itself, before its box opens.
      if (app::RefuseOwnFile(TermListFileName)) break;
      OpenItemBox(5, 30, 5, 45);
      ui::WriteWindow(2, 2, "Writing all descriptors to KEYWORD.TXT");
      ui::TheConsole().Refresh();
      WriteTermList();
      break;
    case 9:
      if (auto name = ConfirmFileName("KARDDLM.TXT", kShortPrompt)) WriteDelimited(*name);
      break;
    case 10:
      // Walks the same key as item 1; the mode "LB" in place of "NONE" is what selects the
      // labelled form.
      if (auto name = ConfirmFileName("KARDLIST.TXT", kLongPrompt))
        ListByKey(refdb::SortKeyNumber, "LB", *name);
      break;
    case 11: WriteLineList("AT", refdb::SortKeyNumber, "ATCLIST.TXT"); break;
    case 12: WriteLineList("CA", refdb::SortKeyNumber, "CATLIST.TXT"); break;
    case 13: UserSelectedExport(); break;
    // Quit is item 14 and ends up here: nothing runs, and ExportMenu goes on to close its windows.
    default: break;
  }
}

}  // namespace

void ExportMenu() {
  HideCursor();
  // Both windows close with whatever the item left open, by CloseUpperWindows at the end.
  app::Window descriptions(7, 7, 16, 50, app::BluePanel.Still());
  ui::TitleWindow(1, ui::Attribute(7, 1), " ASCII Export/View Options ");
  static constexpr std::string_view kDescriptions[] = {
      "Author         - all to disk author/title order",
      "Title          - all to disk in title order",
      "Subject        - all to disk in subject order",
      "Bibliography   - based on text in any field",
      "List Titles    - screen/disk - titles+author",
      "List Subjects  - screen/disk - subject+title",
      "List Authors   - screen/disk - author+title",
      "Keyword        - descriptor terms (to disk)",
      "Delimited      - \"field\",\"field\"...<CR/LF>",
      "Labelled       - all to disk w/ labels",
      "ATC            - single line. Auth/Title/Class",
      "CAT            - single line. Class/Auth/Title",
      "User-Selects   - all to disk, selected fields",
      "Quit           - return to Main Menu",
  };
  int row = 1;
  for (std::string_view text : kDescriptions) ui::WriteWindow(row++, 2, text);

  app::Window items(7, 55, 16, 21, app::BluePanel.Flat().Still());
  ui::TitleWindow(2, ui::Attribute(7, 1), " Select ");

  app::BuildMenus();
  // The order of the labels must match the case numbers in RunItem. CurrentItem counts from 1, so
  // the eleventh label, K, runs case 11; a label inserted in the middle shifts all the cases after
  // it.
  ui::MenuRecord menu = app::MakeMenu(
      {"A - AUTHOR/TITLE ", "B - TITLE        ", "C - SUBJECT      ", "D - BIBLIOGRAPHY ",
       "E - LIST TITLES  ", "F - LIST SUBJECTS", "G - LIST AUTHORS ", "H - KEYWORDS USED",
       "I - DELIMITED    ", "J - LABELLED DUMP", "K - AU/TITL/CLASS", "L - CLASS/AU/TITL",
       "M - USER-SELECTED", "Q - QUIT         "},
      14, "1111111111111");
  // Esc chooses nothing and shows the menu again.
  do {
    ui::PopupMenu(menu);
  } while (menu.CurrentItem == 0);

  RunItem(menu.CurrentItem);
  // ConfirmFileName may already have made this call when the user backed out. After a finished
  // export it is what takes down the box left open by OpenItemBox.
  app::CloseUpperWindows();
}

}  // namespace exports
