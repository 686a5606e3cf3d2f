#include "ui/cp437.h"

namespace ui {

std::string Utf8ToCp437(std::string_view utf8, bool* lossless) {
  if (lossless) *lossless = true;
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch = 0;
    int length = DecodeUtf8(utf8, i, &ch);
    uint8_t byte = 0;
    if (length > 0 && UnicodeToCp437(ch, &byte)) {
      out.push_back(static_cast<char>(byte));
      i += length;
      continue;
    }
    out.push_back('?');
    if (lossless) *lossless = false;
    // A character cut off by the end of the text is one unknown character.
    i = length == 0 ? utf8.size() : i + (length > 0 ? length : 1);
  }
  return out;
}

}  // namespace ui
