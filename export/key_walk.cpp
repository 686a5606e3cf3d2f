#include "export/key_walk.h"

#include <cstdint>
#include <string>

#include "app/state.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/record.h"

namespace exports {

namespace {

// Reads the entry's record; true when it is live and should be visited.
bool ReadLive(std::int32_t recordNumber) {
  recstore::RecordGet(refdb::Database, recordNumber, app::RecordBuffer.data());
  return recstore::IsamSuccess && refdb::RecordIsLive(app::RecordBuffer);
}

long WalkOn(int key, std::int32_t recordNumber, std::string& text, const RecordVisitor& visit) {
  // The status of the key step decides: a record that cannot be read does not end the walk.
  long visited = 0;
  bool more = recstore::IsamSuccess;
  while (more) {
    if (ReadLive(recordNumber)) {
      ++visited;
      if (!visit()) break;
    }
    recstore::KeyNext(refdb::Database, key, recordNumber, text);
    more = recstore::IsamSuccess;
  }
  return visited;
}

}  // namespace

long WalkWholeKey(int key, const RecordVisitor& visit) {
  recstore::KeyRewind(refdb::Database, key);
  if (!recstore::IsamSuccess) return 0;
  std::int32_t recordNumber = 0;
  std::string text;
  recstore::KeyNext(refdb::Database, key, recordNumber, text);
  return WalkOn(key, recordNumber, text, visit);
}

long WalkFromBlank(int key, const RecordVisitor& visit) {
  std::int32_t recordNumber = 0;
  std::string text = " ";
  recstore::KeySearch(refdb::Database, key, recordNumber, text);
  return WalkOn(key, recordNumber, text, visit);
}

}  // namespace exports
