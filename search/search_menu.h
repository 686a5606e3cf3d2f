// The search menu: the main menu's SEARCH choice. It offers nine searches, four indexed (author,
// title, subject, descriptor term: search/indexed_search.h), four scanning field searches
// (publisher, classification, notes, all fields: search/field_search.h) and the Boolean
// descriptor search (search/boolean_search.h), and returns to the main menu with item 10.
//
// State owned here, one of each for the program:
//   SearchLabel       the name of the running search (at most 29 characters), set by the menu
//                     before each search; the searches print it after "Type: " or after
//                     "   Search type:"
//   SearchMenuRecord  the menu record, rebuilt with app::MakeMenu every time the menu is shown
//                     (ten items, default item 10, all enabled), so the highlight always opens
//                     on "QUIT to Main Menu"
// Every search starts from a freshly drawn menu and ends with app::CloseUpperWindows, which
// leaves the logo and main menu windows: the menu expects app::WindowCount to be 2 on entry.
#pragma once

#include <string>
#include <string_view>

#include "ui/menu.h"

namespace search {

extern std::string SearchLabel;
extern ui::MenuRecord SearchMenuRecord;

// The search menu's item numbers.
enum SearchMenuItem {
  SearchAuthor = 1,
  SearchTitle,
  SearchPublisher,
  SearchClass,
  SearchSubject,
  SearchDescriptor,
  SearchBoolean,
  SearchNote,
  SearchFull,
  SearchQuit
};

// The text of an item and the label its search runs under (item 1..9).
std::string_view SearchMenuItemText(int item);
std::string_view SearchLabelOf(int item);

// Rebuilds SearchMenuRecord.
void BuildSearchMenu();

// Runs the search menu until item 10 is chosen.
void SearchMenu();

}  // namespace search
