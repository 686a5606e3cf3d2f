/*
 * Keeps the one program-wide copy of the switches and the field selection and passes them, with
 * app::RecordBuffer, to the report functions, so a change made through Reports() or directly shows
 * in every later record text.
 */
#include "app/record_text.h"

#include "app/state.h"

namespace exports {

report::RecordTextSwitches TextSwitches;
report::FieldSelection Selection;

void ResetRecordTextSwitches() { TextSwitches = report::RecordTextSwitches{}; }

report::Context Reports() { return {app::RecordBuffer, TextSwitches, Selection}; }

std::vector<std::string> RecordTextLines(const refdb::Record& record, std::string_view mode) {
  return report::RecordTextLines(record, mode, TextSwitches);
}

void WriteRecordText(std::string_view mode, report::TextSink& out) {
  report::WriteRecordText(app::RecordBuffer, mode, TextSwitches, out);
}

}  // namespace exports
