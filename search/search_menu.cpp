/*
 * Loops between a ten-item menu and the search it starts. Each pass clears leftover windows, draws
 * the panel, rebuilds the menu record and turns the chosen number into a label and a search call.
 * One table supplies both texts and labels, and the label goes into a global because the searches
 * read it from there.
 */
#include "search/search_menu.h"

#include <array>

#include "app/dialogs.h"
#include "app/menus.h"
#include "app/state.h"
#include "app/window.h"
#include "refdb/keys.h"
#include "search/boolean_search.h"
#include "search/field_search.h"
#include "search/indexed_search.h"
#include "ui/console.h"
#include "ui/window.h"

namespace search {

std::string SearchLabel;
ui::MenuRecord SearchMenuRecord;

namespace {

struct MenuEntry {
  std::string_view text;   // 27 characters: the menu centres them, so the blanks count
  std::string_view label;  // SearchLabel while the search runs
};

// Looked up by item number minus one, so the order must follow SearchMenuItem: SearchSubject is 5
// and reads entry 4. The last label is empty because quitting runs no search.
constexpr std::array<MenuEntry, 10> kEntries = {{
    {"AUTHOR Search     [INDEXED]", " AUTHOR Search "},
    {"TITLE Search      [INDEXED]", " TITLE Search  "},
    {"PUBLISHER Search           ", " PUBLISHER Search "},
    {"CLASSIFICATION Search      ", " CLASSIFICATION Search "},
    {"SUBJECT Search    [INDEXED]", " Subject Search  "},
    {"DESCRIPTOR(s)     [INDEXED]", " Descriptor Search "},
    {"Boolean DESCRIPTOR Search  ", "Boolean / Descriptor "},
    {"NOTE field(s) Search       ", " Note Search "},
    {"FULL Search (All Fields)   ", " Full [All Fields] "},
    {"QUIT to Main Menu          ", ""},
}};

void RunSearch(int item) {
  switch (item) {
    case SearchAuthor: IndexedSearch(refdb::AuthorKeyNumber); break;
    case SearchTitle: IndexedSearch(refdb::TitleKeyNumber); break;
    case SearchPublisher: FieldSearch(KindPublisher); break;
    case SearchClass: FieldSearch(KindClass); break;
    case SearchSubject: IndexedSearch(refdb::SubjectKeyNumber); break;
    case SearchDescriptor: IndexedSearch(refdb::TermKeyNumber); break;
    case SearchBoolean: BooleanSearch("DESC"); break;
    case SearchNote: FieldSearch(KindNote); break;
    case SearchFull: FieldSearch(KindFull); break;
    default: break;
  }
}

}  // namespace

std::string_view SearchMenuItemText(int item) {
  return item >= 1 && item <= 10 ? kEntries[static_cast<std::size_t>(item - 1)].text : "";
}

std::string_view SearchLabelOf(int item) {
  return item >= 1 && item <= 9 ? kEntries[static_cast<std::size_t>(item - 1)].label : "";
}

void BuildSearchMenu() {
  SearchMenuRecord = app::MakeMenu(
      {kEntries[0].text, kEntries[1].text, kEntries[2].text, kEntries[3].text, kEntries[4].text,
       kEntries[5].text, kEntries[6].text, kEntries[7].text, kEntries[8].text, kEntries[9].text},
      SearchQuit, "11111111111");
}

void SearchMenu() {
  for (;;) {
    app::EmptyKeyboardBuffer();
    ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
    app::CloseUpperWindows();
    // Handed on: the search closes it before it shows its records, or CloseUpperWindows does.
    app::Window(4, 8, 12, 33, app::BluePanel).HandOn();
    ui::TitleWindow(2, ui::Attribute(7, 1), " Select Search Type ");
    int item = 0;
    // A result outside 1 to 10 rebuilds the record and shows the menu again, so a valid item is
    // certain below.
    while (item < 1 || item > 10) {
      app::BuildMenus();
      BuildSearchMenu();
      ui::PopupMenu(SearchMenuRecord);
      item = SearchMenuRecord.CurrentItem;
    }
    if (item == SearchQuit) {
      app::CloseUpperWindows();
      return;
    }
    // Must be set before RunSearch, since the field searches print it as soon as their scan screen
    // opens.
    SearchLabel = std::string(SearchLabelOf(item));
    RunSearch(item);
    // Closes the record window a search leaves open, and also the menu panel when a field search
    // returns early on an empty query.
    app::CloseUpperWindows();
  }
}

}  // namespace search
