// Comma-separated files (RFC 4180: fields in double quotes where they hold a comma, a quote or
// a line end, "" for a quote inside, CR LF between rows).
//
// Read: a header row naming the fifteen fields (A1 .. N6, any order, any case) gives records
// field for field; a header row of common column names (author, title, year, journal, doi ...;
// see the table in csv.cpp) gives entries; no header and fifteen fields a row is the
// program's own delimited export. A file that is not valid UTF-8 is read as code page 437, as
// the delimited export writes it. A row with another number of fields than the header is
// refused with its line.
//
// Write: the header A1,A2,T1,T2,T3,PB,CL,SU,DE,N1,..,N6 and one row per record, in UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interchange/entry.h"

namespace interchange {

ReadResult ReadCsv(std::string_view text);

std::string CsvHeader();
// One row from the fifteen field texts (UTF-8), ended by CR LF.
std::string CsvRow(const std::vector<std::string>& cells);

}  // namespace interchange
