// The four formats by name and by content, reading a whole file's text, and writing records
// one after another with unique keys.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "interchange/entry.h"
#include "refdb/record.h"

namespace interchange {

enum class Format { Bibtex, Ris, CslJson, Csv };

// "bibtex" (also "biblatex", "bib"), "ris", "csljson" (also "json", "csl-json"), "csv".
std::optional<Format> FormatByName(std::string_view name);
std::string_view FormatName(Format format);

// The format a file's content shows (a JSON array or object, an "@type{" entry, a "TY  - "
// line); the extension (.bib, .ris, .json, .csv) decides what the content leaves open, and
// what is left is taken as CSV when it has a comma in its first line.
std::optional<Format> DetectFormat(std::string_view content, std::string_view fileName);

ReadResult ReadEntries(Format format, std::string_view content);
// The same entries one at a time; `content` must outlive the reader. BibTeX, the format of
// large libraries, is read entry by entry; the others are read whole and then handed out.
std::unique_ptr<EntryReader> OpenEntries(Format format, std::string_view content);

// Writes records in one format: Begin, one Add per record, End. Keys are the record's own
// ("Key: " note) where it has one and it is free, else the first author's family name and the
// year; a key already given gets "a", "b", ... appended.
class RecordWriter {
 public:
  explicit RecordWriter(Format format) : format_(format) {}
  std::string Begin();
  std::string Add(const refdb::Record& record);
  std::string End();

 private:
  std::string UniqueKey(const Entry& entry);
  Format format_;
  std::set<std::string> used_;
  int written_ = 0;
};

}  // namespace interchange
