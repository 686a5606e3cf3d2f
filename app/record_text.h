// The program's record text state: the three record text switches and the field selection of
// the user-selected export, one of each for the whole program, and the record text of
// app::RecordBuffer under them (report/record_text.h says what the text holds).
//
// The switches are on at program start and keep the last value set: the listings and the
// user-selected export set them, and every later record text (the SaveFile's included) follows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "refdb/record.h"
#include "report/context.h"
#include "report/record_text.h"
#include "report/text_sink.h"

namespace exports {

extern report::RecordTextSwitches TextSwitches;
extern report::FieldSelection Selection;

// All three switches on (their value at program start).
void ResetRecordTextSwitches();

// What the report writers read and set: app::RecordBuffer and the two above.
report::Context Reports();

// The lines of the record text of `record` under the current switches, without line ends.
std::vector<std::string> RecordTextLines(const refdb::Record& record, std::string_view mode);

// Writes the record text of app::RecordBuffer to `out`.
void WriteRecordText(std::string_view mode, report::TextSink& out);

}  // namespace exports
