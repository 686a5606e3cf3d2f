/*
 * Reads the benchmark's references and queries into memory, then adds the references to the open
 * database, counts key entries, and answers the queries through the author key or by reading
 * record after record. The loaders parse before anything is timed as a workload phase and report a
 * bad line through their error text. The database functions share refdb::Database,
 * app::RecordBuffer and the status in recstore::IsamSuccess, so a status has to be tested before
 * the next store call, and a record lasts until the next one is read. The two searches compare
 * their counts with those in the query file and report the differences as mismatches.
 */
#include "bench/workload/workload.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/state.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/rebuild.h"
#include "refdb/match.h"

namespace workload {

namespace {

using refdb::Field;

bool ReadWholeFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = std::move(buffer).str();
  return true;
}

// Calls take(line) for every line, its CR LF (or LF) removed.
template <typename Take>
bool ForEachLine(const std::string& text, Take&& take) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without LF still counts; one that ends in LF is not followed by an extra empty
    // line, because pos then equals the size.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!take(line)) return false;
    pos = end + 1;
  }
  return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Copies the reference into the record buffer as the ADD screen's form does: the buffer
// emptied (status word 0), then each field cut to its maximum.
void FillRecord(refdb::Record& record, const InputRecord& reference) {
  refdb::ClearRecord(record);
  for (int f = 0; f < refdb::FieldCount; ++f)
    refdb::SetFieldText(record, static_cast<Field>(f), reference[f]);
}

}  // namespace

bool LoadReferences(const std::string& path, std::vector<InputRecord>& out, std::string& error) {
  std::string text;
  if (!ReadWholeFile(path, text, error)) return false;
  // After a bad line, out keeps the references parsed before it.
  out.clear();
  long lineNumber = 0;
  return ForEachLine(text, [&](std::string_view line) {
    // Blank lines are counted too, so that the number in an error is the line's place in the file.
    ++lineNumber;
    if (line.empty()) return true;
    auto bad = [&](const std::string& what) {
      error = path + ":" + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    // The size test refuses a lone quote, which would pass as both the opening and the closing
    // one.
    if (line.size() < 2 || line.front() != '"' || line.back() != '"')
      return bad("not a line of quoted fields");
    InputRecord reference;
    std::size_t pos = 1;
    for (int f = 0; f < refdb::FieldCount; ++f) {
      const bool last = f + 1 == refdb::FieldCount;
      // In "A","B" the first value starts at 1 and its separator is found at 2, so the next value
      // starts at 2 + 3 = 5. The last field has no separator and runs up to the closing quote.
      std::size_t end = last ? line.size() - 1 : line.find("\",\"", pos);
      // A line that stops right after a separator leaves pos beyond the closing quote; without end
      // < pos the length below would wrap around.
      if (end == std::string_view::npos || end < pos) return bad("fewer than 15 fields");
      std::string_view value = line.substr(pos, end - pos);
      // The last field takes the rest of the line, so the separator of a surplus field shows up
      // here as a quote.
      if (value.find('"') != std::string_view::npos) return bad("more than 15 fields");
      if (static_cast<int>(value.size()) > refdb::Fields[f].MaxLength)
        return bad(std::string(refdb::Fields[f].Name) + " longer than its field");
      reference[f] = std::string(value);
      pos = end + 3;
    }
    out.push_back(std::move(reference));
    return true;
  });
}

bool LoadQueries(const std::string& path, QuerySet& out, std::string& error) {
  std::string text;
  if (!ReadWholeFile(path, text, error)) return false;
  out = QuerySet{};
  long lineNumber = 0;
  return ForEachLine(text, [&](std::string_view line) {
    ++lineNumber;
    if (line.empty()) return true;
    const std::size_t tab1 = line.find('\t');
    // The outer tabs delimit the text, which may hold tabs itself. W3<TAB>SMITH<TAB>12 has them at
    // 2 and 8: five characters of text, expected count 12. With a single tab both positions are
    // equal and the line is refused.
    const std::size_t tab2 = line.rfind('\t');
    const std::string_view tag = line.substr(0, tab1);
    if (tab1 == std::string_view::npos || tab2 == tab1 || (tag != "W3" && tag != "W4")) {
      error = path + ":" + std::to_string(lineNumber) + ": not a W3 or W4 query line";
      return false;
    }
    Query q{std::string(line.substr(tab1 + 1, tab2 - tab1 - 1)),
            std::atol(std::string(line.substr(tab2 + 1)).c_str())};
    (tag == "W3" ? out.AuthorPrefixes : out.Texts).push_back(std::move(q));
    return true;
  });
}

AddResult AddReferences(const std::vector<InputRecord>& references, AddFlush flush) {
  AddResult result;
  for (const InputRecord& reference : references) {
    FillRecord(app::RecordBuffer, reference);
    std::int32_t r = 0;
    if (!refdb::AddRecord(app::RecordBuffer, r)) {
      // Kept before the flush below, which runs after a failed add as well.
      result.Error = recstore::IsamError;
      break;
    }
    ++result.Added;
    // Counts from an empty database, where the first record is expected in slot 1.
    if (r != result.Added) ++result.OutOfOrder;
    if (flush == AddFlush::Counted) refdb::CountedFlush();
  }
  const auto flushStart = std::chrono::steady_clock::now();
  refdb::FlushNow();
  result.FlushSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - flushStart).count();
  return result;
}

KeyCount CountKeyEntries(int key) {
  KeyCount count;
  recstore::KeyRewind(refdb::Database, key);
  std::int32_t r = 0;
  std::string text, previous;
  for (;;) {
    recstore::KeyNext(refdb::Database, key, r, text);
    if (!recstore::IsamSuccess) break;
    // Equal keys come one after another, so A, A, B gives 3 entries and 2 texts. The test for the
    // first entry lets an empty first key count as a text.
    if (count.Entries == 0 || text != previous) {
      ++count.Texts;
      previous = text;
    }
    ++count.Entries;
  }
  return count;
}

PrefixSearchResult SearchAuthorPrefixes(const std::vector<Query>& queries) {
  PrefixSearchResult result;
  std::string text;
  for (const Query& q : queries) {
    const std::string prefix = refdb::UpperText(q.Text);
    std::int32_t r = 0;
    // Goes in as the text to look for and comes back as the key found, hence the separate prefix
    // for the comparison.
    text = prefix;
    long n = 0;
    recstore::KeySearch(refdb::Database, refdb::AuthorKeyNumber, r, text);
    while (recstore::IsamSuccess && StartsWith(text, prefix)) {
      recstore::RecordGet(refdb::Database, r, app::RecordBuffer.data());
      if (!recstore::IsamSuccess) break;
      ++n;
      for (const refdb::FieldInfo& info : refdb::Fields)
        result.FieldBytes += refdb::FieldView(app::RecordBuffer, info.Id).size();
      // Sets the status and the key that the loop condition tests next; the first key without the
      // prefix ends the walk.
      recstore::KeyNext(refdb::Database, refdb::AuthorKeyNumber, r, text);
    }
    result.Matches += n;
    if (n != q.Expected) ++result.Mismatches;
  }
  return result;
}

TextScanResult CountRecordsContaining(const std::vector<Query>& queries) {
  TextScanResult result;
  for (const Query& q : queries) {
    const std::string query = refdb::UpperText(q.Text);
    const refdb::FieldScan scan(refdb::KindFull, query);
    long n = 0;
    const std::int32_t slots = recstore::RecordSlots(refdb::Database);
    for (std::int32_t r = 1; r < slots; ++r) {
      recstore::RecordGet(refdb::Database, r, app::RecordBuffer.data());
      if (!recstore::IsamSuccess || !refdb::RecordIsLive(app::RecordBuffer)) continue;
      // An empty query matches nothing, though its records are still read.
      if (!query.empty() && scan.Contains(app::RecordBuffer)) ++n;
    }
    result.Counts.push_back(n);
    // Counts queries, not records: 3 found where 5 were expected adds 1.
    if (n != q.Expected) ++result.Mismatches;
  }
  return result;
}

}  // namespace workload
