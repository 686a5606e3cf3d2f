/*
 * Converts the fixed-size blocks of an old data file into new records, one at a time.
 * ConvertOldData drives the loop: it pulls a block from the source, tests its status bytes, builds
 * a new record through the Moves table and passes that to the sink. One block buffer serves all
 * reads, so each record is built as a separate copy.
 */
#include "convert/old_format.h"

#include <algorithm>
#include <cstring>

namespace convert {

namespace {

struct FieldMove {
  int OldOffset;
  refdb::Field To;
};

constexpr FieldMove Moves[] = {
    {4, refdb::Field::A1},   {75, refdb::Field::T1},  {146, refdb::Field::T2},
    {217, refdb::Field::PB}, {288, refdb::Field::CL}, {329, refdb::Field::SU},
    {360, refdb::Field::DE}, {421, refdb::Field::N1}, {492, refdb::Field::N2},
    {563, refdb::Field::N3}, {634, refdb::Field::N4}, {705, refdb::Field::N5},
    {776, refdb::Field::N6},
};

}  // namespace

bool OldRecordIsLive(OldRecord old) { return !(old[0] | old[1] | old[2] | old[3]); }

refdb::Record ConvertOldRecord(OldRecord old) {
  refdb::Record record{};
  for (const FieldMove& move : Moves) {
    const refdb::FieldInfo& info = refdb::InfoOf(move.To);
    std::uint8_t* to = record.data() + info.Offset;
    // The extra byte is the length prefix: T1 with a maximum of 70 takes 71 bytes from offset 75
    // and ends just before T2 at 146.
    std::memcpy(to, old.data() + move.OldOffset, info.MaxLength + 1);
    // The limit is applied after the copy, because the copy overwrites to[0].
    to[0] = static_cast<std::uint8_t>(std::min<int>(to[0], info.MaxLength));
  }
  record[refdb::ReservedOffset] = ' ';
  record[refdb::ReservedOffset + 1] = ' ';
  record[refdb::ReservedOffset + 2] = ' ';
  record[refdb::ReservedOffset + 3] = 0;
  return record;
}

ConversionResult ConvertOldData(OldDataSource& source, const std::function<void()>& announce,
                                const std::function<void(const refdb::Record&)>& sink) {
  ConversionResult result;
  std::array<std::uint8_t, OldRecordSize> block{};
  if (int error = source.Read(block); error != 0) {
    result.Error = error;
    return result;
  }
  while (!source.AtEnd()) {
    announce();
    // Counted before the read, so a failing read reports its own number: if the second record
    // after the header fails, FailedRecord is 2.
    ++result.RecordsRead;
    if (int error = source.Read(block); error != 0) {
      result.Error = error;
      result.FailedRecord = result.RecordsRead;
      return result;
    }
    if (!OldRecordIsLive(block)) continue;
    ++result.RecordsLive;
    sink(ConvertOldRecord(block));
  }
  return result;
}

int MemorySource::Read(std::span<std::uint8_t, OldRecordSize> block) {
  // The min keeps the unsigned subtraction from wrapping when the position is past the end.
  if (bytes_.size() - std::min(position_, bytes_.size()) < OldRecordSize) {
    position_ = bytes_.size();
    return DiskReadError;
  }
  std::memcpy(block.data(), bytes_.data() + position_, OldRecordSize);
  position_ += OldRecordSize;
  return 0;
}

}  // namespace convert
