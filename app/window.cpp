/*
 * Ties each screen window to a guard that keeps WindowCount in step with the window stack. A
 * serial of 0 means the guard holds nothing, which is how moving, closing and HandOn all let go of
 * a window.
 */
#include "app/window.h"

#include "app/state.h"

namespace app {

Window::Window(int row, int column, int height, int width, const ui::WindowStyle& style) {
  if (!ui::OpenWindow(row, column, height, width, style)) return;
  serial_ = ui::TopWindowSerial();
  ++WindowCount;
}

Window::~Window() { Close(); }

Window::Window(Window&& other) noexcept : serial_(other.serial_) { other.serial_ = 0; }

Window& Window::operator=(Window&& other) noexcept {
  if (this != &other) {
    Close();
    serial_ = other.serial_;
    other.serial_ = 0;
  }
  return *this;
}

void Window::Close() {
  const int level = ui::WindowLevel(serial_);
  serial_ = 0;
  if (level == 0) return;
  // Works from the top down to this window's own level: at level 2 with four open, it closes
  // three.
  while (ui::WindowDepth() >= level) {
    ui::CloseWindow();
    --WindowCount;
  }
}

void Window::HandOn() { serial_ = 0; }

bool Window::IsOpen() const { return ui::WindowLevel(serial_) != 0; }

void CloseWindowsAbove(int count) {
  while (WindowCount > count) {
    ui::CloseWindow();
    --WindowCount;
  }
}

void CloseTopWindow() {
  ui::CloseWindow();
  --WindowCount;
}

}  // namespace app
