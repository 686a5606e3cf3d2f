// Fuzzes the reader of the old data file KARD.DAT: any bytes must convert
// without reading out of bounds, and every record handed on must be a valid
// reference record.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "convert/old_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  convert::MemorySource source(std::span<const std::uint8_t>(data, size));
  std::int64_t stars = 0, added = 0;
  convert::ConversionResult result = convert::ConvertOldData(
      source, [&] { ++stars; },
      [&](const refdb::Record& record) {
        ++added;
        if (!refdb::RecordIsLive(record)) std::abort();
        for (const refdb::FieldInfo& info : refdb::Fields)
          if (record[info.Offset] > info.MaxLength) std::abort();
        if (!refdb::FieldView(record, refdb::Field::A2).empty() ||
            !refdb::FieldView(record, refdb::Field::T3).empty())
          std::abort();
        if (record[563] != ' ' || record[566] != 0) std::abort();
      });
  const std::size_t whole = size / convert::OldRecordSize;
  const bool ragged = size % convert::OldRecordSize != 0 || size == 0;
  if (ragged != (result.Error == convert::DiskReadError)) std::abort();
  const std::int64_t expectStars = size < convert::OldRecordSize ? 0 : whole - 1 + (ragged ? 1 : 0);
  if (stars != expectStars || added > stars || result.RecordsLive != added) std::abort();
  return 0;
}
