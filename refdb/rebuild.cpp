#include "refdb/rebuild.h"

#include <algorithm>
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

// Reads slot r into the buffer; a slot that cannot be read (a data file
// shorter than its header claims) counts as not live, so that no key of the
// previously read record is filed under r.
bool ReadLiveRecord(std::int32_t r, Record& buffer) {
  recstore::RecordGet(Database, r, buffer.data());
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

std::string Prefix(std::string_view text, std::size_t n) { return UpperText(text.substr(0, n)); }

// The first n1 characters of one field and the first n2 of another, upper-cased, one after the
// other and packed six bits a character: the sort keys of two fields. Built in place, as it is
// made once for every record of a listing.
std::string PackedPrefixes(const Record& record, Field first, std::size_t n1, Field second,
                           std::size_t n2) {
  char joined[32];
  std::size_t length = 0;
  for (const auto& [field, n] : {std::pair{first, n1}, std::pair{second, n2}}) {
    for (char c : FieldView(record, field).substr(0, std::min(n, sizeof joined - length)))
      joined[length++] = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
  }
  return recstore::PackPrintable6(std::string_view(joined, length), SortKeyLength);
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
  if (kind == "CLASS") return Prefix(FieldView(record, Field::CL), SortKeyLength);
  if (kind == "PUBL") return Prefix(FieldView(record, Field::PB), SortKeyLength);
  if (kind == "CA") return PackedPrefixes(record, Field::CL, 15, Field::A1, 5);
  if (kind == "AT") return PackedPrefixes(record, Field::A1, 14, Field::T1, 6);
  return std::nullopt;
}

bool BuildSortIndex(std::string_view kind, Record& buffer, ProgressObserver* observer) {
  if (Database == nullptr) return false;
  const bool known = SortKeyText(kind, buffer).has_value();
  if (observer) observer->SortingStarted();
  recstore::IndexClear(Database, SortKeyNumber);
  if (known) {
    const std::int32_t slots = recstore::RecordSlots(Database);
    for (std::int32_t r = 1; r < slots; ++r) {
      if (!ReadLiveRecord(r, buffer)) continue;
      recstore::KeyInsert(Database, SortKeyNumber, r, *SortKeyText(kind, buffer));
    }
  }
  if (observer) observer->SortingFinished();
  return known;
}

}  // namespace refdb
