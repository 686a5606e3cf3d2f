// The program's windows: the looks its screens use, and a window that counts itself in
// WindowCount and closes itself.
//
// WindowCount (app/state.h) is how many windows the screens have opened and not yet closed; the
// main loop and CloseUpperWindows close windows by it. An app::Window adds 1 when it opens and,
// when it goes out of scope or Close() is called, closes its window (and any counted window a
// callee left above it) and subtracts 1 for each. A window that a screen leaves open for its
// caller to close by the count (the record window of the browse and the searches, the menus'
// windows that CloseUpperWindows ends) is handed on with HandOn(): it stays open and counted,
// and the guard forgets it. A window that the count has already closed is not closed again.
//
// The guard knows its window by the kit's serial number, never by the stack's depth, so a
// window closed by someone else and another opened at the same depth are told apart.
#pragma once

#include <cstdint>

#include "ui/window.h"

namespace app {

// The looks of the program's windows (single-line frame, shadow 0x07, growing open; the
// modifiers of ui::WindowStyle give the variants).
//   RedBox     white on red, white frame: messages, questions, "one moment" notes
//   RedPanel   white on red, grey frame: the SaveFile note, closing files, the rebuild window
//   BlueBox    white on blue, white frame: entry lines, start-up notices, the record window
//   BluePanel  white on blue, grey frame: menus, forms and lists
inline constexpr ui::WindowStyle RedBox{ui::Attribute(15, 4), ui::Attribute(15, 4)};
inline constexpr ui::WindowStyle RedPanel{ui::Attribute(15, 4), ui::Attribute(7, 4)};
inline constexpr ui::WindowStyle BlueBox{ui::Attribute(15, 1), ui::Attribute(15, 1)};
inline constexpr ui::WindowStyle BluePanel{ui::Attribute(15, 1), ui::Attribute(7, 1)};

class Window {
 public:
  Window() = default;  // no window
  // Opens the window and counts it. When the kit cannot open it (30 are open), nothing is
  // counted and the guard holds no window.
  Window(int row, int column, int height, int width, const ui::WindowStyle& style);
  ~Window();
  // Moving hands the window from one guard to another. Assigning closes the window the guard
  // held before, with every window above it: close it first when the new one is opened while
  // it is still up.
  Window(Window&& other) noexcept;
  Window& operator=(Window&& other) noexcept;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Closes the window now if it is still open, first closing every window above it, and
  // subtracts 1 from WindowCount for each window closed.
  void Close();
  // Leaves the window open and counted for whoever closes windows by WindowCount.
  void HandOn();
  // True while the guard holds a window that is still open.
  bool IsOpen() const;

 private:
  std::uint64_t serial_ = 0;
};

// Closes the top window while WindowCount is greater than `count`, subtracting 1 for each: the
// main loop keeps the logo window (1), CloseUpperWindows the logo and the main menu (2), the
// exit screen none (0).
void CloseWindowsAbove(int count);

// Closes the top window and subtracts 1 from WindowCount: for a window handed on by a callee
// that the caller closes at a point of its own.
void CloseTopWindow();

}  // namespace app
