#include "refdb/rebuild.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"

namespace refdb {

namespace {

// Progress is reported in tenths of a pass; with more than ten slots per tenth
// the steps are spread over the pass.
constexpr int ProgressSteps = 10;
constexpr int ProgressThreshold = 10;

// Reads slot r into the buffer, or only its first `reach` bytes (the rest of the buffer stays
// as it was); a slot that cannot be read (a data file shorter than its header claims) counts as
// not live, so that no key of the previously read record is filed under r.
bool ReadLiveRecord(std::int32_t r, Record& buffer, std::uint32_t reach = UINT32_MAX) {
  recstore::RecordGetPart(Database, r, 0, reach, buffer.data());
  return recstore::IsamSuccess && RecordIsLive(buffer);
}

void RebuildPass(int pass, std::int32_t n, std::int32_t step, Record& buffer,
                 ProgressObserver* observer) {
  int tenths = 0;
  for (std::int32_t r = 1; r <= n; ++r) {
    if (observer && step > 0 && r % step == 0 && tenths < ProgressSteps) {
      observer->PassProgress(pass, ++tenths);
    }
    if (!ReadLiveRecord(r, buffer)) continue;
    switch (pass) {
      case 1:
        recstore::KeyInsert(Database, AuthorKeyNumber, r, AuthorKey(buffer));
        break;
      case 2: {
        // Key 4 was cleared and the records come in rising order, so no entry of record r
        // is there yet: nothing to remove before the terms go in.
        const TermSlotArray terms = SplitDescriptorText(DescriptorKeyText(buffer));
        AddTermKeys(r, terms);
        break;
      }
      case 3:
        recstore::KeyInsert(Database, TitleKeyNumber, r, TitleKey(buffer));
        break;
      case 4:
        recstore::KeyInsert(Database, SubjectKeyNumber, r, SubjectKey(buffer));
        break;
    }
  }
  CountedFlush();
}

// A sort kind: the fields its key is made of and how many of their first characters; two
// fields are packed six bits a character, one is taken as it is. The same table tells which
// bytes of a record the key depends on, so that a refill of key 5 reads only those.
struct SortPart {
  Field Id;
  std::size_t Characters;
};
struct SortKind {
  std::string_view Name;
  std::array<SortPart, 2> Parts;
  std::size_t PartCount;
};
constexpr std::array<SortKind, 4> SortKinds = {{
    {"CLASS", {{{Field::CL, SortKeyLength}}}, 1},
    {"PUBL", {{{Field::PB, SortKeyLength}}}, 1},
    {"CA", {{{Field::CL, 15}, {Field::A1, 5}}}, 2},
    {"AT", {{{Field::A1, 14}, {Field::T1, 6}}}, 2},
}};

const SortKind* FindSortKind(std::string_view name) {
  for (const SortKind& kind : SortKinds)
    if (kind.Name == name) return &kind;
  return nullptr;
}

// The key of a record of that kind, upper-cased and, of two fields, packed. Built in place, as
// it is made once for every record of a listing.
std::string SortKeyOf(const SortKind& kind, const Record& record) {
  if (kind.PartCount == 1) {
    return UpperText(FieldView(record, kind.Parts[0].Id).substr(0, kind.Parts[0].Characters));
  }
  char joined[32];
  std::size_t length = 0;
  for (std::size_t i = 0; i < kind.PartCount; ++i) {
    const SortPart& part = kind.Parts[i];
    for (char c : FieldView(record, part.Id).substr(0, std::min(part.Characters, sizeof joined - length)))
      joined[length++] = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
  }
  return recstore::PackPrintable6(std::string_view(joined, length), SortKeyLength);
}

// The first bytes of a record that hold its status word and every byte the key looks at: the
// length byte and the leading characters of each of its fields.
std::uint32_t SortKeyReach(const SortKind& kind) {
  std::size_t reach = StatusWordSize;
  for (std::size_t i = 0; i < kind.PartCount; ++i) {
    const FieldInfo& info = InfoOf(kind.Parts[i].Id);
    reach = std::max<std::size_t>(
        reach, static_cast<std::size_t>(info.Offset) + 1 +
                   std::min<std::size_t>(kind.Parts[i].Characters, static_cast<std::size_t>(info.MaxLength)));
  }
  return static_cast<std::uint32_t>(reach);
}

// The four passes and the end of the rebuild, on the open Database whose keys are empty.
void FillKeys(std::int32_t n, Record& buffer, ProgressObserver* observer) {
  const bool showProgress = n > ProgressThreshold;
  const std::int32_t step = n / ProgressSteps;
  ProgressObserver* gauge = showProgress ? observer : nullptr;
  if (gauge) gauge->GaugeOpened("AUTH", "TITL");
  for (int pass = 1; pass <= 4; ++pass) RebuildPass(pass, n, step, buffer, gauge);
  if (gauge) gauge->GaugeClosed();

  FlushNow();
  recstore::FileBlockEndIndexRebuild(Database);
  if (gauge) gauge->RebuildCleanedUp();
}

}  // namespace

bool RebuildIndexes(Record& buffer, ProgressObserver* observer) {
  if (Database == nullptr) return false;
  const std::int32_t n = recstore::RecordSlots(Database) - 1;

  CountedFlush();
  if (!ReopenDatabase()) return false;
  // From the first key cleared until the last page of the refilled keys is on the disk the
  // database stays marked as not closed cleanly; an interrupted rebuild is finished at the
  // next start (FinishIndexRebuild).
  recstore::FileBlockBeginIndexRebuild(Database);
  for (int key = 1; key <= KeyCount; ++key) recstore::IndexClear(Database, key);
  FillKeys(n, buffer, observer);
  return true;
}

bool FinishIndexRebuild(Record& buffer, ProgressObserver* observer) {
  if (Database != nullptr) return false;
  recstore::FileBlockOpenForIndexRebuild(Database, BaseName, DatabaseKeyTable());
  if (!recstore::IsamSuccess) return false;
  FillKeys(recstore::RecordSlots(Database) - 1, buffer, observer);
  return recstore::IsamSuccess;
}

std::optional<std::string> SortKeyText(std::string_view kind, const Record& record) {
  const SortKind* sort = FindSortKind(kind);
  if (sort == nullptr) return std::nullopt;
  return SortKeyOf(*sort, record);
}

bool BuildSortIndex(std::string_view kind, Record& buffer, ProgressObserver* observer) {
  if (Database == nullptr) return false;
  const SortKind* sort = FindSortKind(kind);
  if (observer) observer->SortingStarted();
  recstore::IndexClear(Database, SortKeyNumber);
  if (sort != nullptr) {
    // Of each record only the bytes its key is made of are read, into the buffer, whose other
    // bytes the key never looks at; the last slot is then read whole, so that the buffer ends
    // as it did when every record was read whole.
    const std::uint32_t reach = SortKeyReach(*sort);
    const std::int32_t slots = recstore::RecordSlots(Database);
    for (std::int32_t r = 1; r < slots; ++r) {
      if (!ReadLiveRecord(r, buffer, reach)) continue;
      recstore::KeyInsert(Database, SortKeyNumber, r, SortKeyOf(*sort, buffer));
    }
    if (slots > 1) recstore::RecordGet(Database, slots - 1, buffer.data());
  }
  if (observer) observer->SortingFinished();
  return sort != nullptr;
}

}  // namespace refdb
