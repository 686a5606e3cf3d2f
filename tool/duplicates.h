// Probable duplicates: two references are taken for one when their titles and their first
// authors' family names agree after normalising (letters and digits only, accents and case
// ignored), and their years agree when both have one.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "interchange/entry.h"

namespace tool {

struct DuplicateKey {
  std::string Title;    // normalised; empty: never a duplicate
  std::string Surname;  // normalised family name of the first author (or editor)
  std::string Year;
};

DuplicateKey KeyOf(const interchange::Entry& entry);

// The references seen so far, for import --skip-duplicates.
class DuplicateIndex {
 public:
  void Add(const DuplicateKey& key, std::int32_t recordNumber);
  // The record a reference duplicates, or 0.
  std::int32_t Find(const DuplicateKey& key) const;

 private:
  // (title, surname) -> year ("" none) -> first record
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::int32_t>> seen_;
};

}  // namespace tool
