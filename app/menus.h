// The menu records of kard5 and what they share.
//
// Every pop-up menu of the program (main, search, export, the reference-list generator's field
// menu, maintenance) uses the same three attributes, highlight style 1, hot keys, and starts with
// current item 0 so the highlight opens on the default item. Each menu's owner builds its record
// with MakeMenu each time before it shows it; the main menu's record lives here. The records are
// plain values (ui/menu.h); nothing here keeps state besides MainMenuRecord.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "ui/menu.h"

namespace app {

// Highlight 0 on 7, hot keys 15 on 1, disabled items 8 on 1.
inline constexpr std::uint8_t MenuHighlightAttr = 0x70;
inline constexpr std::uint8_t MenuHotKeyAttr = 0x1F;
inline constexpr std::uint8_t MenuDisabledAttr = 0x18;

// A menu record with the shared attributes, the items in order, the default item and the enable
// string ("1" enabled, "0" disabled, one character per item; missing characters mean enabled).
ui::MenuRecord MakeMenu(std::initializer_list<std::string_view> items, int defaultItem,
                        std::string_view enableString);

// The main menu record: eight items of 58 characters, default item 8 (QUIT), every item
// enabled, or "00110111" in read-only mode; item 5 names the external viewer when KARD.CFG
// exists.
extern ui::MenuRecord MainMenuRecord;

// The main menu's item numbers.
enum MainMenuItem {
  MenuList = 1,
  MenuAdd,
  MenuSearch,
  MenuExport,
  MenuView,
  MenuMaintenance,
  MenuInformation,
  MenuQuit
};

// Rebuilds the menu records (called before a menu is shown). The records of the search, export,
// field and maintenance menus belong to those screens, which build them with MakeMenu.
void BuildMenus();

}  // namespace app
