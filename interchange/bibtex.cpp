/*
 * Turns BibTeX text into Entry values and an Entry back into BibTeX text. Opening a reader parses
 * the whole text at once into lists of raw entries and fields, collects the errors and fills in
 * crossref fields; Next then decodes one raw entry at a time into names, keywords and plain
 * fields. The raw lists hold views into the caller's text, the reader's normalised copy or its
 * string store, so these must live as long as the reader. Writing is independent of that state and
 * uses braces to keep names and values whole when they are read again.
 */
#include "interchange/bibtex.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>

#include "interchange/latex.h"

namespace interchange {

namespace {

// A field as the parser met it: its lower-case name and its raw value, both views into the
// file's text or into the parser's own store (lower-cased names, joined values, macros).
struct RawField {
  std::string_view Name;
  std::string_view Value;
};

// An entry as the parser met it; its fields are a run of the parser's field list, so that
// reading a large file costs no allocation per field.
struct RawEntry {
  std::string Type;
  std::string_view Key;
  // A position and not a pointer, because the field list reallocates as it grows. Resolving a
  // crossref moves an entry's run to the end of the list by changing First and Count.
  std::size_t First = 0;  // in the field list
  std::size_t Count = 0;
  int Line = 0;
};

// Character classes as the C locale has them, by table: the parser asks for every byte.
struct CharClasses {
  // Name leaves out the marks of the grammar: braces, parentheses, the double quote, comma, =, #
  // and %, and also the backslash. Bytes from 128 up are in no class, so a field or macro name
  // stops at an accented letter.
  std::array<bool, 256> Name{}, Space{}, Digit{};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      Name[c] = alnum || std::string_view("!$&*+-./:;<>?@[]^_`|~'").find(static_cast<char>(c)) !=
                             std::string_view::npos;
      Space[c] = c == ' ' || (c >= '\t' && c <= '\r');
      Digit[c] = c >= '0' && c <= '9';
    }
  }
};
constexpr CharClasses kClasses;

// The cast keeps bytes above 127 from becoming negative indexes where char is signed; the two
// functions below need it for the same reason.
bool IsNameChar(char c) { return kClasses.Name[static_cast<unsigned char>(c)]; }
bool IsSpaceChar(char c) { return kClasses.Space[static_cast<unsigned char>(c)]; }
bool IsDigitChar(char c) { return kClasses.Digit[static_cast<unsigned char>(c)]; }

// The pointer returned leads into the field list itself and holds only until that list grows.
const std::string_view* FindIn(std::span<const RawField> fields, std::string_view name) {
  for (const RawField& f : fields)
    if (f.Name == name) return &f.Value;
  return nullptr;
}

// One forward pass with at_ as the cursor. The helpers move at_ past what they accept; on failure
// they leave it where they stopped, and Run decides where to go on. Macros apply from their
// @string onwards, so a use before the definition is unknown.
class Parser {
 public:
  // `fields` receives the fields of every entry, `store` the texts that are not in `text`.
  Parser(std::string_view text, std::vector<RawField>& fields, std::deque<std::string>& store)
      : text_(text), fields_(fields), store_(store) {
    macros_ = {{"jan", "January"}, {"feb", "February"}, {"mar", "March"}, {"apr", "April"},
               {"may", "May"},     {"jun", "June"},     {"jul", "July"},  {"aug", "August"},
               {"sep", "September"}, {"oct", "October"}, {"nov", "November"},
               {"dec", "December"}};
  }

  // True when an entry has a crossref field.
  bool Run(std::vector<RawEntry>& entries, std::vector<ReadError>& errors) {
    while (SkipToEntry()) {
      const std::size_t start = at_;
      const int line = LineAt(start);
      ++at_;  // '@'
      std::string error;
      const std::size_t fieldsBefore = fields_.size();
      std::optional<RawEntry> entry = ParseEntry(error);
      if (entry) {
        entry->Line = line;
        entries.push_back(std::move(*entry));
      } else {
        // Drops the fields gathered before the entry was refused. Going on just after the failed
        // '@' means that an entry swallowed by an unclosed brace is still found. Without an error
        // text, at_ stays where ParseEntry stopped, past the comment, preamble or macro.
        fields_.resize(fieldsBefore);
        if (!error.empty()) {
          errors.push_back({line, error});
          // Go on at the next '@' after the one that failed.
          at_ = start + 1;
        }
      }
    }
    return crossref_;
  }

 private:
  int LineAt(std::size_t offset) {
    // Lines are counted incrementally: offsets only grow, except after a refused entry.
    if (offset < lineOffset_) {
      lineOffset_ = 0;
      lineNumber_ = 1;
    }
    // lineNumber_ is the line that lineOffset_ lies on, so only the newlines between the previous
    // offset and this one are counted. For the text "a\n\n@x" and offset 3, two newlines are found
    // and the line is 3.
    const std::size_t end = std::min(offset, text_.size());
    while (lineOffset_ < end) {
      const void* found = std::memchr(text_.data() + lineOffset_, '\n', end - lineOffset_);
      if (found == nullptr) break;
      ++lineNumber_;
      lineOffset_ = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) + 1;
    }
    lineOffset_ = std::max(lineOffset_, end);
    return lineNumber_;
  }

  bool SkipToEntry() {
    const std::size_t found = text_.find('@', at_);
    if (found == std::string_view::npos) return false;
    at_ = found;
    return true;
  }

  void SkipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (IsSpaceChar(c)) {
        ++at_;
      } else if (c == '%') {  // a comment to the end of the line, as many files have
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else {
        break;
      }
    }
  }

  // May return an empty view, which the callers test for. '@' ends a name here although the class
  // table admits it: in "@@book{" the first '@' gets an empty type and the second is left to start
  // the entry.
  std::string_view Identifier() {
    const std::size_t start = at_;
    while (at_ < text_.size() && IsNameChar(text_[at_]) && text_[at_] != '@') ++at_;
    return text_.substr(start, at_ - start);
  }

  // A name in lower case: the text itself when it is already.
  std::string_view LowerName(std::string_view name) {
    for (char c : name)
      if (c >= 'A' && c <= 'Z') return store_.emplace_back(Lower(name));
    return name;
  }

  // A braced group starting at '{'; gives the inside. False at an unbalanced end.
  bool Braced(std::string_view& inside) {
    int depth = 0;
    const std::size_t start = at_;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      // A backslash takes the next byte with it, so \{ and \} do not count towards depth. The
      // brace that brings depth back to 0 ends the group: from {a{b}c}, the inside is a{b}c and
      // at_ is left on the comma.
      if (c == '\\' && at_ + 1 < text_.size()) {
        ++at_;
        continue;
      }
      if (c == '{') ++depth;
      if (c == '}' && --depth == 0) {
        inside = text_.substr(start + 1, at_ - start - 1);
        ++at_;
        return true;
      }
    }
    return false;
  }

  // Entered with at_ on the opening quote. A quote inside braces belongs to the text, so "a {"b"}
  // c" gives a {"b"} c. A surplus closing brace makes depth negative and does not keep the value
  // open. False when the text ends first.
  bool Quoted(std::string_view& inside) {
    int depth = 0;
    const std::size_t start = ++at_;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '\\' && at_ + 1 < text_.size()) {
        ++at_;
        continue;
      }
      if (c == '{') ++depth;
      if (c == '}') --depth;
      if (c == '"' && depth <= 0) {
        inside = text_.substr(start, at_ - start);
        ++at_;
        return true;
      }
    }
    return false;
  }

  // value = part ('#' part)*; a value of one part is a view of it, a joined one is stored.
  bool Value(std::string_view& value, std::string& error) {
    value = {};
    // The stored string that takes a concatenation, created at the second part. value is viewed
    // afresh after each append, because a growing string may move its characters. For jan # " 5"
    // the view is first "January" and then the stored "January 5".
    std::string* joined = nullptr;
    for (bool first = true;; first = false) {
      SkipSpace();
      if (at_ >= text_.size()) {
        error = "the file ends inside a field value";
        return false;
      }
      const char c = text_[at_];
      std::string_view part;
      if (c == '{') {
        if (!Braced(part)) {
          error = "a field value in braces is not closed";
          return false;
        }
      } else if (c == '"') {
        if (!Quoted(part)) {
          error = "a field value in quotes is not closed";
          return false;
        }
      } else if (IsDigitChar(c)) {
        // This branch has to come before the name branch, whose class includes the digits: a bare
        // 1999 would otherwise be looked up as a macro.
        const std::size_t start = at_;
        while (at_ < text_.size() && IsDigitChar(text_[at_])) ++at_;
        part = text_.substr(start, at_ - start);
      } else if (IsNameChar(c)) {
        const std::string name = Lower(Identifier());
        // Macros are matched in lower case, so JAN and jan are the same. An undefined one refuses
        // the whole entry or @string instead of standing for an empty value.
        auto it = macros_.find(name);
        if (it == macros_.end()) {
          error = "unknown macro \"" + name + "\"";
          return false;
        }
        part = it->second;
      } else {
        error = std::string("a field value cannot begin with '") + c + "'";
        return false;
      }
      if (first) {
        value = part;
      } else {
        if (joined == nullptr) joined = &store_.emplace_back(value);
        joined->append(part);
        value = *joined;
      }
      SkipSpace();
      if (at_ < text_.size() && text_[at_] == '#') {
        ++at_;
        continue;
      }
      return true;
    }
  }

  // Parses what follows an '@'. nullopt with error left empty means that the construct was passed
  // over or, for @string, taken into macros_; nullopt with error set means that it is refused and
  // reported.
  std::optional<RawEntry> ParseEntry(std::string& error) {
    SkipSpace();
    const std::string type = Lower(Identifier());
    SkipSpace();
    if (type.empty()) {
      // A lone '@' in text outside an entry (an e-mail address in a comment).
      return std::nullopt;
    }
    if (at_ >= text_.size() || (text_[at_] != '{' && text_[at_] != '(')) {
      if (type == "comment") return std::nullopt;  // "@comment text" to the end of the line
      error = "\"@" + type + "\" is not followed by { or (";
      return std::nullopt;
    }
    const char close = text_[at_] == '{' ? '}' : ')';
    if (type == "comment" || type == "preamble") {
      if (close == '}') {
        std::string_view ignored;
        if (!Braced(ignored)) error = "@" + type + " is not closed";
      } else {
        const std::size_t end = text_.find(')', at_);
        if (end == std::string_view::npos) error = "@" + type + " is not closed";
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
      }
      return std::nullopt;
    }
    ++at_;
    if (type == "string") {
      SkipSpace();
      const std::string name = Lower(Identifier());
      SkipSpace();
      if (name.empty() || at_ >= text_.size() || text_[at_] != '=') {
        error = "@string without \"name =\"";
        return std::nullopt;
      }
      ++at_;
      std::string_view value;
      if (!Value(value, error)) return std::nullopt;
      SkipSpace();
      if (at_ >= text_.size() || text_[at_] != close) {
        error = "@string is not closed";
        return std::nullopt;
      }
      ++at_;
      // Reached only after the closing mark, so a broken @string defines nothing. Redefining a
      // name replaces only the view: fields already read keep the earlier text, which stays
      // unchanged where it is.
      macros_[name] = value;
      return std::nullopt;
    }
    RawEntry entry;
    entry.Type = type;
    entry.First = fields_.size();
    SkipSpace();
    // The key runs to a comma, the closing mark or white space and keeps its case. It may be
    // empty, and "@book{k}" without a comma is an entry with no fields.
    const std::size_t keyStart = at_;
    while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != close &&
           !IsSpaceChar(text_[at_]))
      ++at_;
    entry.Key = text_.substr(keyStart, at_ - keyStart);
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == close) {
      ++at_;
      return entry;
    }
    if (at_ >= text_.size() || text_[at_] != ',') {
      error = "the entry's key is not followed by a comma";
      return std::nullopt;
    }
    ++at_;
    for (;;) {
      SkipSpace();
      if (at_ >= text_.size()) {
        error = "the entry is not closed";
        return std::nullopt;
      }
      // Tested at the start of each round, so a comma after the last field is accepted. Two commas
      // in a row are not, since the name between them is then empty.
      if (text_[at_] == close) {
        ++at_;
        return entry;
      }
      const std::string_view name = LowerName(Identifier());
      SkipSpace();
      if (name.empty() || at_ >= text_.size() || text_[at_] != '=') {
        error = name.empty() ? "a field name is missing" : "field \"" + std::string(name) + "\" has no \"=\"";
        return std::nullopt;
      }
      ++at_;
      std::string_view value;
      if (!Value(value, error)) return std::nullopt;
      // A repeated field keeps its first value, as BibTeX does.
      const std::span<const RawField> own(fields_.data() + entry.First, entry.Count);
      // The value has been parsed by now, so at_ is past it even when a repeated field is dropped.
      // Count grows only together with the list, which keeps the entry's run contiguous.
      if (FindIn(own, name) == nullptr) {
        fields_.push_back({name, value});
        ++entry.Count;
        if (name == "crossref") crossref_ = true;
      }
      SkipSpace();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < text_.size() && text_[at_] == close) {
        ++at_;
        return entry;
      }
      error = "field \"" + std::string(name) + "\" is not followed by a comma or the end of the entry";
      return std::nullopt;
    }
  }

  std::string_view text_;
  std::vector<RawField>& fields_;
  // A deque, because adding at its end leaves the existing strings in place. In a vector, growth
  // would move them, and views of short strings held in fields_ and macros_ would dangle.
  std::deque<std::string>& store_;
  std::size_t at_ = 0;
  std::size_t lineOffset_ = 0;
  int lineNumber_ = 1;
  bool crossref_ = false;
  // Lower-case macro name to its text, a view of a string literal, of the file's text or of
  // store_.
  std::map<std::string, std::string_view, std::less<>> macros_;
};

// Splits a name list at " and " outside braces.
std::vector<std::string_view> SplitAnd(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{') ++depth;
    if (c == '}') --depth;
    // Matches "and" in either case between two white-space characters. In "A and B" the match is
    // at i = 1: the part is "A", start becomes 6, and i moves to 5 so that the loop goes on at the
    // B. Inside {Arts and Crafts} depth is 1, so that name stays in one part.
    if (depth == 0 && std::isspace(static_cast<unsigned char>(c)) && i + 4 < text.size() &&
        (text[i + 1] == 'a' || text[i + 1] == 'A') && (text[i + 2] == 'n' || text[i + 2] == 'N') &&
        (text[i + 3] == 'd' || text[i + 3] == 'D') && std::isspace(static_cast<unsigned char>(text[i + 4]))) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 5;
      i += 4;
    }
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

std::vector<Name> DecodeNames(std::string_view raw) {
  std::vector<Name> names;
  const std::vector<std::string_view> parts = SplitAnd(raw);
  names.reserve(parts.size());
  for (const std::string_view part : parts) {
    const std::string_view trimmed = TrimView(part);
    if (trimmed.empty()) continue;
    // "and others" names nobody, so "Smith, J. and others" gives a single name.
    if (trimmed == "others") continue;
    Name name;
    // A name wholly in braces is an institution or a name not to be split.
    if (trimmed.size() >= 2 && trimmed.front() == '{' && trimmed.back() == '}') {
      int depth = 0;
      bool whole = true;
      for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == '{') ++depth;
        // Reaching depth 0 before the last character shows that the first and last braces are not
        // a pair: "{A} {B}" begins and ends with braces but is not whole, and goes to ParseName.
        if (trimmed[i] == '}' && --depth == 0 && i + 1 < trimmed.size()) whole = false;
      }
      if (whole) {
        name.Literal = DecodeLatex(trimmed);
        names.push_back(std::move(name));
        continue;
      }
    }
    names.push_back(ParseName(DecodeLatex(trimmed)));
  }
  return names;
}

// Takes the first four digits in a row: "2019-05-01" gives "2019" and "c1987" gives "1987".
// Without such a run the date comes back unchanged, so an empty date stays empty.
std::string FirstYear(std::string_view date) {
  for (std::size_t i = 0; i + 4 <= date.size(); ++i) {
    bool digits = true;
    for (std::size_t k = 0; k < 4; ++k) digits = digits && std::isdigit(static_cast<unsigned char>(date[i + k]));
    if (digits) return std::string(date.substr(i, 4));
  }
  return std::string(date);
}

std::vector<std::string> SplitKeywords(std::string_view text) {
  std::vector<std::string> words;
  // After the last word at becomes size + 1, which ends the loop; an empty text makes one round
  // and adds nothing. "a, b;;c" gives a, b and c, as the empty piece is dropped.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t sep = text.find_first_of(",;", at);
    if (sep == std::string_view::npos) sep = text.size();
    const std::string word = Trim(text.substr(at, sep - at));
    if (!word.empty()) words.push_back(word);
    at = sep + 1;
  }
  return words;
}

// The fields an entry is made of, by name. Each entry's field names are unique, so a field
// is found by one look-up of each of its fields instead of a search per name asked for.
constexpr std::array<std::string_view, 34> kKnownFields = {
    "author",      "editor",      "title",     "subtitle",     "journal",      "journaltitle",
    "booktitle",   "maintitle",   "volume",    "number",       "issue",        "pages",
    "year",        "date",        "publisher", "institution",  "school",       "organization",
    "address",     "location",    "doi",       "url",          "isbn",         "issn",
    "callnumber",  "call-number", "lccn",      "subject",      "keywords",     "keyword",
    "note",        "annote",      "annotation", "abstract"};

// The place of a field name in kKnownFields, found while compiling.
consteval std::size_t Known(std::string_view name) {
  // Being consteval, this turns the throw into a compile error, so a name misspelt in ToEntry
  // cannot reach run time.
  for (std::size_t i = 0; i < kKnownFields.size(); ++i)
    if (kKnownFields[i] == name) return i;
  throw "not a known field";
}

// One slot per known field, pointing at its value in the field list, or null when the entry lacks
// it. The pointers hold only while that list does not grow, as is the case during ToEntry.
class KnownFields {
 public:
  explicit KnownFields(std::span<const RawField> fields) {
    // Built at the first entry and shared by the later ones; its keys are views of string
    // literals.
    static const std::unordered_map<std::string_view, std::size_t> kIndex = [] {
      std::unordered_map<std::string_view, std::size_t> index;
      for (std::size_t i = 0; i < kKnownFields.size(); ++i) index.emplace(kKnownFields[i], i);
      return index;
    }();
    for (const RawField& f : fields)
      if (auto it = kIndex.find(f.Name); it != kIndex.end() && found_[it->second] == nullptr)
        found_[it->second] = &f.Value;
  }
  // The value of the field kKnownFields[index], or null.
  const std::string_view* At(std::size_t index) const { return found_[index]; }

 private:
  std::array<const std::string_view*, kKnownFields.size()> found_{};
};

Entry ToEntry(const RawEntry& raw, std::span<const RawField> fields) {
  const KnownFields known(fields);
  Entry entry;
  entry.Line = raw.Line;
  entry.Key = std::string(raw.Key);
  entry.Type = raw.Type;
  // The order of the names is their priority. The first one present decides, even when its value
  // is empty, and the others are not consulted.
  auto get = [&](std::initializer_list<std::size_t> names) -> std::string {
    for (std::size_t n : names)
      if (const std::string_view* v = known.At(n)) return DecodeLatex(*v);
    return "";
  };
  if (const std::string_view* v = known.At(Known("author"))) entry.Authors = DecodeNames(*v);
  if (const std::string_view* v = known.At(Known("editor"))) entry.Editors = DecodeNames(*v);
  entry.Title = get({Known("title")});
  entry.Subtitle = get({Known("subtitle")});
  // The type decides where the container is looked for: an article or periodical is asked for
  // journal names only, other types for booktitle first, so a chapter that has both fields keeps
  // its book.
  if (entry.Type == "article" || entry.Type == "periodical")
    entry.Container = get({Known("journal"), Known("journaltitle")});
  else
    entry.Container = get({Known("booktitle"), Known("journal"), Known("journaltitle"), Known("maintitle")});
  entry.Volume = get({Known("volume")});
  entry.Number = get({Known("number"), Known("issue")});
  if (const std::string_view* v = known.At(Known("pages"))) {
    // The dashes are replaced after decoding, so that a range has one form in the entry: "10–20"
    // becomes "10-20". The loop ends because the hyphen put in never matches the dash searched
    // for.
    std::string pages = DecodeLatex(*v);
    for (std::string_view dash : {"–", "—"})
      for (std::size_t p; (p = pages.find(dash)) != std::string::npos;) pages.replace(p, dash.size(), "-");
    entry.Pages = std::move(pages);
  }
  entry.Year = get({Known("year")});
  if (entry.Year.empty()) entry.Year = FirstYear(get({Known("date")}));
  entry.Publisher = get({Known("publisher"), Known("institution"), Known("school"), Known("organization")});
  entry.Place = get({Known("address"), Known("location")});
  entry.Doi = get({Known("doi")});
  entry.Url = get({Known("url")});
  entry.Isbn = get({Known("isbn")});
  entry.Issn = get({Known("issn")});
  entry.CallNumber = get({Known("callnumber"), Known("call-number"), Known("lccn")});
  entry.Subject = get({Known("subject")});
  entry.Keywords = SplitKeywords(get({Known("keywords"), Known("keyword")}));
  entry.Note = get({Known("note"), Known("annote"), Known("annotation")});
  entry.Abstract = get({Known("abstract")});
  return entry;
}

std::string BraceValue(std::string_view text) { return "{" + EncodeLatex(text) + "}"; }

std::string NameForBibtex(const Name& name) {
  // Braces mark a name that must not be split. DecodeNames reads both a literal and a family name
  // without a given name back as Literal, and an " and " inside the braces does not divide the
  // list.
  if (!name.Literal.empty()) return "{" + EncodeLatex(name.Literal) + "}";
  if (name.Given.empty()) return "{" + EncodeLatex(name.Family) + "}";
  return EncodeLatex(name.Family) + ", " + EncodeLatex(name.Given);
}

std::string NamesForBibtex(const std::vector<Name>& names) {
  std::string out;
  for (const Name& n : names) {
    if (!out.empty()) out += " and ";
    out += NameForBibtex(n);
  }
  return out;
}

}  // namespace

namespace {

// The constructor does all the parsing, so Count is known and the errors are complete before the
// first Next; the decoding waits until Next. When the text needs no normalising the lists view the
// caller's bytes, which must then outlive the reader.
class BibtexReader : public EntryReader {
 public:
  explicit BibtexReader(std::string_view raw) {
    // The text as it is when it has neither a byte-order mark nor a CR to turn into LF.
    std::string_view text = raw;
    if (raw.substr(0, 3) == "\xEF\xBB\xBF" || raw.find('\r') != std::string_view::npos) {
      // Held in a member and not a local, because the raw lists point into it for as long as the
      // reader lives.
      normal_ = NormaliseText(raw);
      text = normal_;
    }
    // Room for a field every 32 bytes and an entry every 256, about what files have, so that
    // the lists are not copied over and over as they grow.
    fields_.reserve(text.size() / 32);
    entries_.reserve(text.size() / 256);
    // The parser is a temporary and its macro table goes with it. The views it leaves in the lists
    // stay valid, since they point into text, store_ or string literals.
    const bool crossref = Parser(text, fields_, store_).Run(entries_, errors_);
    if (crossref) ResolveCrossrefs();
    std::sort(errors_.begin(), errors_.end(),
              [](const ReadError& a, const ReadError& b) { return a.Line < b.Line; });
  }
  std::size_t Count() const override { return entries_.size(); }
  bool Next(Entry& entry) override {
    if (next_ >= entries_.size()) return false;
    const RawEntry& raw = entries_[next_++];
    entry = ToEntry(raw, Fields(raw));
    return true;
  }

 private:
  std::span<const RawField> Fields(const RawEntry& raw) const {
    return {fields_.data() + raw.First, raw.Count};
  }

  // crossref: what an entry leaves out comes from the entry it names. An entry that takes
  // fields gets a new run of the field list, its own fields and then those it took.
  void ResolveCrossrefs() {
    std::map<std::string, std::size_t> byKey;
    // emplace keeps the first of two entries with the same key. Keys are compared in lower case,
    // so a crossref may differ in case from the key it names.
    for (std::size_t i = 0; i < entries_.size(); ++i) byKey.emplace(Lower(entries_[i].Key), i);
    std::vector<RawField> parent;
    for (RawEntry& raw : entries_) {
      const std::string_view* ref = FindIn(Fields(raw), "crossref");
      if (ref == nullptr) continue;
      auto it = byKey.find(Lower(Trim(*ref)));
      if (it == byKey.end()) continue;
      const std::span<const RawField> from = Fields(entries_[it->second]);
      // Both runs are copied before anything is added, because the insert and push_back below may
      // reallocate fields_ and leave spans into it dangling.
      parent.assign(from.begin(), from.end());
      const std::vector<RawField> own(Fields(raw).begin(), Fields(raw).end());
      raw.First = fields_.size();
      fields_.insert(fields_.end(), own.begin(), own.end());
      raw.Count = own.size();
      // The entry's own values win over the parent's. Fields(raw) is formed anew at each call, as
      // fields_ may have moved, and the run must stay the last one in the list for Count to cover
      // what is pushed.
      auto take = [&](std::string_view name, std::string_view value) {
        if (FindIn(Fields(raw), name) != nullptr) return;
        fields_.push_back({name, value});
        ++raw.Count;
      };
      for (const RawField& f : parent) {
        if (f.Name == "crossref") continue;
        // The parent's title names the containing work: a chapter whose parent is titled T gets
        // booktitle T, unless it has a booktitle already. A chapter without a title of its own
        // does not take the parent's.
        if (f.Name == "title") {
          take("booktitle", f.Value);
          continue;
        }
        take(f.Name, f.Value);
      }
    }
  }

  std::string normal_;
  std::deque<std::string> store_;
  std::vector<RawField> fields_;
  std::vector<RawEntry> entries_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<EntryReader> OpenBibtex(std::string_view text) {
  return std::make_unique<BibtexReader>(text);
}

ReadResult ReadBibtex(std::string_view text) {
  BibtexReader reader(text);
  return ReadAll(reader);
}

std::string WriteBibtexEntry(const Entry& entry, std::string_view key) {
  std::string out = "@" + (entry.Type.empty() ? std::string("misc") : entry.Type) + "{" + std::string(key) + ",\n";
  // Skips an empty value, but BraceValue of an empty text is "{}" and would pass, which is why the
  // calls below test the entry's own text first.
  auto field = [&](std::string_view name, const std::string& value) {
    if (value.empty()) return;
    out += "  ";
    out += name;
    out += " = ";
    out += value;
    out += ",\n";
  };
  field("author", entry.Authors.empty() ? "" : "{" + NamesForBibtex(entry.Authors) + "}");
  field("editor", entry.Editors.empty() ? "" : "{" + NamesForBibtex(entry.Editors) + "}");
  // The title is written as the record has it: the inner braces keep styles (and pandoc) from
  // changing its case.
  if (!entry.Title.empty()) field("title", "{" + BraceValue(entry.Title) + "}");
  if (!entry.Subtitle.empty()) field("subtitle", BraceValue(entry.Subtitle));
  if (!entry.Container.empty())
    field(entry.Type == "article" ? "journal" : "booktitle", BraceValue(entry.Container));
  if (!entry.Volume.empty()) field("volume", BraceValue(entry.Volume));
  if (!entry.Number.empty()) field("number", BraceValue(entry.Number));
  if (!entry.Pages.empty()) {
    // Page ranges are written with the en dash of BibTeX, "--".
    std::string dashed;
    for (char c : entry.Pages) dashed += c == '-' ? std::string("--") : EncodeLatex(std::string(1, c));
    field("pages", "{" + dashed + "}");
  }
  if (!entry.Year.empty()) field("year", BraceValue(entry.Year));
  if (!entry.Publisher.empty()) field("publisher", BraceValue(entry.Publisher));
  if (!entry.Place.empty()) field("address", BraceValue(entry.Place));
  if (!entry.Doi.empty()) field("doi", BraceValue(entry.Doi));
  if (!entry.Url.empty()) field("url", BraceValue(entry.Url));
  if (!entry.Isbn.empty()) field("isbn", BraceValue(entry.Isbn));
  if (!entry.Issn.empty()) field("issn", BraceValue(entry.Issn));
  if (!entry.CallNumber.empty()) field("callnumber", BraceValue(entry.CallNumber));
  if (!entry.Subject.empty()) field("subject", BraceValue(entry.Subject));
  if (!entry.Keywords.empty()) {
    std::string words;
    // The separator ", " is one that SplitKeywords divides at when the field is read again.
    for (const std::string& w : entry.Keywords) words += (words.empty() ? "" : ", ") + w;
    field("keywords", BraceValue(words));
  }
  if (!entry.Note.empty()) field("note", BraceValue(entry.Note));
  if (!entry.Abstract.empty()) field("abstract", BraceValue(entry.Abstract));
  // out ends in ",\n" here, from the last field or, when none was written, from the key line; the
  // comma before that line end is removed. An entry without fields thus becomes "@misc{k", a line
  // end and "}", which ParseEntry accepts.
  if (out.size() >= 2 && out[out.size() - 2] == ',') out.erase(out.size() - 2, 1);
  out += "}\n";
  return out;
}

}  // namespace interchange
