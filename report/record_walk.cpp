#include "report/record_walk.h"

#include <cstdint>
#include <string>

#include "recstore/isam.h"
#include "refdb/database.h"

namespace report {

namespace {

// Reads the entry's record; true when it is live and should be visited.
bool ReadLive(std::int32_t recordNumber, refdb::Record& buffer) {
  recstore::RecordGet(refdb::Database, recordNumber, buffer.data());
  return recstore::IsamSuccess && refdb::RecordIsLive(buffer);
}

long WalkOn(int key, std::int32_t recordNumber, std::string& text, refdb::Record& buffer,
            const RecordVisitor& visit) {
  // The status of the key step decides: a record that cannot be read does not end the walk.
  long visited = 0;
  bool more = recstore::IsamSuccess;
  while (more) {
    if (ReadLive(recordNumber, buffer)) {
      ++visited;
      if (!visit()) break;
    }
    recstore::KeyNext(refdb::Database, key, recordNumber, text);
    more = recstore::IsamSuccess;
  }
  return visited;
}

}  // namespace

long WalkWholeKey(int key, refdb::Record& buffer, const RecordVisitor& visit) {
  recstore::KeyRewind(refdb::Database, key);
  if (!recstore::IsamSuccess) return 0;
  std::int32_t recordNumber = 0;
  std::string text;
  recstore::KeyNext(refdb::Database, key, recordNumber, text);
  return WalkOn(key, recordNumber, text, buffer, visit);
}

long WalkFromBlank(int key, refdb::Record& buffer, const RecordVisitor& visit) {
  std::int32_t recordNumber = 0;
  std::string text = " ";
  recstore::KeySearch(refdb::Database, key, recordNumber, text);
  return WalkOn(key, recordNumber, text, buffer, visit);
}

}  // namespace report
