/*
 * Turns comma-separated text into entries and record texts back into rows. On reading, the text is
 * brought to LF line ends, cut into rows of cells, and only then converted from code page 437 if
 * it needs it. The first row then decides how the rows are understood: as record fields named in
 * the header, as common columns set one by one on an entry, or as fields by position with no
 * header at all. Errors in single rows are collected beside the entries, while an unclosed quote
 * or an unusable first row ends the reading with no entries. Writing keeps no state.
 */
#include "interchange/csv.h"

#include <array>
#include <cctype>
#include <utility>

#include "refdb/charset.h"
#include "refdb/record.h"

namespace interchange {

namespace {

// Line is where the row starts, counted from 1. A row with line ends inside quotes covers several
// lines, so the index in the row list cannot stand in for it.
struct Row {
  int Line = 0;
  std::vector<std::string> Cells;
};

// Rows of an RFC 4180 text (line ends already LF). False with the line of an unclosed quote.
bool SplitRows(std::string_view text, std::vector<Row>& rows, int& badLine) {
  // One pass over the bytes with a single state, inside or outside quotes. Comma, quote and LF are
  // ASCII and never occur inside a UTF-8 multi-byte character, so bytes can be compared directly.
  int line = 1;
  Row row;
  row.Line = 1;
  std::string cell;
  bool quoted = false;
  // Tells a blank line, which is dropped, from a row whose only cell is empty: a line holding just
  // "" sets this flag and is kept as one empty cell.
  bool any = false;  // the row has begun
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote is one quote of the text, and the extra step skips its second half. For
        // example, "b""c" gives the cell b"c.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // Line ends inside quotes belong to the cell but still count, so that later rows report
        // their true line.
        if (c == '\n') ++line;
        cell += c;
      }
      continue;
    }
    if (c == '"' ) {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.Cells.push_back(std::move(cell));
      cell.clear();
      any = true;
    } else if (c == '\n') {
      // The cell after the last comma is pushed here, so "a," gives two cells, the second one
      // empty.
      if (any || !cell.empty()) {
        row.Cells.push_back(std::move(cell));
        rows.push_back(std::move(row));
      }
      cell.clear();
      // The row was moved from, so a fresh one takes its place before the next line's number is
      // set.
      row = Row();
      row.Line = ++line;
      any = false;
    } else {
      cell += c;
      any = true;
    }
  }
  if (quoted) {
    // The line reported is the start of the row holding the open quote. By now the line counter
    // has run on to the end of the text.
    badLine = row.Line;
    return false;
  }
  // The last row may lack a line end and is then completed here.
  if (any || !cell.empty()) {
    row.Cells.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return true;
}

enum class Column {
  None, Author, Editor, Title, Subtitle, Year, Container, Volume, Number, Pages, Publisher,
  Place, Doi, Url, Isbn, Issn, Keywords, Note, Abstract, Type, Key, CallNumber, Subject
};

//   column names (case, blanks, "-" and "_" ignored)       entry part
constexpr std::array<std::pair<std::string_view, Column>, 37> kColumns = {{
    {"author", Column::Author}, {"authors", Column::Author}, {"editor", Column::Editor},
    {"editors", Column::Editor}, {"title", Column::Title}, {"subtitle", Column::Subtitle},
    {"year", Column::Year}, {"date", Column::Year}, {"journal", Column::Container},
    {"container", Column::Container}, {"containertitle", Column::Container},
    {"booktitle", Column::Container}, {"publication", Column::Container},
    {"publicationtitle", Column::Container}, {"volume", Column::Volume},
    {"number", Column::Number}, {"issue", Column::Number}, {"pages", Column::Pages},
    {"page", Column::Pages}, {"publisher", Column::Publisher}, {"place", Column::Place},
    {"address", Column::Place}, {"location", Column::Place}, {"publisherplace", Column::Place},
    {"doi", Column::Doi}, {"url", Column::Url}, {"isbn", Column::Isbn}, {"issn", Column::Issn},
    {"keywords", Column::Keywords}, {"tags", Column::Keywords}, {"note", Column::Note},
    {"notes", Column::Note}, {"abstract", Column::Abstract}, {"type", Column::Type},
    {"key", Column::Key}, {"id", Column::Key}, {"callnumber", Column::CallNumber},
}};

// Names in kColumns must be written in this squeezed form to be found: "Publisher-Place" and
// "publisher place" both arrive as "publisherplace".
std::string Squeeze(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A name that matches nothing gives None, and SetColumn then drops that column's cells without an
// error.
Column ColumnOf(std::string_view name) {
  const std::string squeezed = Squeeze(name);
  if (squeezed == "subject") return Column::Subject;
  if (squeezed == "citationkey") return Column::Key;
  for (const auto& [n, column] : kColumns)
    if (squeezed == n) return column;
  return Column::None;
}

// Matches the two-character field names, ignoring case and outer blanks, so " t1 " finds T1. The
// result is used as an index into Entry::RecordFields; -1 means the name is no field.
int FieldIndexOf(std::string_view name) {
  const std::string trimmed = Trim(name);
  for (const refdb::FieldInfo& info : refdb::Fields)
    if (trimmed.size() == 2 && std::toupper(static_cast<unsigned char>(trimmed[0])) == info.Name[0] &&
        std::toupper(static_cast<unsigned char>(trimmed[1])) == info.Name[1])
      return static_cast<int>(info.Id);
  return -1;
}

// Brings both separators, " and " and ";", down to ";" and splits there. Commas are left to
// ParseName, so "Knuth, Donald and Lamport, Leslie" gives two names. Empty pieces, as from a
// trailing ";", are passed over.
std::vector<Name> NamesOf(std::string_view text) {
  std::vector<Name> names;
  std::string list(text);
  for (std::size_t p; (p = list.find(" and ")) != std::string::npos;) list.replace(p, 5, ";");
  // The bound includes the size so that the piece after the last separator is visited, even when
  // empty; the step past the end then stops the loop.
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t semi = list.find(';', at);
    if (semi == std::string::npos) semi = list.size();
    const std::string one = Trim(list.substr(at, semi - at));
    if (!one.empty()) names.push_back(ParseName(one));
    at = semi + 1;
  }
  return names;
}

// When two header names lead to the same part, such as "journal" and "booktitle", the cell further
// right replaces the earlier one. Keywords are the exception: they are appended, so "keywords" and
// "tags" add up.
void SetColumn(Entry& e, Column column, const std::string& raw) {
  const std::string value = CollapseSpace(raw);
  switch (column) {
    case Column::Author: e.Authors = NamesOf(value); break;
    case Column::Editor: e.Editors = NamesOf(value); break;
    case Column::Title: e.Title = value; break;
    case Column::Subtitle: e.Subtitle = value; break;
    // Keeps the year of a date that begins with it: "2019-05-01" gives "2019".
    case Column::Year: e.Year = value.substr(0, 4); break;
    case Column::Container: e.Container = value; break;
    case Column::Volume: e.Volume = value; break;
    case Column::Number: e.Number = value; break;
    case Column::Pages: e.Pages = value; break;
    case Column::Publisher: e.Publisher = value; break;
    case Column::Place: e.Place = value; break;
    case Column::Doi: e.Doi = value; break;
    case Column::Url: e.Url = value; break;
    case Column::Isbn: e.Isbn = value; break;
    case Column::Issn: e.Issn = value; break;
    case Column::Keywords:
      for (std::size_t at = 0; at <= value.size();) {
        std::size_t sep = value.find_first_of(",;", at);
        if (sep == std::string::npos) sep = value.size();
        const std::string word = Trim(value.substr(at, sep - at));
        if (!word.empty()) e.Keywords.push_back(word);
        at = sep + 1;
      }
      break;
    case Column::Note: e.Note = value; break;
    case Column::Abstract: e.Abstract = value; break;
    case Column::Type: e.Type = Lower(value); break;
    case Column::Key: e.Key = value; break;
    case Column::CallNumber: e.CallNumber = value; break;
    case Column::Subject: e.Subject = value; break;
    case Column::None: break;
  }
}

}  // namespace

ReadResult ReadCsv(std::string_view raw) {
  std::string text = NormaliseText(raw);
  bool high = false;
  // A text with no byte from 0x80 up is plain ASCII and needs no conversion, whichever of the two
  // encodings was meant.
  for (char c : text) high = high || static_cast<unsigned char>(c) >= 0x80;
  // Each cell of a code page 437 file is converted on its own (the conversion would show the
  // line ends as glyphs).
  const bool cp437 = high && !refdb::LooksLikeUtf8(text);
  ReadResult result;
  std::vector<Row> rows;
  int badLine = 0;
  if (!SplitRows(text, rows, badLine)) {
    result.Errors.push_back({badLine, "a quoted field is not closed"});
    return result;
  }
  if (rows.empty()) return result;
  if (cp437)
    for (Row& row : rows)
      for (std::string& cell : row.Cells) cell = refdb::Cp437ToUtf8(cell);

  const Row& header = rows.front();
  std::vector<int> fieldColumns;
  // Stays true only if each header cell names a record field. The header may still name fewer than
  // fifteen; the fields it leaves out stay empty.
  bool allFields = true;
  for (const std::string& cell : header.Cells) {
    fieldColumns.push_back(FieldIndexOf(cell));
    allFields = allFields && fieldColumns.back() >= 0;
  }
  std::vector<Column> columns;
  // One known column name is enough to take the first row as a header; the unknown columns beside
  // it are ignored.
  bool anyKnown = false;
  for (const std::string& cell : header.Cells) {
    columns.push_back(ColumnOf(cell));
    anyKnown = anyKnown || columns.back() != Column::None;
  }
  const bool delimited = !allFields && !anyKnown;
  // Without a header the cells are placed by position, so the first row must have exactly as many
  // cells as a record has fields. This also keeps the index below within RecordFields.
  if (delimited && header.Cells.size() != refdb::FieldCount) {
    result.Errors.push_back({header.Line, "no header row, and not the fifteen fields of a record"});
    return result;
  }
  const std::size_t width = header.Cells.size();
  // Without a header the first row is data too, so reading starts at 0 instead of 1.
  for (std::size_t i = delimited ? 0 : 1; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // Must come before the cells are used: both branches below index row.Cells up to the width of
    // the first row. A refused row does not stop the ones after it.
    if (row.Cells.size() != width) {
      result.Errors.push_back({row.Line, "the row has " + std::to_string(row.Cells.size()) +
                                             " fields, the header " + std::to_string(width)});
      continue;
    }
    Entry e;
    e.Line = row.Line;
    if (delimited || allFields) {
      // Sized to all the fields first, because the header may name them in any order or only in
      // part.
      e.RecordFields.assign(refdb::FieldCount, "");
      for (std::size_t c = 0; c < width; ++c)
        e.RecordFields[static_cast<std::size_t>(delimited ? static_cast<int>(c) : fieldColumns[c])] = row.Cells[c];
    } else {
      for (std::size_t c = 0; c < width; ++c) SetColumn(e, columns[c], row.Cells[c]);
    }
    result.Entries.push_back(std::move(e));
  }
  return result;
}

std::string CsvHeader() {
  std::string out;
  for (const refdb::FieldInfo& info : refdb::Fields) {
    if (!out.empty()) out += ',';
    out += info.Name;
  }
  return out + "\r\n";
}

// Quotes a cell only when it needs it, doubling the quotes inside: a,b becomes "a,b" and 5"
// becomes "5""". Cells with a blank at either end are quoted as well, since some programs trim
// unquoted cells.
std::string CsvRow(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& cell = cells[i];
    const bool quote = cell.find_first_of(",\"\r\n") != std::string::npos ||
                       (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
    if (!quote) {
      out += cell;
      continue;
    }
    out += '"';
    for (char c : cell) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out + "\r\n";
}

}  // namespace interchange
