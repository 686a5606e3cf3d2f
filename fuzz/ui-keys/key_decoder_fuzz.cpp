// Fuzzes the terminal input decoder: any bytes, fed in chunks whose sizes the input chooses,
// must decode to valid PC key codes or clicks (or refusals), never crash, and leave nothing
// pending once the input goes quiet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the chunking; a flush (a pause of the typist) after every chunk
  // when its top bit is set.
  size_t chunk = (data[0] & 0x0F) + 1;
  bool pauses = data[0] & 0x80;
  ui::KeyDecoder decoder;
  decoder.AddSequence("\x1b[99z", ui::KeyF12);
  ui::KeyEvent event;
  auto check = [&] {
    while (decoder.Next(event)) {
      switch (event.kind) {
        case ui::KeyEvent::Kind::Key:
          if (event.code < 1 || event.code > 511) std::abort();
          break;
        case ui::KeyEvent::Kind::MouseClick:
          if (event.row < 1 || event.column < 1 || event.code != ui::KeyMouseClick) std::abort();
          break;
        case ui::KeyEvent::Kind::Refused:
          break;
        case ui::KeyEvent::Kind::Substituted:
          if (event.code < 1 || event.code > 16) std::abort();
          break;
      }
    }
  };
  for (size_t at = 1; at < size; at += chunk) {
    size_t n = size - at < chunk ? size - at : chunk;
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + at), n));
    if (pauses) decoder.Flush();
    check();
  }
  decoder.Flush();
  check();
  if (decoder.Pending()) std::abort();
  return 0;
}
