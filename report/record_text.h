// The record text: how a record is written into a text file by the listings, the SaveFile and
// the reference-list generator, and the three switches that decide whether it includes the CL,
// SU and DE lines.
//
// Plain mode (any mode text other than "L"):
//   empty line; A1, then A2 (both only when A1 is not empty); five blanks and T1, then T2 and
//   T3 unindented (only when T1 is not empty); PB; empty line (always); five blanks and CL, SU,
//   DE (each with its switch on); five blanks and N1 .. N6; empty line (always).
// Labelled mode ("L" in either case):
//   "**"; "A1: " A1, "A2: " A2 (only when A1 is not empty); "T1: " T1, "T2: " T2, "T3: " T3
//   (only when T1 is not empty); "PB: " PB; "CL: ", "SU: ", "DE: " each with its switch on;
//   "N1: " .. "N6: ". No closing empty line.
// Every line other than the ones marked always is written only for a non-empty field. Field
// texts are written as stored: nothing is trimmed or wrapped. Lines end in CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "refdb/record.h"
#include "report/text_sink.h"

namespace report {

// All on is their value at program start.
struct RecordTextSwitches {
  bool Class = true;
  bool Subject = true;
  bool Descriptor = true;
};

// True for the mode text "L" in either case.
bool IsLabelledMode(std::string_view mode);

// Appends the record text of `record`, each line ended by CR LF.
void AppendRecordText(const refdb::Record& record, std::string_view mode,
                      const RecordTextSwitches& switches, std::string& out);

// The lines of the record text, without line ends.
std::vector<std::string> RecordTextLines(const refdb::Record& record, std::string_view mode,
                                         const RecordTextSwitches& switches);

// The record text of `record` written to `out` in one piece.
void WriteRecordText(const refdb::Record& record, std::string_view mode,
                     const RecordTextSwitches& switches, TextSink& out);

}  // namespace report
