/*
 * Reads RIS text into entries and writes an entry as RIS. ReadRis goes line by line: TY opens an
 * entry, the tags after it fill its fields, and ER, another TY or the end of the text closes it
 * through one shared step, which settles pages and serial numbers before storing it. Misplaced
 * lines and missing ends are reported with a line number, and reading goes on. WriteRisEntry uses
 * tags that ReadRis understands, though types that share a RIS code come back as one.
 */
#include "interchange/ris.h"

#include <array>
#include <cctype>
#include <utility>


namespace interchange {

namespace {

// Several codes share a type, so a round trip can change the code: "EJOUR" is read as "article",
// which RisOfType writes as "JOUR".
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
    {"JOUR", "article"}, {"BOOK", "book"}, {"CHAP", "incollection"},
    {"CONF", "inproceedings"}, {"CPAPER", "inproceedings"}, {"THES", "phdthesis"},
    {"RPRT", "techreport"}, {"EJOUR", "article"}, {"MGZN", "article"}, {"NEWS", "article"},
    {"GEN", "misc"}, {"ELEC", "misc"},
}};

std::string TypeOfRis(std::string_view ty) {
  for (const auto& [ris, type] : kTypes)
    if (ty == ris) return std::string(type);
  return "misc";
}

std::string RisOfType(std::string_view type) {
  if (type == "article") return "JOUR";
  if (type == "book" || type == "booklet" || type == "manual") return "BOOK";
  if (type == "incollection" || type == "inbook") return "CHAP";
  if (type == "inproceedings" || type == "conference") return "CONF";
  if (type == "phdthesis" || type == "mastersthesis" || type == "thesis") return "THES";
  if (type == "techreport" || type == "report") return "RPRT";
  return "GEN";
}

// "XX  - value": a tag of two capitals or a capital and a digit, two blanks, a hyphen.
bool SplitTag(std::string_view line, std::string& tag, std::string& value) {
  // The length is checked first, which makes the five index reads valid. "ER  -" with nothing
  // after it is just long enough and gives an empty value.
  if (line.size() < 5 || !std::isupper(static_cast<unsigned char>(line[0])) ||
      !std::isalnum(static_cast<unsigned char>(line[1])) || line[2] != ' ' || line[3] != ' ' ||
      line[4] != '-')
    return false;
  tag = std::string(line.substr(0, 2));
  value = Trim(line.substr(5));
  return true;
}

// Counts digits and X and passes over hyphens. An ISSN such as "1234-5678" has 8 and so is not
// taken for an ISBN.
bool LooksLikeIsbn(std::string_view text) {
  int digits = 0;
  for (char c : text) digits += std::isdigit(static_cast<unsigned char>(c)) || c == 'X' || c == 'x';
  return digits == 10 || digits == 13;
}

// RIS writes "Family, Given"; a name without a comma is an institution, kept whole.
Name RisName(std::string_view value) {
  if (value.find(',') != std::string_view::npos) return ParseName(value);
  Name whole;
  whole.Literal = CollapseSpace(value);
  return whole;
}

}  // namespace

ReadResult ReadRis(std::string_view raw) {
  const std::string text = NormaliseText(raw);
  ReadResult result;
  Entry entry;
  bool open = false;
  std::string* last = nullptr;  // the value a continuation line extends
  std::string startPage, endPage;
  std::vector<std::string> serials;
  int lineNumber = 0;

  // Pages and serial numbers wait until here because SP and EP may come in either order. Of
  // several ISBNs or ISSNs, the first of each kind is kept. The entry is replaced after the move,
  // and `last` is cleared because it pointed into the old one.
  auto finish = [&]() {
    if (!startPage.empty()) entry.Pages = endPage.empty() ? startPage : startPage + "-" + endPage;
    for (const std::string& sn : serials) {
      std::string& target = LooksLikeIsbn(sn) ? entry.Isbn : entry.Issn;
      if (target.empty()) target = sn;
    }
    result.Entries.push_back(std::move(entry));
    entry = Entry();
    startPage.clear();
    endPage.clear();
    serials.clear();
    open = false;
    last = nullptr;
  };

  // Going on while `at` equals the size covers a last line without a line break; the empty line
  // after a final break is skipped below.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    std::string tag, value;
    if (!SplitTag(line, tag, value)) {
      // A bare "ER", or "ER  -" with blanks before it, fails SplitTag but still closes the entry.
      if (Trim(line) == "ER  -" || Trim(line) == "ER") {
        if (open) finish();
        continue;
      }
      const std::string more = Trim(line);
      if (more.empty()) continue;
      if (open && last != nullptr) {
        // The target may still be empty when a tag's value starts on the next line; then no blank
        // is put in front.
        if (!last->empty()) *last += ' ';
        *last += more;
      } else if (!open) {
        result.Errors.push_back({lineNumber, "text outside an entry (no \"TY  - \" before it)"});
      }
      continue;
    }
    if (tag == "TY") {
      if (open) {
        // Reported under the line of the unfinished entry's own TY, and before `finish`, which
        // resets that entry.
        result.Errors.push_back({entry.Line, "entry has no \"ER  - \" line; it ends at the next TY"});
        finish();
      }
      entry.Type = TypeOfRis(value);
      entry.Line = lineNumber;
      open = true;
      last = nullptr;
      continue;
    }
    if (tag == "ER") {
      if (open) finish();
      continue;
    }
    if (!open) {
      result.Errors.push_back({lineNumber, "tag " + tag + " outside an entry (no \"TY  - \" before it)"});
      continue;
    }
    // Cleared for each tag, so a continuation line after a name, page, date or serial number is
    // ignored. It also ends the pointer to a keyword before another push_back can move the
    // keywords.
    last = nullptr;
    // The first value wins: with both T2 and JO present, the later one is ignored, and so are its
    // continuation lines, as `last` stays null.
    auto set = [&](std::string& target) {
      if (target.empty()) {
        target = value;
        last = &target;
      }
    };
    if (tag == "AU" || tag == "A1") {
      entry.Authors.push_back(RisName(value));
    } else if (tag == "ED" || tag == "A2" || tag == "A3") {
      entry.Editors.push_back(RisName(value));
    } else if (tag == "TI" || tag == "T1" || tag == "CT") {
      set(entry.Title);
    } else if (tag == "T2" || tag == "JO" || tag == "JF" || tag == "JA" || tag == "BT") {
      set(entry.Container);
    } else if (tag == "VL") {
      set(entry.Volume);
    } else if (tag == "IS") {
      set(entry.Number);
    } else if (tag == "SP") {
      // "SP  - 12-34" holds the range itself.
      startPage = value;
    } else if (tag == "EP") {
      endPage = value;
    } else if (tag == "PY" || tag == "Y1" || tag == "DA") {
      // Keeps what stands before the first slash, four characters at most: "2020/05/12" gives
      // "2020".
      if (entry.Year.empty()) entry.Year = value.substr(0, std::min<std::size_t>(4, value.find('/')));
    } else if (tag == "PB") {
      set(entry.Publisher);
    } else if (tag == "CY") {
      set(entry.Place);
    } else if (tag == "DO") {
      set(entry.Doi);
    } else if (tag == "UR" || tag == "L1" || tag == "L2") {
      set(entry.Url);
    } else if (tag == "SN") {
      serials.push_back(value);
    } else if (tag == "CN") {
      set(entry.CallNumber);
    } else if (tag == "C1") {
      set(entry.Subject);
    } else if (tag == "KW") {
      entry.Keywords.push_back(value);
      last = &entry.Keywords.back();
    } else if (tag == "N1") {
      set(entry.Note);
    } else if (tag == "AB" || tag == "N2") {
      set(entry.Abstract);
    } else if (tag == "ID") {
      set(entry.Key);
    }
  }
  if (open) {
    result.Errors.push_back({entry.Line, "the last entry has no \"ER  - \" line"});
    finish();
  }
  return result;
}

std::string WriteRisEntry(const Entry& entry, std::string_view key) {
  std::string out;
  // Omits tags without a value, so absent fields leave no line behind.
  auto tag = [&](std::string_view t, std::string_view value) {
    if (value.empty()) return;
    out += t;
    out += "  - ";
    out += value;
    out += "\r\n";
  };
  tag("TY", RisOfType(entry.Type));
  tag("ID", key);
  for (const Name& n : entry.Authors) tag("AU", NameText(n));
  for (const Name& n : entry.Editors) tag("ED", NameText(n));
  tag("TI", entry.Subtitle.empty() ? entry.Title : entry.Title + ": " + entry.Subtitle);
  tag("T2", entry.Container);
  tag("VL", entry.Volume);
  tag("IS", entry.Number);
  // "45-67" is split at its first hyphen into SP "45" and EP "67", which ReadRis joins again.
  if (!entry.Pages.empty()) {
    const std::size_t dash = entry.Pages.find('-');
    if (dash == std::string::npos) {
      tag("SP", entry.Pages);
    } else {
      tag("SP", entry.Pages.substr(0, dash));
      tag("EP", entry.Pages.substr(dash + 1));
    }
  }
  tag("PY", entry.Year);
  tag("PB", entry.Publisher);
  tag("CY", entry.Place);
  tag("DO", entry.Doi);
  tag("UR", entry.Url);
  // Both numbers go out under SN; ReadRis tells them apart by their count of digits.
  tag("SN", entry.Isbn);
  tag("SN", entry.Issn);
  tag("CN", entry.CallNumber);
  tag("C1", entry.Subject);
  for (const std::string& k : entry.Keywords) tag("KW", k);
  tag("N1", entry.Note);
  tag("AB", entry.Abstract);
  // Written directly, because `tag` would leave out a line with no value.
  out += "ER  - \r\n";
  return out;
}

}  // namespace interchange
