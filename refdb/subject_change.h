// The global subject change without its screen: counting the records whose subject heading
// (SU) is a given text, and replacing that heading by another in every one of them, with each
// changed record's subject key (key 3) moved to the new text.
//
// A record matches when its slot can be read, it is live, and UpperText of its SU equals
// UpperText of the old text (whole texts only). Deleted or unreadable slots are examined but
// never match, so they are never rewritten. The new text is stored exactly as given. Every slot
// 1 .. RecordSlots - 1 is read into the caller's record buffer, which holds the last slot read
// afterwards. Failures of KeyRemove, KeyInsert and RecordPut are not reported; the change goes
// on with the next record. Nothing is flushed here.
#pragma once

#include <cstdint>
#include <string_view>

#include "recstore/isam.h"
#include "refdb/record.h"

namespace refdb {

struct SubjectCount {
  std::int32_t Examined = 0;  // slots read, live or not
  std::int32_t Affected = 0;  // records that match
};

SubjectCount CountSubject(recstore::FileBlock* database, std::string_view oldText, Record& buffer);

// Returns the number of records changed.
std::int32_t ChangeSubject(recstore::FileBlock* database, std::string_view oldText,
                           std::string_view newText, Record& buffer);

}  // namespace refdb
