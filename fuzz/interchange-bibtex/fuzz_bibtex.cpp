// The BibTeX reader on any bytes: it never crashes or hangs, every entry it returns maps into a
// record, and every entry written back is read again as exactly one entry.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "interchange/bibtex.h"
#include "interchange/mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const interchange::ReadResult result = interchange::ReadBibtex(text);
  for (const interchange::Entry& entry : result.Entries) {
    interchange::EntryToRecord(entry);
    const interchange::ReadResult again =
        interchange::ReadBibtex(interchange::WriteBibtexEntry(entry, "k"));
    if (again.Entries.size() != 1 || !again.Errors.empty()) std::abort();
  }
  return 0;
}
