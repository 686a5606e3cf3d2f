// Helpers of the ui screen tests: rows of the headless screen as trimmed UTF-8 text.
#pragma once

#include <string>

#include "ui/console.h"

namespace ui::testing {

// Rows first..last, trailing blanks removed, each followed by '\n'.
inline std::string Rows(int first, int last) {
  std::string text;
  for (int r = first; r <= last; ++r) {
    std::string row = TheConsole().RowText(r);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    text += row + "\n";
  }
  return text;
}

}  // namespace ui::testing
