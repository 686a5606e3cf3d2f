// KARD.CFG as start-up reads it: any bytes give an editor path of at most 40 characters, and
// the file written for that path, in either text form, ends with its line end and reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "viewer/link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = viewer::EditorPathInConfig(bytes);
  if (path.size() > viewer::EditorPathLength) std::abort();
  for (bool utf8 : {false, true}) {
    const std::string text = viewer::ConfigText(path, utf8);
    if (text.empty() || text.back() != '\n') std::abort();
    (void)viewer::EditorPathInConfig(text);
  }
  return 0;
}
