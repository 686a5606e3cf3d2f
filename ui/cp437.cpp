/*
 * Forwards to the refdb conversion, so both namespaces always agree.
 */
#include "ui/cp437.h"

namespace ui {

std::string Utf8ToCp437(std::string_view utf8, bool* lossless) {
  return refdb::Utf8NameToCp437(utf8, lossless);
}

}  // namespace ui
