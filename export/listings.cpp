#include "export/listings.h"

#include <cstdint>

#include "app/dialogs.h"
#include "app/record_text.h"
#include "app/state.h"
#include "export/key_walk.h"
#include "export/sort_window.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/rebuild.h"

namespace exports {

long WriteListing(int key, std::string_view mode, app::TextFileWriter& out,
                  refdb::ProgressObserver* observer) {
  if (key == refdb::SortKeyNumber) refdb::BuildSortIndex("AT", app::RecordBuffer, observer);
  const bool labelled = mode == "LB";
  return WalkWholeKey(key, [&] {
    if (labelled) {
      ResetRecordTextSwitches();
      WriteRecordText("L", out);
    } else {
      ClassSwitch = true;
      WriteRecordText("NONE", out);
    }
    return true;
  });
}

void ListByKey(int key, std::string_view mode, std::string_view fileName) {
  app::TextFileWriter out(fileName, app::TextFileWriter::Mode::Create);
  SortingWindow sorting;
  WriteListing(key, mode, out, &sorting);
  out.Close();
}

std::string DelimitedLine(const refdb::Record& record) {
  std::string line;
  for (const refdb::FieldInfo& info : refdb::Fields) {
    // A double quote inside a field would end the quoted field early for every reader of the
    // file, so each field's quotes become apostrophes, the authors, class and subject included.
    std::string text = app::ReplaceAll(refdb::FieldView(record, info.Id), "\"", "'");
    if (!line.empty()) line += ',';
    line += '"';
    line += text;
    line += '"';
  }
  return line;
}

long WriteDelimitedTo(app::TextFileWriter& out) {
  long lines = 0;
  const std::int32_t slots = recstore::RecordSlots(refdb::Database);
  // The loop runs on the program's current record number, which stands on the last slot
  // afterwards; without records it keeps its value.
  for (std::int32_t r = 1; r < slots; ++r) {
    app::CurrentRecordNumber = r;
    recstore::RecordGet(refdb::Database, r, app::RecordBuffer.data());
    if (!recstore::IsamSuccess || !refdb::RecordIsLive(app::RecordBuffer)) continue;
    out.WriteLine(DelimitedLine(app::RecordBuffer));
    ++lines;
  }
  return lines;
}

void WriteDelimited(std::string_view fileName) {
  app::TextFileWriter out(fileName, app::TextFileWriter::Mode::Create);
  WriteDelimitedTo(out);
  out.Close();
}

TermListCounts WriteTermListTo(app::TextFileWriter& out) {
  TermListCounts counts;
  out.WriteLine("                   DESCRIPTOR TERMS USED IN KARD5.DAT");
  out.WriteLine("   [#] = number of times term appears in file as descriptor (keyword)");
  out.WriteLine("   ------------------------------------------------------------------");
  out.WriteLine();

  // A term is complete when an entry with another text follows; the left term of a line waits
  // in `left` for its right neighbour. Only the previous term and its count are held.
  std::string left;
  int leftTermLength = 0;
  auto emit = [&](const std::string& term, long count) {
    std::string entry = term + " [" + app::NumberText(static_cast<std::int32_t>(count)) + "]";
    if (counts.Terms % 2 == 0) {
      left = entry;
      leftTermLength = static_cast<int>(term.size());
    } else {
      out.WriteLine(left + app::Blanks(45 - leftTermLength) + entry);
      left.clear();
    }
    ++counts.Terms;
  };

  // The entries are walked in place, page by page; the terms are counted as they pass.
  std::string term;
  long count = 0;
  recstore::KeyWalk(refdb::Database, refdb::TermKeyNumber,
                    [&](std::int32_t, std::string_view text) {
                      ++counts.Entries;
                      if (count > 0 && text == term) {
                        ++count;
                        return true;
                      }
                      if (count > 0) emit(term, count);
                      term.assign(text);
                      count = 1;
                      return true;
                    });
  if (count > 0) emit(term, count);
  if (counts.Terms % 2 == 1) {
    // The lone last term ends its line at its count.
    out.WriteLine(left);
  }
  return counts;
}

void WriteTermList(std::string_view fileName) {
  app::TextFileWriter out(fileName, app::TextFileWriter::Mode::Create);
  WriteTermListTo(out);
  out.Close();
}

}  // namespace exports
