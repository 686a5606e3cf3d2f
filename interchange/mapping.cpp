/*
 * Turns a reference entry into a code page 437 record of limited field widths, and parses such a
 * record back into an entry. On the way in, text passes through ToCp437, which adds replaced and
 * lost characters to the account in MappedRecord, before it is measured or wrapped, because the
 * widths count code page bytes. On the way back the notes are read before the imprint, since the
 * type kept in the key item decides how the imprint is parsed. The separators, labels and editor
 * mark written in one direction are what the other looks for, so both must change together.
 */
#include "interchange/mapping.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "refdb/charset.h"
#include "refdb/keys.h"

namespace interchange {

using refdb::Field;

namespace {

// The leading blank belongs to the mark: RecordToEntry strips the mark by its length, so "Family,
// Given (ed.)" leaves "Family, Given".
constexpr std::string_view kEditorMark = " (ed.)";

bool IsAscii(std::string_view text) {
  // Eight bytes at a time: a byte of 0x80 and over sets its top bit.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    // Copying the bytes allows a read at whatever alignment the text has. Byte order does not
    // matter, as the mask is the same for each byte.
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  // Up to seven bytes are left over: a text of 11 bytes is one word and three single bytes.
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

// The code page 437 form of a text each of whose characters is in code page 437: such text
// is composed already (the code page has no combining marks and no character that composition
// changes), so it needs no normalising. False when a character is not there or not UTF-8.
bool DirectCp437(std::string_view utf8, std::string& cp437) {
  cp437.clear();
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t ch = 0;
    const int length = refdb::DecodeUtf8(utf8, at, &ch);
    std::uint8_t byte = 0;
    // Leaves the part converted so far in `cp437`, so that string is of use only when the result
    // is true.
    if (length <= 0 || !refdb::UnicodeToCp437(ch, &byte)) return false;
    cp437.push_back(static_cast<char>(byte));
    at += static_cast<std::size_t>(length);
  }
  return true;
}

// Converts UTF-8 into code page 437 and keeps the account. Plain ASCII is the same in both.
std::string ToCp437(std::string&& utf8, MappedRecord& out) {
  // The cheap cases come first: ASCII is handed back by move, and text that maps character for
  // character skips the full conversion. Neither touches the counts in `out`.
  if (IsAscii(utf8)) return std::move(utf8);
  if (std::string direct; DirectCp437(utf8, direct)) return direct;
  refdb::Cp437Text converted = refdb::Utf8ToCp437(utf8);
  if (converted.transliterated > 0 || converted.dropped > 0) {
    out.Transliterated += converted.transliterated;
    out.Dropped += converted.dropped;
    // Walks the source again to collect the characters without a code of their own. The search
    // uses the whole UTF-8 sequence, which cannot match across two characters, so each is listed
    // once however often it occurs.
    for (std::size_t at = 0; at < utf8.size();) {
      char32_t ch = 0;
      int length = refdb::DecodeUtf8(utf8, at, &ch);
      if (length <= 0) {
        // Bytes that do not decode are stepped over one at a time, which keeps the loop moving;
        // they are not listed.
        ++at;
        continue;
      }
      std::uint8_t byte = 0;
      if (ch >= 0x80 && !refdb::UnicodeToCp437(ch, &byte)) {
        const std::string one(utf8.substr(at, static_cast<std::size_t>(length)));
        if (out.ChangedCharacters.find(one) == std::string::npos) out.ChangedCharacters += one;
      }
      at += static_cast<std::size_t>(length);
    }
  }
  return converted.text;
}

// Cuts a code page 437 text into lines of at most `width`: at the last blank that fits (the
// blank is dropped), or hard when there is none or `hard` is set.
std::vector<std::string_view> WrapLines(std::string_view text, std::size_t width, bool hard) {
  // The lines are views into `text`, so the caller must keep that string alive while using them.
  // An empty text gives no lines. `width` must be at least 1, or the loop would make no headway.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    if (text.size() <= width) {
      lines.emplace_back(text);
      break;
    }
    std::size_t cut = width;
    if (!hard) {
      // Looks one place beyond the width, since a blank just there means the words before it fill
      // the line exactly: "hello world" at width 5 finds the blank at 5 and gives "hello" and
      // "world". A blank at 0 is ignored, as cutting there would yield an empty line.
      const std::size_t blank = text.substr(0, width + 1).rfind(' ');
      if (blank != std::string_view::npos && blank > 0) cut = blank;
    }
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    // Drops only the one blank at the cut. With `hard` set nothing is dropped, so the lines put
    // end to end give the text back.
    if (!hard && !text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

// Writes a group's text over its fields; returns whether all of it fitted.
bool FillGroup(refdb::Record& record, std::span<const Field> fields, std::string_view text,
               bool hard = false) {
  // The width of the group's first field is used for every line, so the others must be at least as
  // wide. Lines beyond the last field are left out; fields beyond the last line keep what they
  // held.
  const std::vector<std::string_view> lines =
      WrapLines(text, static_cast<std::size_t>(refdb::InfoOf(fields[0]).MaxLength), hard);
  for (std::size_t i = 0; i < fields.size() && i < lines.size(); ++i)
    refdb::SetFieldText(record, fields[i], lines[i]);
  return lines.size() <= fields.size();
}

void NoteCut(MappedRecord& out, Field field) {
  out.CutFields.emplace_back(refdb::InfoOf(field).Name);
}

// Skips empty names before adding the separator, so no stray "; " gets in. A list of nothing but
// empty names gives an empty string, which EntryToRecord treats as having no authors.
std::string JoinNames(const std::vector<Name>& names) {
  std::string text;
  for (const Name& name : names) {
    const std::string one = NameText(name);
    if (one.empty()) continue;
    if (!text.empty()) text += "; ";
    text += one;
  }
  return text;
}

// Without a type, a container and no publisher make an article. The answer also decides where the
// container goes: into the imprint for an article, into an "In: " note otherwise.
bool IsArticle(const Entry& entry) {
  return entry.Type == "article" ||
         (entry.Type.empty() && !entry.Container.empty() && entry.Publisher.empty());
}

// A full article gives "Journal 12(3):45-67, 2020", a full book "Place: Publisher, 2020, pp.
// 45-67". The year gets its comma only after earlier text, so a year alone is just "2020".
// ParseImprint relies on these exact separators.
std::string ImprintText(const Entry& entry, MappedRecord& out) {
  std::string text;
  if (IsArticle(entry)) {
    text = entry.Container;
    if (!entry.Volume.empty()) text += (text.empty() ? "" : " ") + entry.Volume;
    if (!entry.Number.empty()) text += "(" + entry.Number + ")";
    if (!entry.Pages.empty()) text += ":" + entry.Pages;
  } else {
    text = entry.Place;
    if (!entry.Publisher.empty()) text += (text.empty() ? "" : ": ") + entry.Publisher;
    if (!entry.Volume.empty()) out.LeftOut.emplace_back("volume");
    if (!entry.Number.empty()) out.LeftOut.emplace_back("number");
  }
  if (!entry.Year.empty()) text += (text.empty() ? "" : ", ") + entry.Year;
  if (!IsArticle(entry) && !entry.Pages.empty()) text += (text.empty() ? "pp. " : ", pp. ") + entry.Pages;
  return text;
}

// The words DE is split into: runs of characters other than blanks, commas and semicolons.
std::size_t WordCount(std::string_view text) {
  // Counts each step from separator to word, so a run such as "; " is passed over once: "machine
  // learning; maps" gives 3.
  std::size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool separator = c == ' ' || c == ',' || c == ';';
    if (!separator && !inWord) ++words;
    inWord = !separator;
  }
  return words;
}

// The keywords joined by `separator`, as many as keep DE within its 60 characters and eight
// terms; `all` tells whether every keyword went in.
std::string JoinTerms(const std::vector<std::string>& words, std::string_view separator, bool& all) {
  std::string text;
  std::size_t count = 0;  // the words of `text`; the separator is one, so words never run together
  all = true;
  for (const std::string& word : words) {
    const std::size_t size = text.empty() ? word.size() : text.size() + separator.size() + word.size();
    const std::size_t wordCount = count + WordCount(word);
    if (size > static_cast<std::size_t>(refdb::DescriptorLength) ||
        wordCount > static_cast<std::size_t>(refdb::TermSlotCount)) {
      // Stops at the first keyword that does not fit instead of trying later, shorter ones, so
      // what is kept is an unbroken run from the start of the list.
      all = false;
      break;
    }
    if (!text.empty()) text += separator;
    text += word;
    count = wordCount;
  }
  return text;
}

// The keywords for DE, joined by "; ", or by ";" alone when only that keeps them all.
std::string TermsText(const std::vector<std::string>& keywords, MappedRecord& out) {
  std::vector<std::string> words;
  for (const std::string& keyword : keywords) {
    // Converted before joining, so that JoinTerms measures characters of one byte each.
    std::string word = ToCp437(CollapseSpace(keyword), out);
    if (!word.empty()) words.push_back(std::move(word));
  }
  bool all = false;
  std::string text = JoinTerms(words, "; ", all);
  if (!all) {
    // The shorter separator saves one character per join: three keywords of 19 characters take 61
    // with "; " but 59 with ";". It cannot help when the term slots run out; then the "; " text is
    // kept as far as it got and DE is noted as cut.
    bool allCompact = false;
    std::string compact = JoinTerms(words, ";", allCompact);
    if (allCompact) return compact;
    NoteCut(out, Field::DE);
  }
  return text;
}

// Label is a view, so it must refer to a literal or constant that outlives the item. Text is still
// UTF-8 and is converted only when the note lines are filled.
struct NoteItem {
  std::string_view Label;
  std::string Text;  // label and text
  bool Hard;  // an identifier without blanks: continued character by character
};

// RecordToEntry matches these at the start of a note line, blank included. The same strings are
// spelt out in the `add` calls and in the branches that pick the item, so a new label has to go
// into each place.
constexpr std::array<std::string_view, 8> kNoteLabels = {
    "DOI: ", "URL: ", "ISBN: ", "ISSN: ", "In: ", "Ed.: ", "Note: ", "Key: "};
// Tested apart from the list above, and handled by the final `else` of the item branches: a label
// listed without a branch of its own would end up in the abstract.
constexpr std::string_view kAbstractLabel = "Abstract: ";

// Serves both directions: text under these labels is cut at the exact width when written and
// joined without a blank when read, so a long identifier comes back in one piece.
bool HardLabel(std::string_view label) { return label == "DOI: " || label == "URL: "; }

}  // namespace

MappedRecord EntryToRecord(const Entry& entry) {
  // An entry that carries record fields is copied field for field and its other members are
  // ignored. Missing fields at the end stay empty and surplus ones are passed over. FieldsToRecord
  // does not work out Blank, so it is set here.
  if (!entry.RecordFields.empty()) {
    FieldTexts fields;
    for (std::size_t i = 0; i < fields.size() && i < entry.RecordFields.size(); ++i)
      fields[i] = entry.RecordFields[i];
    MappedRecord raw = FieldsToRecord(fields);
    raw.Blank = refdb::RecordIsBlank(raw.Record);
    return raw;
  }
  MappedRecord out;
  refdb::ClearRecord(out.Record);
  refdb::Record& record = out.Record;

  static constexpr std::array<Field, 2> kAuthorFields = {Field::A1, Field::A2};
  static constexpr std::array<Field, 3> kTitleFields = {Field::T1, Field::T2, Field::T3};
  static constexpr std::array<Field, 6> kNoteFields = {Field::N1, Field::N2, Field::N3,
                                                      Field::N4, Field::N5, Field::N6};

  std::string authors = JoinNames(entry.Authors);
  // Tests the joined text, not the list, so authors whose names are all empty also make way for
  // the editors. The flag later keeps the same editors out of the "Ed.: " note.
  const bool editorsAsAuthors = authors.empty() && !entry.Editors.empty();
  if (editorsAsAuthors) authors = JoinNames(entry.Editors) + std::string(kEditorMark);
  if (!FillGroup(record, kAuthorFields, ToCp437(std::move(authors), out))) NoteCut(out, Field::A2);

  std::string title = CollapseSpace(entry.Title);
  if (!entry.Subtitle.empty()) {
    const std::string subtitle = CollapseSpace(entry.Subtitle);
    if (!subtitle.empty()) title += (title.empty() ? "" : ": ") + subtitle;
  }
  if (!FillGroup(record, kTitleFields, ToCp437(std::move(title), out))) NoteCut(out, Field::T3);

  std::string imprint = ImprintText(entry, out);
  CollapseSpaceIn(imprint);
  // A span needs the address of a stored Field, taken here from the field table. Entry 5 of that
  // table must stay PB, the field named when the text is cut.
  if (!FillGroup(record, std::span<const Field>(&refdb::Fields[5].Id, 1), ToCp437(std::move(imprint), out)))
    NoteCut(out, Field::PB);
  for (auto [field, text] : {std::pair{Field::CL, &entry.CallNumber}, {Field::SU, &entry.Subject}}) {
    const std::string converted = ToCp437(CollapseSpace(*text), out);
    if (converted.size() > static_cast<std::size_t>(refdb::InfoOf(field).MaxLength))
      NoteCut(out, field);
    refdb::SetFieldText(record, field, converted);
  }
  refdb::SetFieldText(record, Field::DE, TermsText(entry.Keywords, out));

  std::vector<NoteItem> items;
  // Nine is the number of `add` calls below, so the list never has to grow.
  items.reserve(9);
  // The order of the calls is the order of the note lines, and so decides what is lost when the
  // six lines run out: the abstract, added last, goes first.
  auto add = [&](std::string_view label, std::string_view text) {
    // The label and the text with its white space collapsed; nothing when there is no text.
    std::string labelled(label);
    labelled += text;
    CollapseSpaceIn(labelled);
    // A label with nothing after it cannot come out longer than the label itself, which is how
    // empty items are dropped.
    if (labelled.size() > label.size()) items.push_back({label, std::move(labelled), HardLabel(label)});
  };
  add("DOI: ", entry.Doi);
  add("URL: ", entry.Url);
  add("ISBN: ", entry.Isbn);
  add("ISSN: ", entry.Issn);
  if (!IsArticle(entry)) add("In: ", entry.Container);
  if (!editorsAsAuthors) add("Ed.: ", JoinNames(entry.Editors));
  add("Note: ", entry.Note);
  // Gives "smith2020 (article)", "smith2020" or, without a key, "(article)". RecordToEntry takes
  // the type from the last opening parenthesis on.
  if (!entry.Key.empty() || !entry.Type.empty()) {
    std::string key = entry.Key;
    if (!entry.Type.empty()) key += (key.empty() ? "(" : " (") + entry.Type + ")";
    add("Key: ", key);
  }
  add(kAbstractLabel, entry.Abstract);

  // Blank as ADD sees it, the key the mapping notes down left aside.
  out.Blank = refdb::RecordIsBlank(record) &&
              std::all_of(items.begin(), items.end(), [](const NoteItem& i) { return i.Label == "Key: "; });

  // The notes are filled in only after Blank is settled, since a key written to N1 would make the
  // record look filled.
  std::size_t next = 0;  // the next free note line
  bool cut = false;
  for (NoteItem& item : items) {
    // Conversion comes before the check for room, so the character counts also cover items that no
    // longer fit.
    const std::string text = ToCp437(std::move(item.Text), out);
    if (next >= kNoteFields.size()) {
      cut = true;
      continue;
    }
    // Each item starts on a new line: a URL item of 85 characters, label included, takes two
    // lines, of 70 and 15.
    const std::vector<std::string_view> lines = WrapLines(text, 70, item.Hard);
    for (const std::string_view line : lines) {
      if (next >= kNoteFields.size()) {
        cut = true;
        break;
      }
      refdb::SetFieldText(record, kNoteFields[next++], line);
    }
  }
  if (cut) NoteCut(out, Field::N6);
  return out;
}

MappedRecord FieldsToRecord(const FieldTexts& fields) {
  MappedRecord out;
  refdb::ClearRecord(out.Record);
  // Each field stands alone: text too long for one is noted under that field's name and does not
  // run on into the next. The field's Id is its index in the array.
  for (const refdb::FieldInfo& info : refdb::Fields) {
    const std::string text = ToCp437(std::string(fields[static_cast<std::size_t>(info.Id)]), out);
    if (text.size() > static_cast<std::size_t>(info.MaxLength))
      out.CutFields.emplace_back(info.Name);
    refdb::SetFieldText(out.Record, info.Id, text);
  }
  return out;
}

FieldTexts RecordToFields(const refdb::Record& record) {
  FieldTexts fields;
  for (const refdb::FieldInfo& info : refdb::Fields)
    fields[static_cast<std::size_t>(info.Id)] = refdb::Cp437ToUtf8(refdb::FieldView(record, info.Id));
  return fields;
}

namespace {

// Trimming makes a field of blanks read as empty, which is what RecordToEntry tests to skip unused
// lines.
std::string FieldUtf8(const refdb::Record& record, Field field) {
  return Trim(refdb::Cp437ToUtf8(refdb::FieldView(record, field)));
}

std::vector<Name> SplitNames(std::string_view text) {
  std::vector<Name> names;
  // Running up to and including the text's size handles the part after the last semicolon; a
  // trailing ";" gives an empty part, which is skipped.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t semi = text.find(';', at);
    if (semi == std::string_view::npos) semi = text.size();
    const std::string one = Trim(text.substr(at, semi - at));
    if (!one.empty()) {
      // "Family, Given" as the mapping writes names; a name without a comma (an institution,
      // a name typed whole) is kept whole.
      if (one.find(',') != std::string::npos) {
        names.push_back(ParseName(one));
      } else {
        Name whole;
        whole.Literal = one;
        names.push_back(std::move(whole));
      }
    }
    at = semi + 1;
  }
  return names;
}

// Four digits, with one letter allowed after them: "2020" and "2020a" pass, "20201" does not.
bool IsYear(std::string_view text) {
  if (text.size() < 4 || text.size() > 5) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return text.size() == 4 || std::isalpha(static_cast<unsigned char>(text[4]));
}

bool StartsWithDigit(std::string_view text) {
  return !text.empty() && std::isdigit(static_cast<unsigned char>(text.front()));
}

// "Journal vol(no):pages" without the year: true when it has that shape.
bool ParseArticleImprint(std::string rest, Entry& entry, bool known) {
  // Peels the parts off from the right: "Journal 12(3):45-67" gives up pages "45-67", then number
  // "3", then volume "12", and "Journal" is left as the container.
  std::string pages, number, volume;
  const std::size_t colon = rest.rfind(':');
  // A colon counts only when a digit follows it and no blank comes later, so the colon in "Place:
  // Publisher" is not taken for one before pages.
  if (colon != std::string::npos && rest.find(' ', colon) == std::string::npos &&
      colon + 1 < rest.size() && StartsWithDigit(rest.substr(colon + 1))) {
    pages = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
  }
  if (!rest.empty() && rest.back() == ')') {
    const std::size_t open = rest.rfind('(');
    // Parentheses holding a blank, as in "Journal (new series)", belong to the title and are not a
    // number.
    if (open != std::string::npos && open > 0 && rest.find(' ', open) == std::string::npos) {
      number = rest.substr(open + 1, rest.size() - open - 2);
      rest = rest.substr(0, open);
    }
  }
  const std::size_t blank = rest.rfind(' ');
  const std::string last = blank == std::string::npos ? rest : rest.substr(blank + 1);
  if (StartsWithDigit(last) && last.find(':') == std::string::npos) {
    volume = last;
    rest = blank == std::string::npos ? "" : Trim(rest.substr(0, blank));
  }
  // Without a known type, only a volume marks the text as an article. Returning before the entry
  // is touched lets ParseImprint go on to read a place and publisher.
  if (!known && volume.empty()) return false;
  entry.Container = rest;
  entry.Volume = volume;
  entry.Number = number;
  entry.Pages = pages;
  return true;
}

void ParseImprint(const std::string& imprint, Entry& entry, bool articleKnown, bool typeKnown) {
  std::string rest = imprint;
  // Works from the end, the reverse of ImprintText: "Place: Publisher, 2020, pp. 45-67" loses its
  // pages, then its year, and "Place: Publisher" remains to be split.
  std::size_t comma = rest.rfind(", pp. ");
  std::string pages;
  if (comma != std::string::npos) {
    pages = rest.substr(comma + 6);
    rest = rest.substr(0, comma);
  } else if (rest.rfind("pp. ", 0) == 0) {
    pages = rest.substr(4);
    rest.clear();
  }
  comma = rest.rfind(", ");
  if (comma != std::string::npos && IsYear(rest.substr(comma + 2))) {
    entry.Year = rest.substr(comma + 2);
    rest = rest.substr(0, comma);
  } else if (IsYear(rest)) {
    entry.Year = rest;
    rest.clear();
  }
  // Pages found after "pp. " rule out an article, whose pages follow a colon instead. A known type
  // other than article rules it out too.
  if (pages.empty() && !rest.empty() && (articleKnown || !typeKnown) &&
      ParseArticleImprint(rest, entry, articleKnown)) {
    if (entry.Type.empty()) entry.Type = "article";
    return;
  }
  entry.Pages = pages;
  // Without ": " the whole remainder becomes the publisher, so free text in PB is kept.
  const std::size_t colon = rest.find(": ");
  if (colon != std::string::npos) {
    entry.Place = Trim(rest.substr(0, colon));
    entry.Publisher = Trim(rest.substr(colon + 2));
  } else {
    entry.Publisher = Trim(rest);
  }
}

}  // namespace

Entry RecordToEntry(const refdb::Record& record) {
  Entry entry;
  // Authors: a line break inside a name is a blank; between names it is the "; " separator.
  const std::string a1 = FieldUtf8(record, Field::A1);
  const std::string a2 = FieldUtf8(record, Field::A2);
  std::string authors = a1;
  if (!a2.empty()) {
    if (authors.empty())
      authors = a2;
    else if (authors.back() == ';')
      authors += " " + a2;
    else
      authors += "; " + a2;
  }
  bool editors = false;
  // The size is tested first, or the subtraction would wrap round for a text shorter than the
  // mark.
  if (authors.size() >= kEditorMark.size() &&
      authors.compare(authors.size() - kEditorMark.size(), kEditorMark.size(), kEditorMark) == 0) {
    authors.resize(authors.size() - kEditorMark.size());
    editors = true;
  }
  (editors ? entry.Editors : entry.Authors) = SplitNames(authors);

  std::string title;
  // WrapLines dropped the blank at each break, so one is put back between lines. A subtitle stays
  // in Title after its ": ".
  for (Field f : {Field::T1, Field::T2, Field::T3}) {
    const std::string line = FieldUtf8(record, f);
    if (line.empty()) continue;
    if (!title.empty()) title += ' ';
    title += line;
  }
  entry.Title = title;
  entry.CallNumber = FieldUtf8(record, Field::CL);
  entry.Subject = FieldUtf8(record, Field::SU);
  const std::string terms = FieldUtf8(record, Field::DE);
  // Splits at semicolons and commas but not at blanks, so "machine learning" stays one keyword
  // although it counts as two words in DE.
  for (std::size_t at = 0; at <= terms.size();) {
    std::size_t sep = terms.find_first_of(";,", at);
    if (sep == std::string::npos) sep = terms.size();
    const std::string word = Trim(terms.substr(at, sep - at));
    if (!word.empty()) entry.Keywords.push_back(word);
    at = sep + 1;
  }

  // The notes: labelled items, continued on unlabelled lines; unlabelled lines before any item
  // are the note.
  std::string_view label;
  // Points at the string that unlabelled lines continue, in `entry` or in one of the two locals
  // below, which all stay in place during the loop. Null until the first label is met.
  std::string* item = nullptr;
  std::string editorText;
  std::string keyText;
  for (Field f : {Field::N1, Field::N2, Field::N3, Field::N4, Field::N5, Field::N6}) {
    const std::string line = FieldUtf8(record, f);
    if (line.empty()) continue;
    std::string_view found;
    for (std::string_view l : kNoteLabels)
      if (line.rfind(l, 0) == 0) found = l;
    if (line.rfind(kAbstractLabel, 0) == 0) found = kAbstractLabel;
    if (found.empty()) {
      std::string& target = item != nullptr ? *item : entry.Note;
      if (!target.empty() && !HardLabel(label)) target += ' ';
      target += line;
      continue;
    }
    label = found;
    const std::string text = Trim(line.substr(found.size()));
    if (found == "DOI: ") item = &entry.Doi;
    else if (found == "URL: ") item = &entry.Url;
    else if (found == "ISBN: ") item = &entry.Isbn;
    else if (found == "ISSN: ") item = &entry.Issn;
    else if (found == "In: ") item = &entry.Container;
    else if (found == "Ed.: ") item = &editorText;
    else if (found == "Note: ") item = &entry.Note;
    else if (found == "Key: ") item = &keyText;
    else item = &entry.Abstract;
    // A label that occurs twice adds to its item after a blank instead of replacing it.
    if (!item->empty()) *item += ' ';
    *item += text;
  }
  // Editors listed in the notes replace those taken from the author lines.
  if (!editorText.empty()) entry.Editors = SplitNames(editorText);
  if (!keyText.empty()) {
    // "smith2020 (article)" splits at the last "(" into type "article" and key "smith2020";
    // "(article)" alone leaves the key empty.
    if (keyText.back() == ')') {
      const std::size_t open = keyText.rfind('(');
      if (open != std::string::npos) {
        entry.Type = Trim(keyText.substr(open + 1, keyText.size() - open - 2));
        keyText = Trim(keyText.substr(0, open));
      }
    }
    entry.Key = keyText;
  }

  // Taken before ParseImprint, which may itself set the type to "article".
  const bool typeKnown = !entry.Type.empty();
  const std::string container = entry.Container;  // from "In: "
  ParseImprint(FieldUtf8(record, Field::PB), entry, entry.Type == "article", typeKnown);
  if (entry.Type != "article" && !container.empty()) entry.Container = container;
  // Falls back on what the record holds: a container suggests a part of a book, a publisher alone
  // a book.
  if (entry.Type.empty()) {
    if (!entry.Container.empty())
      entry.Type = "incollection";
    else if (!entry.Publisher.empty())
      entry.Type = "book";
    else
      entry.Type = "misc";
  }
  return entry;
}

}  // namespace interchange
