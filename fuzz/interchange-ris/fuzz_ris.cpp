// The RIS reader on any bytes: it never crashes or hangs, every entry maps into a record, and
// every entry written back is read again as exactly one entry.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "interchange/mapping.h"
#include "interchange/ris.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const interchange::ReadResult result = interchange::ReadRis(text);
  for (const interchange::Entry& entry : result.Entries) {
    interchange::EntryToRecord(entry);
    const interchange::ReadResult again = interchange::ReadRis(interchange::WriteRisEntry(entry, "k"));
    if (again.Entries.size() != 1) std::abort();
  }
  return 0;
}
