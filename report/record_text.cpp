/*
 * Builds the text form of one record, plain or labelled, through a single generator. EachLine
 * decides which lines exist and in what order, and passes each one to a callback as a prefix and a
 * text. AppendRecordText and RecordTextLines differ just in what their callback does with the two
 * parts, so a change to the layout in EachLine reaches both.
 */
#include "report/record_text.h"

namespace report {

bool IsLabelledMode(std::string_view mode) { return mode == "L" || mode == "l"; }

namespace {

using refdb::Field;

constexpr std::string_view kIndent = "     ";

// Calls line(prefix, text) for each line of the record text in order; a line of its own (the
// "**", the empty lines) comes as an empty prefix with its text.
template <class Line>
void EachLine(const refdb::Record& record, std::string_view mode,
              const RecordTextSwitches& switches, Line&& line) {
  const bool labelled = IsLabelledMode(mode);
  auto add = [&](Field field, std::string_view indent = {}) {
    // Returning here for an empty field keeps a label or an indent from standing alone on a line.
    // In labelled mode the indent is ignored.
    std::string_view text = refdb::FieldView(record, field);
    if (text.empty()) return;
    line(labelled ? std::string_view(refdb::InfoOf(field).ExportLabel) : indent, text);
  };
  auto empty = [&](Field field) { return refdb::FieldView(record, field).empty(); };

  // In plain mode both parts are empty, which gives the leading empty line. A1 "Doe" and T1
  // "Trees" alone make five plain lines (empty, author, indented title, empty, empty) but three
  // labelled ones.
  line(std::string_view(), labelled ? std::string_view("**") : std::string_view());
  // A second author or title line is written only behind a first one.
  if (!empty(Field::A1)) {
    add(Field::A1);
    add(Field::A2);
  }
  if (!empty(Field::T1)) {
    add(Field::T1, kIndent);
    add(Field::T2);
    add(Field::T3);
  }
  add(Field::PB);
  if (!labelled) line(std::string_view(), std::string_view());
  if (switches.Class) add(Field::CL, kIndent);
  if (switches.Subject) add(Field::SU, kIndent);
  if (switches.Descriptor) add(Field::DE, kIndent);
  for (Field note : {Field::N1, Field::N2, Field::N3, Field::N4, Field::N5, Field::N6})
    add(note, kIndent);
  if (!labelled) line(std::string_view(), std::string_view());
}

}  // namespace

// Adds to what `out` already holds; a caller that reuses the string clears it between records.
void AppendRecordText(const refdb::Record& record, std::string_view mode,
                      const RecordTextSwitches& switches, std::string& out) {
  EachLine(record, mode, switches, [&](std::string_view prefix, std::string_view text) {
    out.append(prefix);
    out.append(text);
    out.append("\r\n");
  });
}

std::vector<std::string> RecordTextLines(const refdb::Record& record, std::string_view mode,
                                         const RecordTextSwitches& switches) {
  std::vector<std::string> lines;
  EachLine(record, mode, switches, [&](std::string_view prefix, std::string_view text) {
    // Copied into a string of its own, so the lines stay valid when the record buffer is read into
    // again.
    std::string line(prefix);
    line.append(text);
    lines.push_back(std::move(line));
  });
  return lines;
}

void WriteRecordText(const refdb::Record& record, std::string_view mode,
                     const RecordTextSwitches& switches, TextSink& out) {
  std::string text;
  AppendRecordText(record, mode, switches, text);
  out.Write(text);
}

}  // namespace report
