#include "report/listings.h"

#include <algorithm>

#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/rebuild.h"
#include "report/record_walk.h"

namespace report {

long WriteListing(const Context& context, int key, std::string_view mode, TextSink& out,
                  refdb::ProgressObserver* observer) {
  if (key == refdb::SortKeyNumber) refdb::BuildSortIndex("AT", context.Buffer, observer);
  const bool labelled = mode == "LB";
  RecordTextSwitches& switches = context.Switches;
  const std::string_view textMode = labelled ? "L" : "NONE";
  // One record's text at a time, in a buffer that keeps its room from record to record.
  std::string text;
  return WalkWholeKey(key, context.Buffer, [&] {
    if (labelled)
      switches = RecordTextSwitches{};
    else
      switches.Class = true;
    text.clear();
    AppendRecordText(context.Buffer, textMode, switches, text);
    out.Write(text);
    return true;
  });
}

std::string DelimitedLine(const refdb::Record& record) {
  std::string line;
  for (const refdb::FieldInfo& info : refdb::Fields) {
    // A double quote inside a field would end the quoted field early for every reader of the
    // file, so each field's quotes become apostrophes, the authors, class and subject included.
    const std::size_t start = line.size() + (line.empty() ? 1 : 2);
    if (!line.empty()) line += ',';
    line += '"';
    line += refdb::FieldView(record, info.Id);
    std::replace(line.begin() + static_cast<std::ptrdiff_t>(start), line.end(), '"', '\'');
    line += '"';
  }
  return line;
}

DelimitedCounts WriteDelimited(const Context& context, TextSink& out) {
  DelimitedCounts counts;
  const std::int32_t slots = recstore::RecordSlots(refdb::Database);
  for (std::int32_t r = 1; r < slots; ++r) {
    counts.LastSlot = r;
    recstore::RecordGet(refdb::Database, r, context.Buffer.data());
    if (!recstore::IsamSuccess || !refdb::RecordIsLive(context.Buffer)) continue;
    out.WriteLine(DelimitedLine(context.Buffer));
    ++counts.Lines;
  }
  return counts;
}

TermListCounts WriteTermList(TextSink& out) {
  TermListCounts counts;
  out.WriteLine("                   DESCRIPTOR TERMS USED IN KARD5.DAT");
  out.WriteLine("   [#] = number of times term appears in file as descriptor (keyword)");
  out.WriteLine("   ------------------------------------------------------------------");
  out.WriteLine();

  // The left term of a line waits in `left` for its right neighbour.
  std::string left;
  std::size_t leftTermLength = 0;
  auto emit = [&](std::string_view term, long count) {
    std::string entry(term);
    entry += " [" + std::to_string(static_cast<std::int32_t>(count)) + "]";
    if (counts.Terms % 2 == 0) {
      left = entry;
      leftTermLength = term.size();
    } else {
      left.append(leftTermLength < 45 ? 45 - leftTermLength : 0, ' ');
      out.WriteLine(left + entry);
      left.clear();
    }
    ++counts.Terms;
  };

  // The entries are walked in place, page by page, each term's entries counted together.
  recstore::KeyWalkRuns(refdb::Database, refdb::TermKeyNumber,
                        [&](std::string_view term, long count) {
                          counts.Entries += count;
                          emit(term, count);
                          return true;
                        });
  if (counts.Terms % 2 == 1) {
    // The lone last term ends its line at its count.
    out.WriteLine(left);
  }
  return counts;
}

}  // namespace report
