// The window kit: a stack of framed windows over the console screen.
//
// Opening a window saves the cells beneath it (and beneath its shadow), draws the frame and a
// blank interior, and makes the window current: writes are relative to its interior, clipped to
// it, in its text attribute. Closing the top window restores the saved cells; the window below,
// its attribute and its cursor position become current again, or the whole screen when none is
// left. At most 30 windows nest. Positions are 1-based rows and columns; a window's row, column,
// height and width describe its outer box, frame included.
//
// Frame styles: 0 none (the interior is the whole box), 1 single lines, 2 double lines,
// 3 double horizontal and single vertical lines, 4 double vertical and single horizontal lines.
// Any other style draws single lines. Shadow kind 2: the row below the box (shifted two columns
// right) and the two columns right of it (shifted one row down) take the shadow attribute, their
// characters stay; kind 0: no shadow. Grow 1: the box opens from its centre outwards, one step per
// `OpeningDelay() / 100` ms (at least 1 ms per step when the opening delay is positive).
//
// Presentation (console.h): each step of the opening is a frame (the delay sends it); the
// opened window is owed to the terminal and goes there with the texts written into it next, at
// the next key read, delay, Refresh() or Pace(); closing a window sends the frame at once.
//
// The kit state (stack, whole-screen attribute and cursor) is process-wide, like the console;
// `InitWindows()` empties it without touching the screen. All texts are code page 437.
// The kit does not count windows for the program: the program keeps its own WindowCount, through
// the counted window of app/window.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace ui {

inline constexpr int MaxWindows = 30;

// Attribute byte from foreground 0-15 (plus 16 for blink) and background 0-7.
constexpr uint8_t Attribute(int foreground, int background) {
  return static_cast<uint8_t>(((foreground & 16) ? 128 : 0) + 16 * (background & 7) +
                              (foreground & 15));
}

// Empty stack, whole screen current (attribute 0x07, cursor home), opening delay 500.
void InitWindows();

// The grow animation's delay setting (the program sets 3500 on a monochrome adapter).
void SetOpeningDelay(int delay);
int OpeningDelay();

// How a window looks: its text and frame attributes, the frame style, the shadow and whether
// it grows open. Most windows have a single-line frame, shadow attribute 0x07 of kind 2 and
// grow; the defaults are those, and the modifiers give the usual variants:
//   WindowStyle{Attribute(15, 4), Attribute(15, 4)}          white on red, framed, shadowed
//   WindowStyle{...}.Still().Flat()                          opens at once, without a shadow
struct WindowStyle {
  uint8_t text = 0x07;
  uint8_t frame = 0x07;
  int frameStyle = 1;
  uint8_t shadowAttr = 0x07;
  int shadowKind = 2;
  int grow = 1;

  // Opens at once instead of growing from the centre.
  constexpr WindowStyle Still() const {
    WindowStyle style = *this;
    style.grow = 0;
    return style;
  }
  // No shadow.
  constexpr WindowStyle Flat() const {
    WindowStyle style = *this;
    style.shadowAttr = 0;
    style.shadowKind = 0;
    return style;
  }
  // Another frame style (0 none, 1-4 as above).
  constexpr WindowStyle Framed(int lines) const {
    WindowStyle style = *this;
    style.frameStyle = lines;
    return style;
  }
};

// Opens a window and makes it current; false (nothing drawn) when 30 are open already or the
// box is empty. The box is clipped to the screen where it reaches past it.
bool OpenWindow(int row, int column, int height, int width, const WindowStyle& style);

// Every window opened gets a serial number, never given twice in the process (0 is no window),
// so that whoever opened one can tell whether it is still open after other code has closed
// windows: the serial of the top window (0 when none is open), and the stack position of a
// window (1 the bottom one, WindowDepth() the top one; 0 when it has been closed).
std::uint64_t TopWindowSerial();
int WindowLevel(std::uint64_t serial);

// Closes the top window (no effect when none is open).
void CloseWindow();

// Number of open windows.
int WindowDepth();

// Title on the frame of the top window: 1 top left (two cells in), 2 top centre, 3 top right
// (two cells in from the right), 4 bottom left, 5 bottom centre, 6 bottom right. Cut to the
// frame's width between its corners. Without a window, nothing happens.
void TitleWindow(int position, uint8_t attr, std::string_view text);

// Writes text at interior row `row`, column `column` of the current window ((1, 1) is the first
// interior cell) in the window's text attribute; cut at the interior's edge, no wrap, cursor
// unchanged. With no window open the whole screen is the interior.
void WriteWindow(int row, int column, std::string_view text);
// The same in a given attribute.
void WriteWindowAttr(int row, int column, std::string_view text, uint8_t attr);

// Writes text centred between the window's side columns on interior row `row` (the left half
// of an odd remainder stays to the left).
void WriteCentred(int row, std::string_view text);

// Writes text at a screen position in an attribute, regardless of the window stack (the status
// line is an 80-character text at row 25, column 1). Cut at the screen's right edge.
void WriteScreen(int row, int column, std::string_view text, uint8_t attr);

// Current text attribute (the top window's, or the whole screen's) and changing it.
uint8_t TextAttribute();
void SetTextAttribute(uint8_t attr);

// Fills the interior of the current window (or the whole screen) with blanks in the text
// attribute and homes its cursor.
void ClearWindow();

// Interior size of the current window (or of the screen).
int InteriorHeight();
int InteriorWidth();
// Screen row and column of the current interior's first cell.
int InteriorTop();
int InteriorLeft();

// Teletype output in the current window, like ordinary screen output: text goes to the window's
// cursor in the text attribute, wraps at the interior's right edge, '\n' (or WriteLine) goes to
// the start of the next row, and the interior scrolls up one row when output passes its bottom.
// The console cursor follows.
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});
// Moves the current window's cursor (interior row and column, clipped to the interior) and the
// console cursor with it.
void GotoWindow(int row, int column);
int WindowCursorRow();
int WindowCursorColumn();

}  // namespace ui
