/*
 * Filters the old records and derives the key texts for a database rebuild. ConvertRecord passes
 * on live blocks only, and BuildKey counts each request before RepairKey cuts the text from the
 * record's fields.
 */
#include "repair/repair.h"

#include <algorithm>
#include <cstring>

#include "refdb/keys.h"
#include "refdb/record.h"

namespace repair {

// Entry i describes key i + 1; the lengths must stay in step with the cuts in RepairKey.
recstore::KeyTable RepairKeyTable() { return {{20, true}, {25, true}, {30, true}, {20, true}, {15, true}}; }

namespace {

std::string UpperPrefix(std::string_view text, std::size_t n) {
  return refdb::UpperText(text.substr(0, n));
}

// Returns a view into text: " ;abc, def" gives start 2, end 5 and "abc"; delimiters alone give an
// empty view.
std::string_view FirstWord(std::string_view text) {
  auto isDelimiter = [](char c) { return c == ' ' || c == ',' || c == ';'; };
  std::size_t start = 0;
  while (start < text.size() && isDelimiter(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !isDelimiter(text[end])) ++end;
  return text.substr(start, end - start);
}

}  // namespace

std::string RepairKey(std::span<const std::uint8_t> record, int key) {
  refdb::Record rec{};
  // The copy starts zeroed, so fields beyond the end of a shorter block read as empty.
  std::memcpy(rec.data(), record.data(), std::min<std::size_t>(record.size(), rec.size()));
  using refdb::Field;
  switch (key) {
    case 1: return UpperPrefix(refdb::FieldView(rec, Field::A1), 20);
    case 2: return UpperPrefix(refdb::FieldView(rec, Field::T1), 25);
    case 3: return UpperPrefix(refdb::FieldView(rec, Field::SU), 30);
    case 4: return UpperPrefix(FirstWord(refdb::FieldView(rec, Field::DE)), 20);
    case 5: return UpperPrefix(refdb::FieldView(rec, Field::A1), 15);
    default: return {};
  }
}

bool RepairCallbacks::ConvertRecord(std::span<const std::uint8_t> oldRecord,
                                    std::span<std::uint8_t> newRecord) {
  // The size test comes first, so the four status bytes exist when they are read.
  if (oldRecord.size() < 4 || oldRecord[0] || oldRecord[1] || oldRecord[2] || oldRecord[3])
    return false;
  std::memcpy(newRecord.data(), oldRecord.data(), std::min(oldRecord.size(), newRecord.size()));
  ++records_;
  return true;
}

std::string RepairCallbacks::BuildKey(std::span<const std::uint8_t> record, int key) {
  // Tested before the count rises, so only the first key can trigger the callback.
  if (keys_ == 0 && endLine_) endLine_();
  ++keys_;
  return RepairKey(record, key);
}

}  // namespace repair
