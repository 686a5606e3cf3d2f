// The workload benchmark: the generated references and queries it reads, and the six
// phases W1..W6 done with the reference database (refdb) over the record store engine,
// the way the program does them.
//
//   W1  add every reference with its keys 1..4 (the ADD screen's path: the record is
//       built in app::RecordBuffer, then refdb::AddRecord)
//   W2  the index rebuild (refdb::RebuildIndexes)
//   W3  author-prefix lookups: KeySearch on key 1 for the upper-cased prefix, KeyNext while
//       the key text starts with it, RecordGet of every match (the indexed search's walk)
//   W4  full-text counts: every live record read and its fifteen fields searched for the
//       upper-cased text (the full search's test, refdb::FieldScan)
//   W5  the author/title listing of the export menu (report::WriteListing on key 5: the sort
//       index refilled in author-and-title order, then every live record as plain record text)
//   W6  the descriptor term list KEYWORD.TXT (report::WriteTermList)
//
// Ownership: the phases work on the program's open database refdb::Database and its one
// record buffer app::RecordBuffer (which holds the last record read afterwards); the caller
// creates the database and the page stack first and closes them afterwards. Loaded inputs
// belong to the caller. Nothing here throws; a failure of the record store ends a phase
// early and is reported through its result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/text_file.h"
#include "refdb/record.h"

namespace workload {

// One line of the generated file: the fifteen fields A1..N6, code page 437 bytes.
using InputRecord = std::array<std::string, refdb::FieldCount>;

struct Query {
  std::string Text;   // already upper-cased by the generator
  long Expected = 0;  // the generator's count
};

struct QuerySet {
  std::vector<Query> AuthorPrefixes;  // "W3" lines
  std::vector<Query> Texts;           // "W4" lines
};

// Reads the quoted comma-delimited file, one reference a line ("A1","A2",...,"N6"; fields
// hold no double quote). Empty lines are skipped. False with a message for a line that does
// not have fifteen quoted fields or a field longer than its maximum.
bool LoadReferences(const std::string& path, std::vector<InputRecord>& out, std::string& error);
// Reads "W3<TAB>prefix<TAB>expected" and "W4<TAB>text<TAB>expected" lines.
bool LoadQueries(const std::string& path, QuerySet& out, std::string& error);

// ---- W1, W2 ---------------------------------------------------------------------------

enum class AddFlush {
  None,     // as the ADD screen: no flush between adds
  Counted,  // one CountedFlush after every add (every fifth one flushes everything)
};

struct AddResult {
  long Added = 0;           // records RecordAdd accepted
  long OutOfOrder = 0;      // records not numbered 1, 2, 3 ... in file order
  std::uint16_t Error = 0;  // IsamError of a failed add (the phase stops there)
  double FlushSeconds = 0;  // of them, the flush of everything at the end
};
// Adds every reference in file order; afterwards everything is flushed at once, as
// CloseDatabase flushes (FlushNow), so the phase ends with the
// database on disk.
AddResult AddReferences(const std::vector<InputRecord>& references, AddFlush flush);

// The entries of one key, walked from its start: their number and the number of distinct
// key texts among them.
struct KeyCount {
  long Entries = 0;
  long Texts = 0;
};
KeyCount CountKeyEntries(int key);

// ---- W3 -------------------------------------------------------------------------------

struct PrefixSearchResult {
  long Matches = 0;
  unsigned long long FieldBytes = 0;  // characters of the fifteen fields of every match
  long Mismatches = 0;                // queries whose count differs from Expected
};
PrefixSearchResult SearchAuthorPrefixes(const std::vector<Query>& queries);

// ---- W4 -------------------------------------------------------------------------------

struct TextScanResult {
  std::vector<long> Counts;  // live records containing each text, in query order
  long Mismatches = 0;
};
// For each text in turn, every record slot is read and tested (one scan per text, as the
// full search scans the file once per query).
TextScanResult CountRecordsContaining(const std::vector<Query>& queries);

}  // namespace workload
