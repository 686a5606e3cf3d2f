#include "refdb/subject_change.h"

#include <string>

#include "refdb/keys.h"

namespace refdb {

namespace {

// Reads slot r into the buffer; true when it holds a live record whose subject is the old one.
// A slot that cannot be read never matches: the buffer then still holds the record read before
// it, which must not be written into this slot.
bool ReadMatching(recstore::FileBlock* database, std::int32_t r, const std::string& oldUpper,
                  Record& buffer) {
  recstore::RecordGet(database, r, buffer.data());
  return recstore::IsamSuccess && RecordIsLive(buffer) &&
         UpperText(FieldView(buffer, Field::SU)) == oldUpper;
}

}  // namespace

SubjectCount CountSubject(recstore::FileBlock* database, std::string_view oldText, Record& buffer) {
  const std::string oldUpper = UpperText(oldText);
  const std::int32_t slots = recstore::RecordSlots(database);
  SubjectCount count;
  for (std::int32_t r = 1; r < slots; ++r) {
    ++count.Examined;
    if (ReadMatching(database, r, oldUpper, buffer)) ++count.Affected;
  }
  return count;
}

std::int32_t ChangeSubject(recstore::FileBlock* database, std::string_view oldText,
                           std::string_view newText, Record& buffer) {
  const std::string oldUpper = UpperText(oldText);
  const std::int32_t slots = recstore::RecordSlots(database);
  std::int32_t changed = 0;
  for (std::int32_t r = 1; r < slots; ++r) {
    if (!ReadMatching(database, r, oldUpper, buffer)) continue;
    ++changed;
    const std::string before = SubjectKey(buffer);
    SetFieldText(buffer, Field::SU, newText);
    recstore::KeyRemove(database, SubjectKeyNumber, r, before);
    recstore::KeyInsert(database, SubjectKeyNumber, r, SubjectKey(buffer));
    recstore::RecordPut(database, r, buffer.data());
  }
  return changed;
}

}  // namespace refdb
