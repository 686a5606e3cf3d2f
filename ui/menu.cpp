/*
 * Draws a menu in the current window and runs the keyboard loop that picks an item from it. The
 * caller's record carries both input and result: CurrentItem ends as the chosen item, or 0 when
 * the user left with Esc or a termination key arrived. Item numbers start at 1, while the texts
 * and enable flags are indexed from 0. The loop redraws before each key it reads, so a key that
 * moves the bar only has to change CurrentItem.
 */
#include "ui/menu.h"

#include <algorithm>

#include "ui/console.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace ui {
namespace {

// A negative ItemCount counts as an empty menu, and one above MaxMenuItems is cut to it.
int Count(const MenuRecord& menu) { return std::clamp(menu.ItemCount, 0, MaxMenuItems); }

int UpperAscii(int ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; }

int FirstEnabled(const MenuRecord& menu) {
  for (int i = 1; i <= Count(menu); ++i)
    if (MenuItemEnabled(menu, i)) return i;
  return 0;
}

int LastEnabled(const MenuRecord& menu) {
  for (int i = Count(menu); i >= 1; --i)
    if (MenuItemEnabled(menu, i)) return i;
  return 0;
}

// The next enabled item from `from` in direction `step`, wrapping; `from` itself when it is the
// only one.
int Step(const MenuRecord& menu, int from, int step) {
  // At most n moves, so the search ends even with nothing enabled. With items 1 and 3 of 3
  // enabled, stepping down from 3 goes to 4, wraps to 1 and stops there.
  int n = Count(menu);
  int i = from;
  for (int k = 0; k < n; ++k) {
    i += step;
    if (i < 1) i = n;
    if (i > n) i = 1;
    if (MenuItemEnabled(menu, i)) return i;
  }
  return from;
}

}  // namespace

bool MenuItemEnabled(const MenuRecord& menu, int item) {
  if (item < 1 || item > Count(menu)) return false;
  // Items beyond the end of the string are enabled: "10" disables only item 2, and an empty string
  // disables none.
  return static_cast<size_t>(item) > menu.EnableString.size() ||
         menu.EnableString[item - 1] != '0';
}

void DrawMenu(const MenuRecord& menu) {
  int width = InteriorWidth();
  uint8_t textAttr = TextAttribute();
  for (int i = 1; i <= Count(menu); ++i) {
    const std::string& text = menu.Items[i - 1];
    int len = static_cast<int>(text.size());
    // Centres the text: width 20 and length 5 give column 8. Text as wide as the window or wider
    // starts at column 1.
    int column = len >= width ? 1 : (width - len) / 2 + 1;
    bool enabled = MenuItemEnabled(menu, i);
    // A disabled item never gets the bar, and CurrentItem 0 leaves every row without one.
    bool current = i == menu.CurrentItem && enabled;
    uint8_t attr = current ? menu.HighlightAttr : enabled ? textAttr : menu.DisabledAttr;
    // The row is blanked first so that a bar from an earlier draw disappears.
    uint8_t rowAttr = current && menu.HighlightStyle == 1 ? menu.HighlightAttr : textAttr;
    WriteWindowAttr(i, 1, std::string(width, ' '), rowAttr);
    WriteWindowAttr(i, column, text, attr);
    if (menu.HotKeys && enabled && !current && !text.empty())
      WriteWindowAttr(i, column, text.substr(0, 1), menu.HotKeyAttr);
  }
}

void PopupMenu(MenuRecord& menu) {
  Console& con = TheConsole();
  int n = Count(menu);
  if (menu.CurrentItem < 1 || menu.CurrentItem > n) {
    menu.CurrentItem = menu.DefaultItem >= 1 && menu.DefaultItem <= n ? menu.DefaultItem : 1;
  }
  // A disabled starting item gives way to the next enabled one below it, wrapping at the end.
  if (!MenuItemEnabled(menu, menu.CurrentItem)) menu.CurrentItem = Step(menu, menu.CurrentItem, 1);
  bool anyEnabled = FirstEnabled(menu) != 0;

  for (;;) {
    DrawMenu(menu);
    KeyCode key = con.ReadKey();
    if (key == KeyEsc || key == KeyTerminate) {
      menu.CurrentItem = 0;
      DrawMenu(menu);
      return;
    }
    // With nothing enabled, Enter must not return a disabled item, so only the two keys above end
    // the loop.
    if (!anyEnabled) continue;
    switch (key) {
      case KeyUp: menu.CurrentItem = Step(menu, menu.CurrentItem, -1); continue;
      case KeyDown: menu.CurrentItem = Step(menu, menu.CurrentItem, 1); continue;
      case KeyHome: menu.CurrentItem = FirstEnabled(menu); continue;
      case KeyEnd: menu.CurrentItem = LastEnabled(menu); continue;
      case KeyEnter: return;
      default: break;
    }
    int chosen = 0;
    // Tested before the hot keys, so a code listed here takes precedence over a first letter.
    // There is no break: the last enabled entry for a key wins.
    for (const auto& [itemKey, item] : menu.KeyItems)
      if (key == itemKey && MenuItemEnabled(menu, item)) chosen = item;
    if (chosen != 0) {
      menu.CurrentItem = chosen;
      menu.DefaultItem = chosen;
      DrawMenu(menu);
      return;
    }
    if (menu.HotKeys && key >= 1 && key <= 255) {
      int match = 0;
      for (int i = 1; i <= n; ++i) {
        const std::string& text = menu.Items[i - 1];
        // The cast keeps characters above 127 from turning negative where char is signed, which
        // would stop them matching keys 128-255.
        if (MenuItemEnabled(menu, i) && !text.empty() &&
            UpperAscii(static_cast<uint8_t>(text[0])) == UpperAscii(key))
          match = i;
      }
      if (match != 0) {
        menu.CurrentItem = match;
        menu.DefaultItem = match;
        DrawMenu(menu);
        return;
      }
    }
  }
}

}  // namespace ui
