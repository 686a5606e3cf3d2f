// What the report writers read and leave behind beside the open database (refdb::Database):
// the record buffer each record is read into (it holds the last one afterwards), the record
// text switches and the field selection of the user-selected export. The program keeps one of
// each for all its screens (app/record_text.h); a test or a tool passes its own.
#pragma once

#include "refdb/record.h"
#include "report/record_text.h"

namespace report {

// The field groups of the user-selected export beside the record text switches (CL, SU, DE).
struct FieldSelection {
  bool Author = false;     // A1 A2
  bool Title = false;      // T1 T2 T3
  bool Publisher = false;  // PB
  bool Notes = false;      // N1 .. N6
};

struct Context {
  refdb::Record& Buffer;
  RecordTextSwitches& Switches;
  FieldSelection& Selection;
};

}  // namespace report
