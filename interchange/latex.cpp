#include "interchange/latex.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>
#include <cctype>
#include <utility>

#include "interchange/entry.h"
#include "refdb/charset.h"

namespace interchange {

namespace {

// Accent commands and the combining mark each puts on the following letter.
constexpr std::array<std::pair<std::string_view, char32_t>, 15> kAccents = {{
    {"`", 0x300}, {"'", 0x301}, {"^", 0x302}, {"~", 0x303}, {"=", 0x304}, {"u", 0x306},
    {".", 0x307}, {"\"", 0x308}, {"r", 0x30A}, {"H", 0x30B}, {"v", 0x30C}, {"d", 0x323},
    {"c", 0x327}, {"k", 0x328}, {"b", 0x331},
}};

// Commands that stand for one character.
constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kSymbols = {{
    {"ss", "ß"}, {"o", "ø"}, {"O", "Ø"}, {"ae", "æ"}, {"AE", "Æ"}, {"oe", "œ"}, {"OE", "Œ"},
    {"aa", "å"}, {"AA", "Å"}, {"l", "ł"}, {"L", "Ł"}, {"i", "ı"}, {"j", "ȷ"}, {"SS", "SS"},
    {"textasciitilde", "~"}, {"textasciicircum", "^"}, {"textbackslash", "\\"},
    {"textendash", "–"}, {"textemdash", "—"}, {"ldots", "…"}, {"dots", "…"},
    {"textellipsis", "…"}, {"S", "§"}, {"P", "¶"}, {"copyright", "©"}, {"pounds", "£"},
    {"euro", "€"}, {"texteuro", "€"}, {"textregistered", "®"}, {"textdegree", "°"},
    {"textquoteleft", "‘"}, {"textquoteright", "’"}, {"textquotedblleft", "“"},
    {"textquotedblright", "”"}, {"guillemotleft", "«"}, {"guillemotright", "»"},
    {"textunderscore", "_"}, {"textbar", "|"},
}};

// Commands that only format their argument: the argument stays, the command goes.
constexpr std::array<std::string_view, 22> kFormatting = {
    "emph", "textit", "textbf", "textsc", "texttt", "textrm", "textsf", "textup", "textsl",
    "textmd", "textnormal", "mbox", "hbox", "url", "nolinkurl", "NoCaseChange", "bibstring",
    "mkbibquote", "enquote", "textsuperscript", "textsubscript", "ensuremath"};

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The characters DecodeLatex acts on; '-' only as the start of "--" or "---".
bool IsSpecial(char c) {
  return c == '{' || c == '}' || c == '~' || c == '$' || c == '-' || c == '\\';
}

// Only the combining marks U+0300..U+036F (lead bytes 0xCC, 0xCD), which the accent macros
// produce, need composing; text without them is left as it is.
bool NeedsComposing(std::string_view text) {
  for (const char c : text)
    if (c == '\xCC' || c == '\xCD') return true;
  return false;
}

// The argument of an accent at `at`: one character, or a braced group ({u}, {\i}); blanks
// before it are passed over. Returns the decoded base text and moves `at` past it.
std::string AccentArgument(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size()) return "";
  if (text[at] == '{') {
    int depth = 0;
    const std::size_t start = at;
    for (; at < text.size(); ++at) {
      if (text[at] == '{') ++depth;
      if (text[at] == '}' && --depth == 0) break;
    }
    const std::string_view inner = text.substr(start + 1, at - start - 1);
    if (at < text.size()) ++at;
    return DecodeLatex(inner);
  }
  if (text[at] == '\\') {
    std::size_t end = at + 1;
    while (end < text.size() && IsLetter(text[end])) ++end;
    const std::string_view command = text.substr(at, end - at);
    at = end;
    return DecodeLatex(command);
  }
  // One UTF-8 character.
  char32_t ch = 0;
  int length = refdb::DecodeUtf8(text, at, &ch);
  if (length <= 0) length = 1;
  const std::string base(text.substr(at, static_cast<std::size_t>(length)));
  at += static_cast<std::size_t>(length);
  return base;
}

}  // namespace

std::string ComposeUtf8(std::string_view text) {
  if (!NeedsComposing(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString composed = nfc->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  composed.toUTF8String(out);
  return out;
}

namespace {

// True when DecodeLatex would give the text back as it is: no character it acts on, single
// blanks between words and none at the ends, no combining mark to compose.
bool IsPlainText(std::string_view text) {
  if (text.empty()) return true;
  if (text.front() == ' ' || text.back() == ' ') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-') {
      if (i + 1 < text.size() && text[i + 1] == '-') return false;
      continue;
    }
    if (IsSpecial(c) || c == '\xCC' || c == '\xCD' || (c >= '\t' && c <= '\r')) return false;
    if (c == ' ' && text[i + 1] == ' ') return false;  // the last character is no blank
  }
  return true;
}

}  // namespace

std::string DecodeLatex(std::string_view text) {
  if (IsPlainText(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '{' || c == '}') {
      ++at;
      continue;
    }
    if (c == '~') {
      out += ' ';
      ++at;
      continue;
    }
    if (c == '$') {  // math shift: the formula's characters stay
      ++at;
      continue;
    }
    if (c == '-' && text.substr(at, 3) == "---") {
      out += "—";
      at += 3;
      continue;
    }
    if (c == '-' && text.substr(at, 2) == "--") {
      out += "–";
      at += 2;
      continue;
    }
    if (c != '\\') {
      // Plain text up to the next character that means something, copied as one run.
      std::size_t end = at + 1;
      while (end < text.size() && !IsSpecial(text[end])) ++end;
      out.append(text.substr(at, end - at));
      at = end;
      continue;
    }
    // A command: a control word (letters) or a control symbol (one other character).
    ++at;
    if (at >= text.size()) break;
    std::size_t end = at;
    if (IsLetter(text[at])) {
      while (end < text.size() && IsLetter(text[end])) ++end;
    } else {
      ++end;
    }
    const std::string_view name = text.substr(at, end - at);
    at = end;
    const bool word = IsLetter(name[0]);
    bool done = false;
    for (const auto& [accent, mark] : kAccents) {
      if (name != accent) continue;
      // "\c c" and "\v s" take their letter after a blank; "\'e" and "\"{u}" directly.
      std::string base = AccentArgument(text, at);
      if (base.empty()) base = " ";
      // The mark goes on the first character of the argument.
      char32_t first = 0;
      int length = refdb::DecodeUtf8(base, 0, &first);
      if (length <= 0) length = 1;
      if (base.substr(0, static_cast<std::size_t>(length)) == "ı") base.replace(0, 2, "i");
      if (base.substr(0, static_cast<std::size_t>(length)) == "ȷ") base.replace(0, 2, "j");
      length = refdb::DecodeUtf8(base, 0, &first);
      if (length <= 0) length = 1;
      out += base.substr(0, static_cast<std::size_t>(length));
      refdb::AppendUtf8(out, mark);
      out += base.substr(static_cast<std::size_t>(length));
      done = true;
      break;
    }
    if (done) continue;
    if (word) {
      // TeX passes over the blanks after a control word.
      while (at < text.size() && text[at] == ' ') ++at;
    }
    for (const auto& [symbol, utf8] : kSymbols) {
      if (name != symbol) continue;
      out += utf8;
      done = true;
      // "\textasciitilde{}": the empty group after a symbol goes too.
      if (text.substr(at, 2) == "{}") at += 2;
      break;
    }
    if (done) continue;
    if (word) {
      bool formatting = false;
      for (std::string_view f : kFormatting) formatting = formatting || name == f;
      if (!formatting) out += name;  // \LaTeX, \TeX and the unknown keep their name
      continue;
    }
    // Control symbols: escaped specials stand for themselves; "\\" breaks a line; "\-" is a
    // hyphenation point; "\," "\ " and "\;" are spaces.
    switch (name[0]) {
      case '\\': out += ' '; break;
      case '-': break;
      case ',': case ' ': case ';': case ':': case '!': out += ' '; break;
      case '/': break;
      default: out += name; break;
    }
  }
  CollapseSpaceIn(out);
  if (NeedsComposing(out)) return ComposeUtf8(out);
  return out;
}

std::string EncodeLatex(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': case '%': case '$': case '#': case '_': case '{': case '}':
        out += '\\';
        out += c;
        break;
      case '~': out += "\\textasciitilde{}"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '\\': out += "\\textbackslash{}"; break;
      case '-':
        out += '-';
        if (i + 1 < text.size() && text[i + 1] == '-') out += "{}";
        break;
      default: out += c; break;
    }
  }
  return out;
}

}  // namespace interchange
