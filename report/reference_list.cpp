/*
 * Picks the records that match a typed query and writes them as a reference list.
 * WriteMatchingReferences walks the sort index, asks ReferenceMatches about each record in the
 * shared buffer and sends the hits to the brief or the full writer. The record text switches are
 * shared state: they are set before the walk, read during it and turned on again afterwards.
 */
#include "report/reference_list.h"

#include <string>

#include "refdb/keys.h"
#include "report/record_walk.h"

namespace report {

using refdb::Field;

namespace {

// The query must already be upper-cased, as only the field is converted here. An empty query is
// found at position 0 of any text, so it matches even an empty field.
bool Contains(const refdb::Record& record, Field field, std::string_view upperQuery) {
  return refdb::UpperText(refdb::FieldView(record, field)).find(upperQuery) != std::string::npos;
}

}  // namespace

bool ReferenceMatches(int field, std::string_view query, const refdb::Record& record) {
  const std::string upperQuery = refdb::UpperText(query);
  switch (field) {
    case 1: return refdb::UpperText(refdb::FieldView(record, Field::A1)).starts_with(upperQuery);
    case 2: return Contains(record, Field::T1, upperQuery);
    case 3: return Contains(record, Field::PB, upperQuery);
    case 4: return Contains(record, Field::CL, upperQuery);
    case 5: return Contains(record, Field::SU, upperQuery);
    case 6: return Contains(record, Field::DE, upperQuery);
    case 7:
      // The notes are tested one by one, so a phrase running from the end of N1 into N2 is not
      // found.
      for (Field note : {Field::N1, Field::N2, Field::N3, Field::N4, Field::N5, Field::N6})
        if (Contains(record, note, upperQuery)) return true;
      return false;
    default: return false;
  }
}

void WriteBriefCitation(const refdb::Record& record, TextSink& out) {
  out.WriteLine();
  std::string authors(refdb::FieldView(record, Field::A1));
  if (!refdb::FieldView(record, Field::A2).empty()) {
    authors += ' ';
    authors += refdb::FieldView(record, Field::A2);
  }
  // Written without a test: a record with no authors still gets this line, empty.
  out.WriteLine(authors);
  if (!refdb::FieldView(record, Field::T1).empty())
    out.WriteLine("    " + std::string(refdb::FieldView(record, Field::T1)));
  for (Field field : {Field::T2, Field::T3, Field::PB})
    if (!refdb::FieldView(record, field).empty()) out.WriteLine(refdb::FieldView(record, field));
}

long WriteMatchingReferences(const Context& context, int field, std::string_view query,
                             char format, TextSink& out) {
  // Only 'A' turns the switches off. 'B' turns them on too, but the brief citation does not read
  // them.
  const bool on = format != 'A';
  context.Switches.Class = context.Switches.Subject = context.Switches.Descriptor = on;
  // A counter as wide as the record numbers: a count that wrapped would report a full file as
  // one without matches.
  long count = 0;
  WalkFromBlank(refdb::SortKeyNumber, context.Buffer, [&] {
    if (ReferenceMatches(field, query, context.Buffer)) {
      ++count;
      if (format == 'B')
        WriteBriefCitation(context.Buffer, out);
      else
        WriteRecordText(context.Buffer, "ASCII", context.Switches, out);
    }
    return true;
  });
  context.Switches = RecordTextSwitches{};
  return count;
}

}  // namespace report
