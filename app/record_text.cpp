#include "app/record_text.h"

#include "app/state.h"

namespace exports {

bool ClassSwitch = true;
bool SubjectSwitch = true;
bool DescriptorSwitch = true;

void ResetRecordTextSwitches() {
  ClassSwitch = true;
  SubjectSwitch = true;
  DescriptorSwitch = true;
}

bool IsLabelledMode(std::string_view mode) { return mode == "L" || mode == "l"; }

namespace {

using refdb::Field;

class LineBuilder {
 public:
  LineBuilder(const refdb::Record& record, bool labelled) : record_(record), labelled_(labelled) {}

  // The field behind its prefix (the export label in labelled mode, `indent` in plain mode),
  // only when the field is not empty.
  void Add(Field field, std::string_view indent = {}) {
    std::string_view text = refdb::FieldView(record_, field);
    if (text.empty()) return;
    std::string line(labelled_ ? refdb::InfoOf(field).ExportLabel : indent);
    line += text;
    lines_.push_back(std::move(line));
  }
  void AddLine(std::string line) { lines_.push_back(std::move(line)); }
  bool Empty(Field field) const { return refdb::FieldView(record_, field).empty(); }
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  const refdb::Record& record_;
  bool labelled_;
  std::vector<std::string> lines_;
};

constexpr std::string_view kIndent = "     ";

}  // namespace

std::vector<std::string> RecordTextLines(const refdb::Record& record, std::string_view mode) {
  const bool labelled = IsLabelledMode(mode);
  LineBuilder out(record, labelled);
  out.AddLine(labelled ? "**" : "");
  // A second author or title line is written only behind a first one.
  if (!out.Empty(Field::A1)) {
    out.Add(Field::A1);
    out.Add(Field::A2);
  }
  if (!out.Empty(Field::T1)) {
    out.Add(Field::T1, kIndent);
    out.Add(Field::T2);
    out.Add(Field::T3);
  }
  out.Add(Field::PB);
  if (!labelled) out.AddLine("");
  if (ClassSwitch) out.Add(Field::CL, kIndent);
  if (SubjectSwitch) out.Add(Field::SU, kIndent);
  if (DescriptorSwitch) out.Add(Field::DE, kIndent);
  for (Field note : {Field::N1, Field::N2, Field::N3, Field::N4, Field::N5, Field::N6})
    out.Add(note, kIndent);
  if (!labelled) out.AddLine("");
  return out.Take();
}

void WriteRecordText(std::string_view mode, app::TextFileWriter& out) {
  for (const std::string& line : RecordTextLines(app::RecordBuffer, mode)) out.WriteLine(line);
}

}  // namespace exports
