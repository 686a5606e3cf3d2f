/*
 * Converts between CSL JSON and the Entry records the program works with. Reading parses the whole
 * text at once, then maps it item by item, so an item with a bad field becomes an error with its
 * line while the others are still read. The JSON parser keeps no positions for the finished
 * values, so a separate scan of the same text finds where the array elements begin. The helpers
 * throw std::runtime_error on a value of the wrong shape, and the read loop catches it. Writing
 * goes one entry at a time and leaves out empty fields.
 */
#include "interchange/csljson.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace interchange {

using nlohmann::json;

namespace {

// Several CSL types share one entry type, so a round trip can change the type: "article-magazine"
// is read as "article", which CslOfType writes as "article-journal". The comparison is
// case-sensitive.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes = {{
    {"article-journal", "article"}, {"article-magazine", "article"},
    {"article-newspaper", "article"}, {"book", "book"}, {"chapter", "incollection"},
    {"paper-conference", "inproceedings"}, {"thesis", "phdthesis"}, {"report", "techreport"},
    {"manuscript", "unpublished"}, {"webpage", "online"},
}};

std::string TypeOfCsl(std::string_view csl) {
  for (const auto& [c, type] : kTypes)
    if (csl == c) return std::string(type);
  return "misc";
}

// Every type without a line here, "misc" included, is written as "document". That name is not in
// kTypes, so it is read back as "misc".
std::string CslOfType(std::string_view type) {
  if (type == "article") return "article-journal";
  if (type == "book" || type == "booklet" || type == "manual") return "book";
  if (type == "incollection" || type == "inbook") return "chapter";
  if (type == "inproceedings" || type == "conference") return "paper-conference";
  if (type == "phdthesis" || type == "mastersthesis" || type == "thesis") return "thesis";
  if (type == "techreport" || type == "report") return "report";
  if (type == "unpublished") return "manuscript";
  if (type == "online") return "webpage";
  return "document";
}

// The offsets where the elements of a top-level array begin.
std::vector<std::size_t> ElementOffsets(std::string_view text) {
  // Expects text that has already parsed as a JSON array, so brackets are taken to balance and are
  // not matched by kind. For `[{"a":[1,2]}, 3]` the result is 1 and 14: the comma inside the inner
  // list is at depth 3 and does not count.
  std::vector<std::size_t> offsets;
  int depth = 0;
  bool inString = false;
  bool expect = false;  // at depth 1, after '[' or ','
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // Must run before the branches below change depth or inString, so that an element's own
    // opening bracket or quote is the position recorded.
    if (depth == 1 && expect && c != ']' && c != ',') {
      offsets.push_back(i);
      expect = false;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth == 1) expect = c == '[';
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expect = true;
    }
  }
  return offsets;
}

// A missing field and a null both give an empty string. Numbers are accepted because fields such
// as volume or id may come as 12 or "12"; a boolean, list or object throws, which refuses the
// whole item.
std::string Text(const json& item, const char* name) {
  auto it = item.find(name);
  if (it == item.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  if (it->is_number()) return it->dump();
  throw std::runtime_error(std::string("\"") + name + "\" is neither a text nor a number");
}

std::vector<Name> Names(const json& item, const char* name) {
  std::vector<Name> names;
  auto it = item.find(name);
  if (it == item.end() || it->is_null()) return names;
  if (!it->is_array()) throw std::runtime_error(std::string("\"") + name + "\" is not a list");
  for (const json& person : *it) {
    if (!person.is_object()) throw std::runtime_error(std::string("a name in \"") + name + "\" is not an object");
    Name n;
    n.Literal = Trim(Text(person, "literal"));
    n.Family = Text(person, "family");
    const std::string particle = Text(person, "non-dropping-particle");
    // Name has no separate particle or suffix here, so both are folded into the family name:
    // "van", "Berg" and "Jr." become "van Berg, Jr.".
    if (!particle.empty()) n.Family = particle + " " + n.Family;
    n.Given = Text(person, "given");
    const std::string suffix = Text(person, "suffix");
    if (!suffix.empty()) n.Family += ", " + suffix;
    n.Family = CollapseSpace(n.Family);
    n.Given = CollapseSpace(n.Given);
    // A person with no usable part is dropped without an error.
    if (n.Literal.empty() && n.Family.empty() && n.Given.empty()) continue;
    names.push_back(std::move(n));
  }
  return names;
}

// Takes the year from the first of the date-parts, so [[2019,5],[2020,1]] gives "2019". If that
// yields neither an integer nor a string, the first four bytes of "raw" or else "literal" are
// used: "2019-05-03" gives "2019".
std::string Year(const json& item) {
  auto it = item.find("issued");
  if (it == item.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>().substr(0, 4);
  if (!it->is_object()) throw std::runtime_error("\"issued\" is not a date");
  auto parts = it->find("date-parts");
  if (parts != it->end() && parts->is_array() && !parts->empty() && (*parts)[0].is_array() &&
      !(*parts)[0].empty()) {
    const json& y = (*parts)[0][0];
    if (y.is_number_integer()) return std::to_string(y.get<long long>());
    if (y.is_string()) return y.get<std::string>();
  }
  for (const char* name : {"raw", "literal"}) {
    const std::string text = Text(*it, name);
    if (!text.empty()) return text.substr(0, 4);
  }
  return "";
}

Entry ToEntry(const json& item) {
  if (!item.is_object()) throw std::runtime_error("the item is not an object");
  Entry e;
  e.Type = TypeOfCsl(Text(item, "type"));
  e.Key = Text(item, "id");
  e.Authors = Names(item, "author");
  e.Editors = Names(item, "editor");
  e.Title = CollapseSpace(Text(item, "title"));
  e.Container = CollapseSpace(Text(item, "container-title"));
  e.Volume = Text(item, "volume");
  e.Number = Text(item, "issue");
  e.Pages = Text(item, "page");
  // The en dash takes three bytes in UTF-8, hence the 3: "12–18" becomes "12-18". Each pass
  // removes one dash, so the loop ends.
  for (std::size_t p; (p = e.Pages.find("–")) != std::string::npos;) e.Pages.replace(p, 3, "-");
  e.Year = Year(item);
  e.Publisher = CollapseSpace(Text(item, "publisher"));
  e.Place = CollapseSpace(Text(item, "publisher-place"));
  e.Doi = Text(item, "DOI");
  e.Url = Text(item, "URL");
  e.Isbn = Text(item, "ISBN");
  e.Issn = Text(item, "ISSN");
  e.CallNumber = Text(item, "call-number");
  const std::string keywords = Text(item, "keyword");
  // Splits at commas and semicolons alike and drops empty pieces: "a, b;;c" gives a, b and c.
  // Setting sep to the end for the last word makes at pass the size, which stops the loop.
  for (std::size_t at = 0; at <= keywords.size();) {
    std::size_t sep = keywords.find_first_of(",;", at);
    if (sep == std::string::npos) sep = keywords.size();
    const std::string word = Trim(keywords.substr(at, sep - at));
    if (!word.empty()) e.Keywords.push_back(word);
    at = sep + 1;
  }
  e.Note = CollapseSpace(Text(item, "note"));
  e.Abstract = CollapseSpace(Text(item, "abstract"));
  auto custom = item.find("custom");
  if (custom != item.end() && custom->is_object()) e.Subject = Text(*custom, "subject");
  return e;
}

// Lines count from 1, and an offset past the end gives the last line.
int LineOf(std::string_view text, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

nlohmann::ordered_json NamesJson(const std::vector<Name>& names) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Name& n : names) {
    nlohmann::ordered_json person = nlohmann::ordered_json::object();
    // A name with only a family part is written as a literal. When a literal is present it wins,
    // and the family and given parts are not written.
    if (!n.Literal.empty() || n.Given.empty()) {
      person["literal"] = n.Literal.empty() ? n.Family : n.Literal;
    } else {
      person["family"] = n.Family;
      person["given"] = n.Given;
    }
    list.push_back(person);
  }
  return list;
}

}  // namespace

ReadResult ReadCslJson(std::string_view raw) {
  const std::string text = NormaliseText(raw);
  ReadResult result;
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& e) {
    // The byte the parser stopped at gives the line.
    result.Errors.push_back({LineOf(text, e.byte > 0 ? e.byte - 1 : 0), "not valid JSON"});
    return result;
  } catch (const json::exception&) {
    // A number too large for a double, and the like.
    result.Errors.push_back({1, "not valid JSON"});
    return result;
  }
  std::vector<std::size_t> offsets;
  if (document.is_array()) offsets = ElementOffsets(text);
  if (document.is_object() && document.contains("items") && document["items"].is_array())
    document = document["items"];
  // A lone item becomes a list of one, so the loop below handles each accepted shape.
  if (document.is_object()) document = json::array({document});
  if (!document.is_array()) {
    result.Errors.push_back({1, "neither a list of items nor one item"});
    return result;
  }
  for (std::size_t i = 0; i < document.size(); ++i) {
    const int line = i < offsets.size() ? LineOf(text, offsets[i]) : 1;
    // The try stands inside the loop, so a refused item adds one error and reading continues with
    // the next.
    try {
      Entry entry = ToEntry(document[i]);
      entry.Line = line;
      result.Entries.push_back(std::move(entry));
    } catch (const std::exception& e) {
      result.Errors.push_back({line, e.what()});
    }
  }
  return result;
}

std::string WriteCslJsonItem(const Entry& e, std::string_view key) {
  {
    // The ordered variant keeps the fields in the order they are added below; plain json would
    // sort them by name.
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["id"] = std::string(key);
    item["type"] = CslOfType(e.Type);
    if (!e.Authors.empty()) item["author"] = NamesJson(e.Authors);
    if (!e.Editors.empty()) item["editor"] = NamesJson(e.Editors);
    auto put = [&](const char* name, const std::string& value) {
      if (!value.empty()) item[name] = value;
    };
    // CSL gets one title, "Title: Subtitle". ToEntry does not split it again, so the subtitle
    // stays part of the title when read back.
    put("title", e.Subtitle.empty() ? e.Title : e.Title + ": " + e.Subtitle);
    put("container-title", e.Container);
    put("volume", e.Volume);
    put("issue", e.Number);
    put("page", e.Pages);
    if (!e.Year.empty()) {
      // Only exactly four ASCII digits become a date-parts number, which also means std::stoi
      // cannot throw: "1998" gives [[1998]], while "c. 1998" is kept as a literal.
      bool digits = e.Year.size() == 4;
      for (char c : e.Year) digits = digits && c >= '0' && c <= '9';
      if (digits)
        item["issued"] = {{"date-parts", nlohmann::ordered_json::array({nlohmann::ordered_json::array({std::stoi(e.Year)})})}};
      else
        item["issued"] = {{"literal", e.Year}};
    }
    put("publisher", e.Publisher);
    put("publisher-place", e.Place);
    put("DOI", e.Doi);
    put("URL", e.Url);
    put("ISBN", e.Isbn);
    put("ISSN", e.Issn);
    put("call-number", e.CallNumber);
    std::string words;
    for (const std::string& w : e.Keywords) words += (words.empty() ? "" : ", ") + w;
    put("keyword", words);
    put("note", e.Note);
    put("abstract", e.Abstract);
    if (!e.Subject.empty()) item["custom"] = {{"subject", e.Subject}};
    // Invalid UTF-8 (there is none in what the mapping gives) is replaced rather than thrown.
    const std::string text = item.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Shifts each line by two spaces so the item can sit inside an array. JSON escapes line breaks
    // within strings, so the newlines met here are layout only and no value is changed. No comma
    // or final newline is added.
    std::string indented = "  ";
    for (char c : text) {
      indented += c;
      if (c == '\n') indented += "  ";
    }
    return indented;
  }
}

}  // namespace interchange
