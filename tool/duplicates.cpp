/*
 * Reduces a reference to plain lower-case text and looks it up among the references met before.
 * KeyOf builds the key, Add files it under title and surname and then year, and Find walks the
 * same two levels, so both need keys made by KeyOf.
 */
#include "tool/duplicates.h"

#include <cctype>

#include "refdb/charset.h"

namespace tool {

namespace {

// Letters and digits only, in lower case, accents taken off through code page 437.
std::string Normalise(std::string_view utf8) {
  // Entry i replaces byte 0x80 + i: byte 0x82 takes index 2, 'e'. A '-' fails isalnum below, so
  // that character drops out.
  constexpr std::string_view kPlain = "cueaaaaceeeiiiaae--ooouuyou-----aiounn";
  std::string out;
  for (char c : refdb::Utf8ToCp437(utf8).text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80 && u - 0x80u < kPlain.size()) u = static_cast<unsigned char>(kPlain[u - 0x80]);
    if (u < 0x80 && std::isalnum(u)) out += static_cast<char>(std::tolower(u));
  }
  return out;
}

}  // namespace

DuplicateKey KeyOf(const interchange::Entry& entry) {
  DuplicateKey key;
  key.Title = Normalise(entry.Subtitle.empty() ? entry.Title : entry.Title + " " + entry.Subtitle);
  const std::vector<interchange::Name>& names = entry.Authors.empty() ? entry.Editors : entry.Authors;
  if (!names.empty())
    key.Surname = Normalise(names.front().Literal.empty() ? names.front().Family : names.front().Literal);
  key.Year = Normalise(entry.Year);
  return key;
}

void DuplicateIndex::Add(const DuplicateKey& key, std::int32_t recordNumber) {
  if (key.Title.empty()) return;
  // emplace leaves an existing year alone, so the first record added stays the one reported.
  seen_[{key.Title, key.Surname}].emplace(key.Year, recordNumber);
}

std::int32_t DuplicateIndex::Find(const DuplicateKey& key) const {
  if (key.Title.empty()) return 0;
  auto it = seen_.find({key.Title, key.Surname});
  if (it == seen_.end()) return 0;
  const auto& years = it->second;
  // "" sorts before every year, so begin() is the undated record if there is one, else the
  // earliest year.
  if (key.Year.empty()) return years.begin()->second;
  auto same = years.find(key.Year);
  if (same != years.end()) return same->second;
  auto none = years.find("");
  return none != years.end() ? none->second : 0;
}

}  // namespace tool
