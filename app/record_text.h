// The record text: how the record in app::RecordBuffer is written into a text file by the
// listings, the SaveFile and the reference-list generator, and the three program-wide switches
// that decide whether it includes the CL, SU and DE lines.
//
// The switches are on at program start and keep the last value set: the listings and the
// user-selected export set them, and every later record text (the SaveFile's included) follows.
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
// texts are written as stored: nothing is trimmed or wrapped. Lines end in CR LF (the writer's).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/text_file.h"
#include "refdb/record.h"

namespace exports {

extern bool ClassSwitch;
extern bool SubjectSwitch;
extern bool DescriptorSwitch;

// All three switches on (their value at program start).
void ResetRecordTextSwitches();

// True for the mode text "L" in either case.
bool IsLabelledMode(std::string_view mode);

// The lines of the record text of `record` under the current switches, without line ends.
std::vector<std::string> RecordTextLines(const refdb::Record& record, std::string_view mode);

// Writes the record text of app::RecordBuffer to `out`, one line each.
void WriteRecordText(std::string_view mode, app::TextFileWriter& out);

}  // namespace exports
