/*
 * Builds menu records as plain values: one function fills in the items and the shared look,
 * another uses it to rebuild the global main menu. The rebuild reads the read-only flag and looks
 * for the viewer configuration each time, so a change in either shows only after the next call.
 */
#include "app/menus.h"

#include "app/state.h"
#include "app/text_file.h"
#include "viewer/link.h"

namespace app {

ui::MenuRecord MainMenuRecord;

ui::MenuRecord MakeMenu(std::initializer_list<std::string_view> items, int defaultItem,
                        std::string_view enableString) {
  ui::MenuRecord menu;
  int i = 0;
  for (std::string_view item : items) {
    // Items past the limit are dropped, and i then holds the count actually stored.
    if (i >= ui::MaxMenuItems) break;
    menu.Items[static_cast<std::size_t>(i++)] = std::string(item);
  }
  menu.ItemCount = i;
  menu.DefaultItem = defaultItem;
  menu.CurrentItem = 0;
  menu.EnableString = std::string(enableString);
  menu.HighlightAttr = MenuHighlightAttr;
  menu.HotKeyAttr = MenuHotKeyAttr;
  menu.DisabledAttr = MenuDisabledAttr;
  menu.HighlightStyle = 1;
  menu.HotKeys = true;
  return menu;
}

void BuildMenus() {
  std::string_view view = viewer::ConfigExists()
                              ? "VIEW                      Call External File Viewer/Editor"
                              : "VIEW                                   View any ASCII file";
  // The order must follow MainMenuItem, whose numbers start at 1. "00110111" turns off items 1, 2
  // and 5: LIST, ADD and VIEW. Assigning replaces the whole record, so KeyItems has to be set
  // afterwards.
  MainMenuRecord = MakeMenu(
      {
          "LIST       Sequential view of database (last record first)",
          "ADD                          Enter an item in the database",
          "SEARCH                  Search for an item in the database",
          "EXPORT                              Reports/Bibliographies",
          view,
          "MAINTENANCE     ReIndex/Global Change/Install Editor/Shell",
          "INFORMATION                                 Help with KARD",
          "QUIT                                           Quit to DOS",
      },
      MenuQuit, ReadOnlyMode ? "00110111" : "11111111");
  // The keys every full-screen program of Linux has: F1 for help, F10 to quit.
  MainMenuRecord.KeyItems = {{ui::KeyF1, MenuInformation}, {ui::KeyF10, MenuQuit}};
}

}  // namespace app
