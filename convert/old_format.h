// The old data file KARD.DAT and its conversion into reference records.
//
// KARD.DAT is a sequence of 847-byte records from offset 0; record 0 is a
// header whose content is ignored. Every further record:
//
//   offset            width  field                          goes to (offset)
//   ----------------  -----  -----------------------------  ----------------
//        0                4  status, 32-bit; 0 = live        status (0), as 0
//        4               71  author, text of up to 70        A1 (4)
//       75               71  title line 1, up to 70          T1 (146)
//      146               71  title line 2, up to 70          T2 (217)
//      217               71  publisher, up to 70             PB (359)
//      288               41  classification, up to 40        CL (430)
//      329               31  subject, up to 30               SU (471)
//      360               61  descriptors, up to 60           DE (502)
//      421 + 71(i-1)     71  note i, i = 1..6, up to 70      Ni (574 + 71(i-1))
//
// Texts are length-prefixed; the bytes behind a text are meaningless and are
// copied along unchanged. A2 and T3 have no old counterpart and stay empty;
// the reserved bytes 563..565 of the new record are blanks and 566 is 0.
//
// The reader takes its bytes from an OldDataSource that the caller owns (the
// program's file, or memory in the tests and the fuzz target); nothing in
// the old file is trusted: a length byte above its field's maximum is
// written as the maximum, and a file that ends inside a record stops the
// conversion with a read error.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "refdb/record.h"

namespace convert {

inline constexpr int OldRecordSize = 847;
using OldRecord = std::span<const std::uint8_t, OldRecordSize>;

// Read-error numbers of the run-time error report.
inline constexpr int DiskReadError = 100;

bool OldRecordIsLive(OldRecord old);
// The new record for an old one (whatever its status): status 0, the fields
// moved as in the table above, every other byte 0.
refdb::Record ConvertOldRecord(OldRecord old);

// Sequential blocks of the old file.
class OldDataSource {
 public:
  virtual ~OldDataSource() = default;
  // True when the read position is at (or past) the end of the file.
  virtual bool AtEnd() = 0;
  // Reads the next block into `block`: 0, DiskReadError when the file ended
  // first, or another error number of the platform.
  virtual int Read(std::span<std::uint8_t, OldRecordSize> block) = 0;
};

struct ConversionResult {
  std::int64_t RecordsRead = 0;   // records after the header, one asterisk each
  std::int64_t RecordsLive = 0;   // handed to the sink
  int Error = 0;                  // 0, or the error that stopped the reading
  std::int64_t FailedRecord = 0;  // record number (0 = header) whose read failed
};

// Reads the header, then while the source is not at its end: announces the
// record (one asterisk), reads it, and hands the converted record of every
// live one to the sink. Stops at the first read error.
ConversionResult ConvertOldData(OldDataSource& source, const std::function<void()>& announce,
                                const std::function<void(const refdb::Record&)>& sink);

// Old data held in memory (tests and fuzzing).
class MemorySource final : public OldDataSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool AtEnd() override { return position_ >= bytes_.size(); }
  int Read(std::span<std::uint8_t, OldRecordSize> block) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace convert
