// The pop-up menu: a list of items run in the top window.
//
// The caller fills a `MenuRecord`, opens the window the menu lives in, and calls PopupMenu; the
// choice is read from `CurrentItem` afterwards (0 after Esc). Item i is drawn centred on interior
// row i in the window's text attribute, a disabled item in the disabled attribute, the current
// item in the highlight attribute (with highlight style 1 as a bar across the whole interior
// row, otherwise over the item text only), and with the hot-key flag set the first character of
// each enabled item, outside the bar, in the hot-key attribute.
//
// Rules: character i of `EnableString` being '0' disables item i (a missing character means
// enabled); disabled items are skipped by every key. A current item of 0 (or out of range) on
// entry becomes the default item (1 if that is 0), and if that item is disabled the next enabled
// one after it. Up and Down move to the previous or next enabled item with wrap-around, Home and
// End to the first or last enabled one; Enter ends; Esc sets the current item to 0 and ends; with
// the hot-key flag set, a key equal (ignoring case) to an enabled item's first character makes
// that item current and default and ends (the last such item when several match); a key of
// `KeyItems` does the same for its item (F1 for INFORMATION, F10 for QUIT in the main menu).
// Other keys are ignored. A menu without any enabled item ends only with Esc. KeyTerminate (a termination signal
// whose handler returned) ends the menu like Esc.
// The record is the caller's; PopupMenu changes only CurrentItem and DefaultItem.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/keys.h"

namespace ui {

inline constexpr int MaxMenuItems = 15;

struct MenuRecord {
  std::array<std::string, MaxMenuItems> Items;  // code page 437; Items[0] is item 1
  std::string EnableString;
  int ItemCount = 0;
  int DefaultItem = 0;
  int CurrentItem = 0;
  uint8_t HighlightAttr = 0x70;
  uint8_t HotKeyAttr = 0x1F;
  uint8_t DisabledAttr = 0x18;
  int HighlightStyle = 1;
  bool HotKeys = true;
  std::vector<std::pair<KeyCode, int>> KeyItems;  // a key and the item (1-based) it chooses
};

// True when item i (1-based) is enabled.
bool MenuItemEnabled(const MenuRecord& menu, int item);

// Runs the menu in the top window until Enter, Esc or a hot key ends it.
void PopupMenu(MenuRecord& menu);

// Draws the menu as it stands, without reading keys (PopupMenu draws it itself).
void DrawMenu(const MenuRecord& menu);

}  // namespace ui
