// The outside reference: what the BibTeX, RIS, CSL-JSON and CSV readers produce and the writers
// consume, before it is mapped into the fifteen fields of a record (interchange/mapping.h).
//
// Every text is UTF-8, already free of the format's own escapes (LaTeX macros, JSON escapes,
// CSV quoting). Empty means absent.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace interchange {

struct Name {
  std::string Family;   // "van Gogh"
  std::string Given;    // "Vincent"
  std::string Literal;  // an institution or a name that is not to be split
  bool operator==(const Name&) const = default;
};

struct Entry {
  // Lower-case kind in BibTeX's words: article, book, incollection, inproceedings,
  // phdthesis, mastersthesis, techreport, misc, ...
  std::string Type;
  std::string Key;  // the source's own key (BibTeX key, RIS ID, CSL id)
  std::vector<Name> Authors;
  std::vector<Name> Editors;
  std::string Title;
  std::string Subtitle;
  std::string Container;  // journal of an article; book or proceedings of a chapter or paper
  std::string Volume;
  std::string Number;
  std::string Pages;
  std::string Year;
  std::string Publisher;
  std::string Place;
  std::string Doi;
  std::string Url;
  std::string Isbn;
  std::string Issn;
  std::string CallNumber;
  std::string Subject;
  std::vector<std::string> Keywords;
  std::string Note;
  std::string Abstract;

  // When the source gives a record's fifteen fields themselves (A1 .. N6, UTF-8), they are
  // here and the parts above are empty.
  std::vector<std::string> RecordFields;

  // Where the entry starts in its file (1-based line), for messages.
  int Line = 0;
  bool operator==(const Entry& o) const;
};

// A refused entry or a problem the reader met: the line it is about and what is wrong.
struct ReadError {
  int Line = 0;
  std::string Message;
};

struct ReadResult {
  std::vector<Entry> Entries;
  std::vector<ReadError> Errors;
};

// A file's entries one at a time, so that an import need not hold them all at once. What the
// reader refused and how many entries there are is known as soon as it is made; `Next` gives
// the entries in file order and false after the last. The text it reads must outlive it.
class EntryReader {
 public:
  virtual ~EntryReader() = default;
  const std::vector<ReadError>& Errors() const { return errors_; }
  virtual std::size_t Count() const = 0;
  virtual bool Next(Entry& entry) = 0;

 protected:
  std::vector<ReadError> errors_;
};

// The reader over what a whole-file reader returned.
std::unique_ptr<EntryReader> ReaderOf(ReadResult result);
// Every entry of a reader, and its errors.
ReadResult ReadAll(EntryReader& reader);

// The name as "Family, Given" (or the literal, or the family name alone).
std::string NameText(const Name& name);
// Splits "Family, Given" / "Given Family" / "{Literal}" forms: a text with a comma is family
// before it; one without is the last word as the family name, with the particles (von, van, de,
// der, du, la, le, di, da) before it joined to it.
Name ParseName(std::string_view text);

// Text helpers shared by the readers.
// Drops a UTF-8 byte-order mark and turns CR LF and bare CR into LF.
std::string NormaliseText(std::string_view raw);
std::string Trim(std::string_view text);
std::string_view TrimView(std::string_view text);
// Runs of white space (blanks, tabs, line ends) become one blank; the ends are trimmed.
std::string CollapseSpace(std::string_view text);
// The same on a text in place.
void CollapseSpaceIn(std::string& text);
std::string Lower(std::string_view text);

}  // namespace interchange
