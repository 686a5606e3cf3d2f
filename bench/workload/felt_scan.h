// The felt scan: what the user waits for when a full search finds nothing. The full search's
// own screen loop (search::FieldSearch "FULL", its query typed into its form, the scan window
// with its record counter, the key-pressed test between records and the end-of-file notice)
// runs over every record of the open database on the headless console, beside the engine's
// plain read of every record (RecordGet of each slot and nothing else).
//
// Both work on refdb::Database and app::RecordBuffer like the other phases. FeltFullScan
// installs a headless console and leaves it installed.
#pragma once

#include <cstdint>
#include <string>

namespace workload {

// Every slot read once; the live records among them.
long ReadEveryRecord();

struct FeltScanResult {
  bool Ended = false;        // the scan reached the "End of File Reached" notice
  long Examined = -1;        // the record counter the scan window showed at the end
  long Frames = 0;           // frames the console presented during the search
  std::string Error;         // why the search did not run as a search with no match does
};
// A full search for `query`, which must match no record.
FeltScanResult FeltFullScan(const std::string& query);

}  // namespace workload
