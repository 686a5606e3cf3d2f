/*
 * Translates between the raw bytes of a record slot and its status number and texts. Field reads
 * and writes are both cut to the limit in the Fields table, so neither runs into the next field.
 */
#include "refdb/record.h"

#include <algorithm>
#include <cstring>

namespace refdb {

std::int32_t StatusWord(const Record& record) {
  // Each byte is widened to unsigned before its shift, so a high top byte never shifts into a sign
  // bit; FF FF FF FF gives -1.
  std::uint32_t v = std::uint32_t(record[0]) | std::uint32_t(record[1]) << 8 |
                    std::uint32_t(record[2]) << 16 | std::uint32_t(record[3]) << 24;
  return static_cast<std::int32_t>(v);
}

void SetStatusWord(Record& record, std::int32_t status) {
  auto v = static_cast<std::uint32_t>(status);
  for (int i = 0; i < 4; ++i) record[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string_view FieldView(const Record& record, Field field) {
  const FieldInfo& info = InfoOf(field);
  int length = std::min<int>(record[info.Offset], info.MaxLength);
  return {reinterpret_cast<const char*>(record.data() + info.Offset + 1),
          static_cast<std::size_t>(length)};
}

std::string FieldText(const Record& record, Field field) {
  return std::string(FieldView(record, field));
}

// The text must not be a view into this same field, because memcpy allows no overlap.
void SetFieldText(Record& record, Field field, std::string_view text) {
  const FieldInfo& info = InfoOf(field);
  std::size_t length = std::min<std::size_t>(text.size(), info.MaxLength);
  std::uint8_t* p = record.data() + info.Offset;
  p[0] = static_cast<std::uint8_t>(length);
  std::memcpy(p + 1, text.data(), length);
  // Clears the rest of a longer earlier value: "AB" stored over "HELLO" also wipes "LLO".
  std::memset(p + 1 + length, 0, info.MaxLength - length);
}

bool RecordIsLive(const Record& record) {
  return record[0] == 0 && record[1] == 0 && record[2] == 0 && record[3] == 0;
}

bool RecordIsBlank(const Record& record) {
  for (Field f : {Field::A1, Field::A2, Field::T1, Field::T2, Field::T3, Field::PB, Field::N1})
    if (!FieldView(record, f).empty()) return false;
  return true;
}

void ClearRecord(Record& record) { record.fill(0); }

}  // namespace refdb
