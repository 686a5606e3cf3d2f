/*
 * Turns record text into the texts the index keys hold. One upper-casing table, built at compile
 * time, serves every routine, so stored keys and upper-cased queries compare byte for byte. The
 * author, title and subject keys cut a field and then upper-case it; the descriptor line is also
 * collapsed and split into term slots.
 */
#include "refdb/keys.h"

#include <array>

namespace refdb {

namespace {

// The fixed code page 437 upper-casing table: a-z and 25 accented lower-case
// letters; every other byte maps to itself.
constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> t{};
  // Identity comes first, so bytes that neither later step overwrites map to themselves rather
  // than to 0.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 'A');
  constexpr unsigned char pairs[][2] = {
      {0x81, 0x9A},  // ü → Ü
      {0x82, 'E'},   // é
      {0x83, 'A'},   // â
      {0x84, 0x8E},  // ä → Ä
      {0x85, 'A'},   // à
      {0x86, 0x8F},  // å → Å
      {0x87, 0x80},  // ç → Ç
      {0x88, 'E'},   // ê
      {0x89, 'E'},   // ë
      {0x8A, 'E'},   // è
      {0x8B, 'I'},   // ï
      {0x8C, 'I'},   // î
      {0x8D, 'I'},   // ì
      {0x91, 0x92},  // æ → Æ
      {0x93, 'O'},   // ô
      {0x94, 0x99},  // ö → Ö
      {0x95, 'O'},   // ò
      {0x96, 'U'},   // û
      {0x97, 'U'},   // ù
      {0x98, 'Y'},   // ÿ
      {0xA0, 'A'},   // á
      {0xA1, 'I'},   // í
      {0xA2, 'O'},   // ó
      {0xA3, 'U'},   // ú
      {0xA4, 0xA5},  // ñ → Ñ
  };
  for (const auto& p : pairs) t[p[0]] = p[1];
  return t;
}

constexpr std::array<unsigned char, 256> UpperTable = MakeUpperTable();

// Order matters: the first entry describes key 1, the last key 5.
const recstore::KeyTable DatabaseKeys = {
    {AuthorKeyLength, true}, {TitleKeyLength, true}, {SubjectKeyLength, true},
    {TermKeyLength, true},   {SortKeyLength, true},
};

// A text shorter than n comes back whole; the view points into the caller's bytes.
std::string_view Prefix(std::string_view text, std::size_t n) { return text.substr(0, n); }

}  // namespace

const recstore::KeyTable& DatabaseKeyTable() { return DatabaseKeys; }

unsigned char UpperByte(unsigned char c) { return UpperTable[c]; }

std::string UpperText(std::string_view text) {
  std::string out(text);
  // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
  for (char& c : out) c = static_cast<char>(UpperTable[static_cast<unsigned char>(c)]);
  return out;
}

std::string CollapseBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
  return out;
}

std::string AuthorKey(const Record& record) {
  return UpperText(Prefix(FieldView(record, Field::A1), AuthorKeyLength));
}

std::string TitleKey(const Record& record) {
  return UpperText(Prefix(FieldView(record, Field::T1), TitleKeyLength));
}

std::string SubjectKey(const Record& record) {
  return UpperText(Prefix(FieldView(record, Field::SU), SubjectKeyLength));
}

// The cut to 60 precedes collapsing, so repeated blanks use up that room. One-character words take
// a slot too, though AddTermKeys skips them: "a, big cat" fills A, BIG, CAT.
TermSlotArray SplitDescriptorText(std::string_view text) {
  std::string words = CollapseBlanks(UpperText(Prefix(text, DescriptorLength)));
  TermSlotArray slots;
  int k = 0;
  std::size_t i = 0;
  auto isDelimiter = [](char c) { return c == ' ' || c == ',' || c == ';'; };
  while (i < words.size() && k < TermSlotCount) {
    while (i < words.size() && isDelimiter(words[i])) ++i;
    std::size_t start = i;
    while (i < words.size() && !isDelimiter(words[i])) ++i;
    // Trailing delimiters leave i equal to start, so no empty slot is stored. The rest of an
    // overlong word is dropped, since i is already past it.
    if (i > start) slots[k++] = words.substr(start, std::min<std::size_t>(i - start, TermLength));
  }
  return slots;
}

// Blanks are not collapsed here, so texts differing only in blank runs compare as different.
std::string DescriptorKeyText(const Record& record) {
  return UpperText(Prefix(FieldView(record, Field::DE), DescriptorLength));
}

}  // namespace refdb
