// Helpers of the ui screen tests: rows of the headless screen as trimmed UTF-8 text.
#pragma once

#include <string>

#include "ui/console.h"
#include "ui/cp437.h"
#include "ui/headless.h"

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

// The cells of rows top..bottom, columns left..right of a presented frame as UTF-8, each row
// followed by '\n'.
inline std::string FrameBox(const Frame& frame, int top, int left, int bottom, int right) {
  std::string text;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) AppendUtf8(text, Cp437ToUnicode(frame.At(r, c).ch));
    text += "\n";
  }
  return text;
}

// The first frame presented in which a framed box from (top, left) to (bottom, right) stands
// whole: its four corners drawn (the steps of its opening animation are smaller). nullptr when
// no presented frame showed it.
inline const Frame* FirstFrameWithBox(const HeadlessBackend& console, int top, int left,
                                      int bottom, int right) {
  auto corner = [](const Frame& f, int r, int c, std::string_view glyphs) {
    return glyphs.find(static_cast<char>(f.At(r, c).ch)) != std::string_view::npos;
  };
  for (const Frame& f : console.Frames()) {
    if (corner(f, top, left, "\xDA\xC9\xD5\xD6") && corner(f, top, right, "\xBF\xBB\xB8\xB7") &&
        corner(f, bottom, left, "\xC0\xC8\xD4\xD3") && corner(f, bottom, right, "\xD9\xBC\xBE\xBD"))
      return &f;
  }
  return nullptr;
}

}  // namespace ui::testing
