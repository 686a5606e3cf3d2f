/*
 * Holds the text and name handling the format readers share, and the adapter that hands out a
 * finished result entry by entry. White space and line ends are settled first, and names are split
 * on the collapsed text, so that the splitting can count on single blanks and clean ends. ReaderOf
 * and ReadAll convert between a whole result and a reader, moving the entries rather than copying
 * them.
 */
#include "interchange/entry.h"

#include <array>
#include <cctype>

namespace interchange {

// Line is left out on purpose of comparison by content: the same reference read from two places in
// a file compares equal. A part added to Entry has to be added here too.
bool Entry::operator==(const Entry& o) const {
  return Type == o.Type && Key == o.Key && Authors == o.Authors && Editors == o.Editors &&
         Title == o.Title && Subtitle == o.Subtitle && Container == o.Container &&
         Volume == o.Volume && Number == o.Number && Pages == o.Pages && Year == o.Year &&
         Publisher == o.Publisher && Place == o.Place && Doi == o.Doi && Url == o.Url &&
         Isbn == o.Isbn && Issn == o.Issn && CallNumber == o.CallNumber && Subject == o.Subject &&
         Keywords == o.Keywords && Note == o.Note && Abstract == o.Abstract && RecordFields == o.RecordFields;
}

// The literal wins over the split parts. With only one of family and given name present, that one
// stands alone without a comma.
std::string NameText(const Name& name) {
  if (!name.Literal.empty()) return name.Literal;
  if (name.Given.empty()) return name.Family;
  if (name.Family.empty()) return name.Given;
  return name.Family + ", " + name.Given;
}

namespace {

// Compares exact lower-case words, so "van" is a particle but "Van" is not.
bool IsParticle(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kParticles = {
      "von", "van", "de", "der", "den", "du", "la", "le", "di", "da", "del", "ten"};
  for (std::string_view p : kParticles)
    if (word == p) return true;
  return false;
}

}  // namespace

Name ParseName(std::string_view raw) {
  Name name;
  const std::string text = CollapseSpace(raw);
  if (text.empty()) return name;
  const std::size_t comma = text.find(',');
  if (comma != std::string::npos) {
    const std::string_view whole = text;
    name.Family = Trim(whole.substr(0, comma));
    name.Given = Trim(whole.substr(comma + 1));
    // "Family, Jr., Given": the last part is the given name.
    const std::size_t second = name.Given.find(',');
    // "King, Jr., Martin" gives the family name "King, Jr." and the given name "Martin". The
    // family name must be extended first, because the next line overwrites the text it is taken
    // from.
    if (second != std::string::npos) {
      name.Family += ", " + Trim(name.Given.substr(0, second));
      name.Given = Trim(name.Given.substr(second + 1));
    }
    // With nothing before the comma, as in ", Plato", the rest becomes the family name.
    if (name.Family.empty()) {
      name.Family = name.Given;
      name.Given.clear();
    }
    return name;
  }
  std::vector<std::string_view> words;
  const std::string_view whole = text;
  for (std::size_t at = 0; at < whole.size();) {
    std::size_t blank = whole.find(' ', at);
    if (blank == std::string_view::npos) blank = whole.size();
    words.push_back(whole.substr(at, blank - at));
    at = blank + 1;
  }
  // The text is not empty here, so there is at least one word and the subtraction cannot wrap.
  // From the last word the family name grows to the left over particles: "Ludwig van der Rohe"
  // splits into "Ludwig" and "van der Rohe". A single word is all family name.
  std::size_t family = words.size() - 1;
  while (family > 0 && IsParticle(words[family - 1])) --family;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string& part = i < family ? name.Given : name.Family;
    if (!part.empty()) part += ' ';
    part += words[i];
  }
  return name;
}

// CR LF becomes one LF rather than two, so lines counted in the result match those of the source.
std::string NormaliseText(std::string_view raw) {
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else {
      out += raw[i];
    }
  }
  return out;
}

namespace {

// White space as the C locale has it: blank, tab, line feed, vertical tab, form feed, CR.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

// The result points into the argument's characters and is valid only as long as they are; Trim
// gives a copy instead.
std::string_view TrimView(std::string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && IsSpace(text[a])) ++a;
  while (b > a && IsSpace(text[b - 1])) --b;
  return text.substr(a, b - a);
}

std::string CollapseSpace(std::string_view text) {
  std::string out(text);
  CollapseSpaceIn(out);
  return out;
}

void CollapseSpaceIn(std::string& text) {
  // Most texts need nothing: single blanks between words, none at the ends.
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (n > 0 && !IsSpace(text[0]) && !IsSpace(text[n - 1])) {
    // The last character is no blank, so a blank always has one after it.
    while (i < n && (text[i] == ' ' ? text[i + 1] != ' ' && !IsSpace(text[i + 1]) : !IsSpace(text[i]))) ++i;
    if (i == n) return;
  }
  // Written over from the front: the collapsed text is never longer than what it is made of.
  std::size_t to = 0;
  // Blanks are only noted here and written before the next other character. That drops them at
  // both ends and makes " a \t b " into "a b". Writing never overtakes reading, as each blank
  // written stands for at least one already read.
  bool space = false;
  for (const char c : text) {
    if (IsSpace(c)) {
      space = true;
      continue;
    }
    if (space && to > 0) text[to++] = ' ';
    space = false;
    text[to++] = c;
  }
  text.resize(to);
}

// Works byte by byte; in the C locale only A to Z change, and the bytes of other UTF-8 letters
// stay as they are.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// Owns the entries and moves each one out in Next, so they can be gone through once. Count keeps
// giving the full number, however many have been taken.
class ResultReader : public EntryReader {
 public:
  explicit ResultReader(ReadResult result) : entries_(std::move(result.Entries)) {
    errors_ = std::move(result.Errors);
  }
  std::size_t Count() const override { return entries_.size(); }
  bool Next(Entry& entry) override {
    if (next_ >= entries_.size()) return false;
    entry = std::move(entries_[next_++]);
    return true;
  }

 private:
  std::vector<Entry> entries_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<EntryReader> ReaderOf(ReadResult result) {
  return std::make_unique<ResultReader>(std::move(result));
}

// Takes the entries from where the reader stands, so one already partly read gives only the rest.
// The errors are copied and stay with the reader.
ReadResult ReadAll(EntryReader& reader) {
  ReadResult result;
  result.Errors = reader.Errors();
  result.Entries.reserve(reader.Count());
  for (Entry entry; reader.Next(entry);) result.Entries.push_back(std::move(entry));
  return result;
}

}  // namespace interchange
