/*
 * Keeps a process-wide stack of window records and draws them through the console. Opening a
 * window stores the covered cells in its record and pushes it; closing puts those cells back and
 * pops it, so windows can only come off in reverse order of opening. Interior output asks
 * Current() for its target, which is the top window's interior or, with an empty stack, the whole
 * screen. Each area keeps its own attribute and cursor, which is why a lower window resumes where
 * it stopped once the ones above it close.
 */
#include "ui/window.h"

#include <algorithm>
#include <vector>

#include "ui/console.h"

namespace ui {
namespace {

struct FrameGlyphs {
  uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// Style 0 never gets here, because DrawBox handles the frameless box first.
FrameGlyphs GlyphsFor(int style) {
  switch (style) {
    case 2: return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case 3: return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};
    case 4: return {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};
    default: return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
  }
}

// Screen coordinates, not interior ones, so a cell can be put back without the window's geometry.
struct SavedCell {
  int row, column;
  Cell cell;
};

// A place for output: the whole screen or one window's interior, with its own cursor.
struct Area {
  int top = 1, left = 1, height = NormalRows, width = ScreenColumns;
  uint8_t attr = 0x07;
  int cursorRow = 1, cursorColumn = 1;  // relative to the interior
};

struct Window {
  int row, column, height, width;
  uint8_t frameAttr;
  int frameStyle;
  std::uint64_t serial;
  Area area;
  std::vector<SavedCell> saved;
};

struct Kit {
  Area screen;
  std::vector<Window> stack;
  int openingDelay = 500;
  std::uint64_t lastSerial = 0;  // not reset by InitWindows: a serial is never given twice
};

Kit& TheKit() {
  static Kit kit;
  return kit;
}

// The reference points into the stack's vector or the kit, so it must not be kept across
// OpenWindow or CloseWindow.
Area& Current() {
  Kit& kit = TheKit();
  if (kit.stack.empty()) {
    // The whole screen follows the console's geometry (tall mode).
    kit.screen.height = TheConsole().Rows();
    return kit.screen;
  }
  return kit.stack.back().area;
}

// Both parts are 1-based, hence the minus one: an interior starting at screen row 5 with its
// cursor in row 1 gives row 5.
void PlaceCursor(const Area& area) {
  TheConsole().SetCursor(area.top + area.cursorRow - 1, area.left + area.cursorColumn - 1);
}

void DrawBox(int row, int column, int height, int width, uint8_t textAttr, uint8_t frameAttr,
             int frameStyle) {
  Console& con = TheConsole();
  if (frameStyle == 0) {
    con.Fill(row, column, height, width, ' ', textAttr);
    return;
  }
  FrameGlyphs g = GlyphsFor(frameStyle);
  int bottom = row + height - 1, right = column + width - 1;
  con.Fill(row + 1, column + 1, height - 2, width - 2, ' ', textAttr);
  for (int c = column + 1; c < right; ++c) {
    con.Put(row, c, g.horizontal, frameAttr);
    con.Put(bottom, c, g.horizontal, frameAttr);
  }
  for (int r = row + 1; r < bottom; ++r) {
    con.Put(r, column, g.vertical, frameAttr);
    con.Put(r, right, g.vertical, frameAttr);
  }
  con.Put(row, column, g.topLeft, frameAttr);
  con.Put(row, right, g.topRight, frameAttr);
  con.Put(bottom, column, g.bottomLeft, frameAttr);
  con.Put(bottom, right, g.bottomRight, frameAttr);
}

// Characters left of the interior are skipped but still take up their columns: "HELLO" at column
// -1 shows "LLO" from column 1.
void WriteClipped(const Area& area, int row, int column, std::string_view text, uint8_t attr) {
  if (row < 1 || row > area.height) return;
  Console& con = TheConsole();
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c < 1) continue;
    if (c > area.width) break;
    con.Put(area.top + row - 1, area.left + c - 1, static_cast<uint8_t>(text[i]), attr);
  }
}

void ScrollUp(const Area& area) {
  Console& con = TheConsole();
  // Goes from top to bottom, so that each row is copied up before it is itself overwritten. Moved
  // cells keep their own attributes; only the freed bottom row takes the area's current one.
  for (int r = 1; r < area.height; ++r)
    for (int c = 0; c < area.width; ++c) {
      Cell below = con.At(area.top + r, area.left + c);
      con.Put(area.top + r - 1, area.left + c, below.ch, below.attr);
    }
  con.Fill(area.top + area.height - 1, area.left, 1, area.width, ' ', area.attr);
}

}  // namespace

void InitWindows() {
  Kit& kit = TheKit();
  kit.stack.clear();
  kit.screen = Area{};
  kit.screen.height = TheConsole().Rows();
  kit.openingDelay = 500;
}

void SetOpeningDelay(int delay) { TheKit().openingDelay = delay; }
int OpeningDelay() { return TheKit().openingDelay; }

bool OpenWindow(int row, int column, int height, int width, const WindowStyle& style) {
  const uint8_t textAttr = style.text, frameAttr = style.frame, shadowAttr = style.shadowAttr;
  const int frameStyle = style.frameStyle, shadowKind = style.shadowKind, grow = style.grow;
  Kit& kit = TheKit();
  if (static_cast<int>(kit.stack.size()) >= MaxWindows) return false;
  bool framed = frameStyle != 0;
  // A frame needs two cells each way for its corners, so a framed box of 2 by 2 is accepted and
  // has an interior of zero rows and columns.
  if (height < (framed ? 2 : 1) || width < (framed ? 2 : 1)) return false;
  Console& con = TheConsole();

  Window w{row, column, height, width, frameAttr, frameStyle, ++kit.lastSerial, Area{}, {}};
  w.area.top = framed ? row + 1 : row;
  w.area.left = framed ? column + 1 : column;
  w.area.height = framed ? height - 2 : height;
  w.area.width = framed ? width - 2 : width;
  w.area.attr = textAttr;

  // Save exactly the cells the window and its shadow cover.
  auto save = [&](int r, int c) {
    if (r >= 1 && r <= con.Rows() && c >= 1 && c <= ScreenColumns)
      w.saved.push_back({r, c, con.At(r, c)});
  };
  // Must run before the animation and the final box, which overwrite these cells. Positions off
  // the screen are not recorded.
  for (int r = row; r < row + height; ++r)
    for (int c = column; c < column + width; ++c) save(r, c);
  bool shadow = shadowKind == 2;
  // These ranges must match the loops that paint the shadow below, or closing would leave shadow
  // behind. A box at row 10, column 20, height 5, width 30 has its shadow in row 15, columns 22 to
  // 51, and in columns 50 and 51 of rows 11 to 14.
  if (shadow) {
    for (int c = column + 2; c <= column + width + 1; ++c) save(row + height, c);
    for (int r = row + 1; r < row + height; ++r) {
      save(r, column + width);
      save(r, column + width + 1);
    }
  }

  if (grow == 1 && kit.openingDelay > 0) {
    // Larger boxes take more steps, up to 12: height 10 and width 40 give max(5, 10) = 10 steps.
    // The loop draws the first nine and the full box follows after it. A delay of 500 pauses 5 ms
    // after each step.
    int steps = std::clamp(std::max((height + 1) / 2, (width + 1) / 4), 1, 12);
    int pause = std::max(1, kit.openingDelay / 100);
    int minSide = framed ? 2 : 1;
    for (int s = 1; s < steps; ++s) {
      // The sizes never shrink from step to step and stay centred, so each box covers the one
      // before and nothing needs erasing. The minimum side leaves room for the corners.
      int h = std::max(minSide, height * s / steps);
      int wd = std::max(minSide, width * s / steps);
      DrawBox(row + (height - h) / 2, column + (width - wd) / 2, h, wd, textAttr, frameAttr,
              frameStyle);
      con.Delay(pause);
    }
  }
  DrawBox(row, column, height, width, textAttr, frameAttr, frameStyle);
  if (shadow) {
    for (int c = column + 2; c <= column + width + 1; ++c) con.PutAttr(row + height, c, shadowAttr);
    for (int r = row + 1; r < row + height; ++r) {
      con.PutAttr(r, column + width, shadowAttr);
      con.PutAttr(r, column + width + 1, shadowAttr);
    }
  }
  // From here on Current() yields the new interior. The record has been moved from, so the cursor
  // is placed from the stored one.
  kit.stack.push_back(std::move(w));
  PlaceCursor(kit.stack.back().area);
  // Sent with the texts the screen writes into it next (console.h).
  con.OweWindowFrame();
  return true;
}

void CloseWindow() {
  Kit& kit = TheKit();
  if (kit.stack.empty()) return;
  Console& con = TheConsole();
  // Restored in reverse so that a cell saved twice ends with its oldest content.
  const auto& saved = kit.stack.back().saved;
  for (auto it = saved.rbegin(); it != saved.rend(); ++it)
    con.Put(it->row, it->column, it->cell.ch, it->cell.attr);
  kit.stack.pop_back();
  // After the pop, Current() is the area beneath, whose cursor was kept while it was covered.
  PlaceCursor(Current());
  con.Refresh();
}

int WindowDepth() { return static_cast<int>(TheKit().stack.size()); }

std::uint64_t TopWindowSerial() {
  const Kit& kit = TheKit();
  return kit.stack.empty() ? 0 : kit.stack.back().serial;
}

int WindowLevel(std::uint64_t serial) {
  const Kit& kit = TheKit();
  if (serial == 0) return 0;
  // Testing before the decrement lets the unsigned index stop at zero without wrapping round.
  for (std::size_t i = kit.stack.size(); i-- > 0;)
    if (kit.stack[i].serial == serial) return static_cast<int>(i) + 1;
  return 0;
}

void TitleWindow(int position, uint8_t attr, std::string_view text) {
  Kit& kit = TheKit();
  if (kit.stack.empty()) return;
  const Window& w = kit.stack.back();
  int room = std::max(0, w.width - 2);
  if (static_cast<int>(text.size()) > room) text = text.substr(0, room);
  int len = static_cast<int>(text.size());
  int row = position >= 4 ? w.row + w.height - 1 : w.row;
  int column;
  switch (position) {
    case 2:
    case 5: column = w.column + (w.width - len) / 2; break;
    case 3:
    case 6: column = w.column + w.width - 2 - len; break;
    default: column = w.column + 2; break;
  }
  // Keeps the title off the corners. In a window at column 10, width 20, an 18-character title at
  // position 1 would start at 12 and is pulled back to 11, ending at 28 beside the corner at 29.
  // The inner max keeps the bounds in order for very narrow windows, as clamp requires.
  column = std::clamp(column, w.column + 1, std::max(w.column + 1, w.column + w.width - 1 - len));
  TheConsole().PutText(row, column, text, attr);
}

void WriteWindow(int row, int column, std::string_view text) {
  const Area& area = Current();
  WriteClipped(area, row, column, text, area.attr);
}

void WriteWindowAttr(int row, int column, std::string_view text, uint8_t attr) {
  WriteClipped(Current(), row, column, text, attr);
}

void WriteCentred(int row, std::string_view text) {
  const Area& area = Current();
  int len = static_cast<int>(text.size());
  // A text too wide to centre starts at column 1, so it loses only its right end.
  int column = len >= area.width ? 1 : (area.width - len) / 2 + 1;
  WriteClipped(area, row, column, text, area.attr);
}

void WriteScreen(int row, int column, std::string_view text, uint8_t attr) {
  TheConsole().PutText(row, column, text, attr);
}

uint8_t TextAttribute() { return Current().attr; }
// Cells already written keep their colours; later writes, clearing and scrolled-in rows use the
// new attribute.
void SetTextAttribute(uint8_t attr) { Current().attr = attr; }

void ClearWindow() {
  Area& area = Current();
  TheConsole().Fill(area.top, area.left, area.height, area.width, ' ', area.attr);
  area.cursorRow = area.cursorColumn = 1;
  PlaceCursor(area);
}

int InteriorHeight() { return Current().height; }
int InteriorWidth() { return Current().width; }
int InteriorTop() { return Current().top; }
int InteriorLeft() { return Current().left; }

void WriteText(std::string_view text) {
  Area& area = Current();
  Console& con = TheConsole();
  for (char ch : text) {
    if (ch == '\n') {
      area.cursorColumn = 1;
      ++area.cursorRow;
    } else if (ch == '\r') {
      area.cursorColumn = 1;
    } else {
      // The wrap waits until another character arrives. Filling a row of width 5 leaves the cursor
      // at column 6, so a newline then moves down one row instead of two, and a full bottom row
      // does not scroll early.
      if (area.cursorColumn > area.width) {
        area.cursorColumn = 1;
        ++area.cursorRow;
      }
      if (area.cursorRow > area.height) {
        ScrollUp(area);
        area.cursorRow = area.height;
      }
      con.Put(area.top + area.cursorRow - 1, area.left + area.cursorColumn - 1,
              static_cast<uint8_t>(ch), area.attr);
      ++area.cursorColumn;
      continue;
    }
    // Reached only after a newline or carriage return; a newline on the bottom row scrolls at
    // once.
    if (area.cursorRow > area.height) {
      ScrollUp(area);
      area.cursorRow = area.height;
    }
  }
  // The console cursor stays inside the interior even right after the last column.
  Area shown = area;
  // Limited in the copy only: the stored column keeps width + 1, which tells the next character to
  // wrap.
  shown.cursorColumn = std::min(area.cursorColumn, area.width);
  PlaceCursor(shown);
}

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteText("\n");
}

void GotoWindow(int row, int column) {
  Area& area = Current();
  // The inner max keeps the clamp bounds valid when the interior is empty.
  area.cursorRow = std::clamp(row, 1, std::max(1, area.height));
  area.cursorColumn = std::clamp(column, 1, std::max(1, area.width));
  PlaceCursor(area);
}

int WindowCursorRow() { return Current().cursorRow; }
// Can return width + 1 after WriteText has just filled a row.
int WindowCursorColumn() { return Current().cursorColumn; }

}  // namespace ui
