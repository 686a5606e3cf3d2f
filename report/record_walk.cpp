#include "report/record_walk.h"

#include <array>
#include <cstddef>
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
  // In key order the records lie anywhere in the data file. The key steps go a few entries
  // ahead of the records read, and each entry's record is asked of memory when its step is
  // taken, so that reading it later does not wait. The steps are the same, in the same order.
  constexpr std::size_t Ahead = 8;
  std::array<std::int32_t, Ahead> ahead{};
  std::size_t first = 0;
  std::size_t waiting = 0;
  // The status of the key step decides: a record that cannot be read does not end the walk,
  // and the walk ends with the status of the step that found no further entry.
  bool more = recstore::IsamSuccess;
  std::uint16_t endError = recstore::IsamError;
  auto stepAhead = [&] {
    while (more && waiting < Ahead) {
      ahead[(first + waiting++) % Ahead] = recordNumber;
      recstore::RecordPrefetch(refdb::Database, recordNumber);
      recstore::KeyNext(refdb::Database, key, recordNumber, text);
      more = recstore::IsamSuccess;
      endError = recstore::IsamError;
    }
  };
  long visited = 0;
  for (stepAhead(); waiting > 0; stepAhead()) {
    const std::int32_t r = ahead[first];
    first = (first + 1) % Ahead;
    --waiting;
    if (ReadLive(r, buffer)) {
      ++visited;
      if (!visit()) return visited;
    }
  }
  recstore::IsamSuccess = more;
  recstore::IsamError = endError;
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
