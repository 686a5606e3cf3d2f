// The CSV reader on any bytes: it never crashes or hangs, and every entry maps into a record.
#include <cstdint>
#include <string_view>

#include "interchange/csv.h"
#include "interchange/mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const interchange::ReadResult result = interchange::ReadCsv(text);
  for (const interchange::Entry& entry : result.Entries) interchange::EntryToRecord(entry);
  return 0;
}
