/*
 * Picks the format by name or by content, passes the text to that format's reader, and writes
 * records out again. Reading goes through a plain switch; only BibTeX has a reader of its own for
 * one entry at a time. The writer returns pieces of text that the caller joins in the order Begin,
 * Add for each record, End. Between the calls it keeps the keys given out and the number of
 * records written, which decide key suffixes and separators, so one writer serves one output.
 */
#include "interchange/formats.h"

#include <cctype>

#include "interchange/bibtex.h"
#include "interchange/csljson.h"
#include "interchange/csv.h"
#include "interchange/mapping.h"
#include "interchange/ris.h"
#include "refdb/charset.h"

namespace interchange {

std::optional<Format> FormatByName(std::string_view raw) {
  const std::string name = Lower(raw);
  if (name == "bibtex" || name == "biblatex" || name == "bib") return Format::Bibtex;
  if (name == "ris") return Format::Ris;
  if (name == "csljson" || name == "csl-json" || name == "json") return Format::CslJson;
  if (name == "csv") return Format::Csv;
  return std::nullopt;
}

// Each name returned here is accepted by FormatByName, so a format can be stored as text and read
// back.
std::string_view FormatName(Format format) {
  switch (format) {
    case Format::Bibtex: return "bibtex";
    case Format::Ris: return "ris";
    case Format::CslJson: return "csljson";
    case Format::Csv: return "csv";
  }
  return "";
}

namespace {

// Wants "@", at least one letter, optional white space and then "{" or "(". An "@" followed by
// letters and a dot, as in a mail address, does not count, and the search goes on at the next "@".
bool HasBibtexEntry(std::string_view text) {
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    std::size_t i = at + 1;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    if (i == at + 1) continue;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '{' || text[i] == '(')) return true;
  }
  return false;
}

// The tag must stand at the very start of a line. Lines are cut at LF only, so the text has to be
// normalised before.
bool HasRisLine(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.substr(0, 6) == "TY  - " || line.substr(0, 5) == "TY  -") return true;
    at = end + 1;
  }
  return false;
}

// A dot before the last slash belongs to a directory: "refs.d/list" has no extension, while
// "refs.d/list.bib" has "bib".
std::string_view Extension(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  return fileName.substr(dot + 1);
}

}  // namespace

std::optional<Format> DetectFormat(std::string_view raw, std::string_view fileName) {
  // Only the first 65536 bytes are looked at, which bounds the work on large files. Normalising
  // also drops a byte-order mark that would hide an opening bracket from the JSON test.
  const std::string text = NormaliseText(raw.substr(0, 1 << 16));
  const std::string extension = Lower(Extension(fileName));
  std::optional<Format> hinted;
  if (extension == "bib" || extension == "bibtex") hinted = Format::Bibtex;
  if (extension == "ris") hinted = Format::Ris;
  if (extension == "json") hinted = Format::CslJson;
  if (extension == "csv") hinted = Format::Csv;

  const std::string start = Trim(text.substr(0, 64));
  const bool json = !start.empty() && (start.front() == '[' || start.front() == '{');
  const bool bib = HasBibtexEntry(text);
  const bool ris = HasRisLine(text);
  // A single sign in the content outweighs the extension: BibTeX entries in a file named .csv are
  // read as BibTeX. With several signs, such as a JSON abstract quoting "@book{", or with none,
  // the extension decides. Without a known extension the order is JSON, RIS, BibTeX.
  const int shown = static_cast<int>(json) + static_cast<int>(bib) + static_cast<int>(ris);
  if (shown == 1 && json) return Format::CslJson;
  if (shown == 1 && bib) return Format::Bibtex;
  if (shown == 1 && ris) return Format::Ris;
  if (hinted) return hinted;
  if (json) return Format::CslJson;
  if (ris) return Format::Ris;
  if (bib) return Format::Bibtex;
  const std::size_t lineEnd = text.find('\n');
  if (text.substr(0, lineEnd).find(',') != std::string::npos) return Format::Csv;
  return std::nullopt;
}

// The results differ in what they hold on to: the reader from ReaderOf owns its entries, while the
// BibTeX one is opened on the content itself.
std::unique_ptr<EntryReader> OpenEntries(Format format, std::string_view content) {
  if (format == Format::Bibtex) return OpenBibtex(content);
  return ReaderOf(ReadEntries(format, content));
}

ReadResult ReadEntries(Format format, std::string_view content) {
  switch (format) {
    case Format::Bibtex: return ReadBibtex(content);
    case Format::Ris: return ReadRis(content);
    case Format::CslJson: return ReadCslJson(content);
    case Format::Csv: return ReadCsv(content);
  }
  return {};
}

// Builds a base from the entry's own key, or else from a name and the year, then adds letters
// until it is free. Characters outside the allowed set are dropped, so the key "smith 2020"
// becomes "smith2020". The year is added only to a base made here, not to the entry's own key.
std::string RecordWriter::UniqueKey(const Entry& entry) {
  std::string base;
  for (char c : entry.Key)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.')
      base += c;
  if (base.empty()) {
    // Editors stand in when there are no authors, as with an edited volume.
    const std::vector<Name>& names = entry.Authors.empty() ? entry.Editors : entry.Authors;
    if (!names.empty()) {
      // The family name in plain letters: ü becomes u, Ł becomes L.
      const std::string family = names.front().Literal.empty() ? names.front().Family
                                                               : names.front().Literal;
      const std::string plain = refdb::Utf8ToCp437(family).text;
      // Code page 437's accented letters 0x80..0xA5 without their accents ("-": none).
      constexpr std::string_view kPlain = "cueaaaaceeeiiiaae--ooouuyou-----aiounn";
      for (char c : plain) {
        unsigned char u = static_cast<unsigned char>(c);
        // A "-" from the table is no letter, so the test on the next line drops that character.
        // "Müller" with the year 1999 gives "muller1999".
        if (u >= 0x80 && u - 0x80u < kPlain.size()) u = static_cast<unsigned char>(kPlain[u - 0x80]);
        if (u < 0x80 && std::isalpha(u)) base += static_cast<char>(std::tolower(u));
        // Limits the name part to 20 letters; the year still follows in full.
        if (base.size() >= 20) break;
      }
    }
    if (base.empty()) base = "ref";
    for (char c : entry.Year)
      if (std::isdigit(static_cast<unsigned char>(c))) base += c;
  }
  std::string key = base;
  // The base itself is tried first, then the suffixes in turn. The inner loop counts in letters
  // without a zero: n = 0 gives "a", 25 gives "z", 26 gives "aa" and 27 gives "ab".
  for (int n = 0; used_.count(key) != 0; ++n) {
    std::string suffix;
    for (int v = n; ; v = v / 26 - 1) {
      suffix.insert(suffix.begin(), static_cast<char>('a' + v % 26));
      if (v < 26) break;
    }
    key = base + suffix;
  }
  used_.insert(key);
  return key;
}

std::string RecordWriter::Begin() {
  switch (format_) {
    case Format::CslJson: return "[\n";
    case Format::Csv: return CsvHeader();
    default: return "";
  }
}

std::string RecordWriter::Add(const refdb::Record& record) {
  // CSV rows carry the record's fields directly and have no key, so this path leaves the set of
  // used keys alone.
  if (format_ == Format::Csv) {
    const FieldTexts fields = RecordToFields(record);
    ++written_;
    return CsvRow(std::vector<std::string>(fields.begin(), fields.end()));
  }
  const Entry entry = RecordToEntry(record);
  const std::string key = UniqueKey(entry);
  std::string out;
  switch (format_) {
    case Format::Bibtex:
      // The separator goes before each record but the first, since Add cannot know which record is
      // the last. The count must therefore be raised only after this.
      out = (written_ > 0 ? "\n" : "") + WriteBibtexEntry(entry, key);
      break;
    case Format::Ris: out = WriteRisEntry(entry, key); break;
    case Format::CslJson: out = (written_ > 0 ? ",\n" : "") + WriteCslJsonItem(entry, key); break;
    case Format::Csv: break;
  }
  ++written_;
  return out;
}

std::string RecordWriter::End() {
  // The last JSON item has no line end yet, so one is put before the bracket. With no records,
  // Begin has already ended its line and the output is an empty array.
  if (format_ == Format::CslJson) return written_ > 0 ? "\n]\n" : "]\n";
  return "";
}

}  // namespace interchange
