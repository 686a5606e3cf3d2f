// The field mapping: an outside reference into the fifteen fields of a record, and back.
//
//   group   fields    what goes there
//   ------  --------  ----------------------------------------------------------------------
//   author  A1, A2    the authors as "Family, Given; Family, Given" (the editors, followed by
//                     " (ed.)", when there are no authors)
//   title   T1 .. T3  the title, and ": " and the subtitle when there is one
//   imprint PB        an article: "Journal vol(no):pages, year"; anything else:
//                     "Place: Publisher, year, pp. pages"; each part only when present
//   class   CL        the call number
//   subject SU        the subject heading
//   terms   DE        the keywords joined by "; " (by ";" when only that keeps them all), as
//                     many as keep DE within 60 characters and eight terms (DE is split
//                     into terms at blanks, commas, semicolons)
//   notes   N1 .. N6  one item per line, each continued on the next lines when long:
//                     "DOI: ", "URL: ", "ISBN: ", "ISSN: ", "In: " (the containing book or
//                     proceedings), "Ed.: " (editors beside authors), "Note: ", "Key: " (the
//                     source's key and kind, "smith2020 (article)"), "Abstract: " last
//
// A group's text is written into its fields word by word (a DOI or URL character by
// character); what does not fit the group's last field is cut. Text is converted to code page
// 437: characters it lacks are transliterated or, failing that, dropped. The mapped record
// says which fields were cut and which characters were changed, so nothing is lost silently.
//
// Reading a record back reverses the mapping: A1 and A2 split at "; " (a line break counts as
// one when A1 ends with ";", as the mapping writes it, or when both lines hold a name, as a
// user types them), a trailing " (ed.)" making editors, a name without a comma kept whole; year, pages, volume, number and the
// journal or place and publisher parsed out of PB; labelled note lines back into their items,
// unlabelled ones after an item continuing it, unlabelled ones before any item the note.
//
// A record given as its fifteen fields (the CSV with A1..N6 columns, the delimited export)
// maps field for field.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "interchange/entry.h"
#include "refdb/record.h"

namespace interchange {

struct MappedRecord {
  refdb::Record Record{};
  std::vector<std::string> CutFields;  // "T3", "N6", "DE" ...: the last field of a cut group
  std::vector<std::string> LeftOut;    // entry parts with no place in the record ("volume")
  int Transliterated = 0;              // characters replaced by a code page 437 stand-in
  int Dropped = 0;                     // characters with no stand-in, left out
  std::string ChangedCharacters;       // each such character once, in UTF-8, in text order
  // Nothing but the source's key (or nothing at all) for A1, A2, T1..T3, PB and N1: the
  // record ADD would not file.
  bool Blank = false;
  bool Lossless() const {
    return CutFields.empty() && LeftOut.empty() && Transliterated == 0 && Dropped == 0;
  }
};

using FieldTexts = std::array<std::string, refdb::FieldCount>;  // UTF-8, record order

MappedRecord EntryToRecord(const Entry& entry);
MappedRecord FieldsToRecord(const FieldTexts& fields);

Entry RecordToEntry(const refdb::Record& record);
FieldTexts RecordToFields(const refdb::Record& record);

}  // namespace interchange
