// The repair utility's record converter and key builder, handed to
// RebuildFileblock to rebuild KARD5.DAT and KARD5.IX from the live records
// of KARD5.DAT.
//
// A RepairCallbacks object owns the two counters the program reports and
// writes the one line end that the first built key asks for; it lives for
// one rebuild. The keys it builds are provisional (key 4 holds only the first
// descriptor word, key 5 a plain prefix of A1): the user rebuilds the indexes
// in the interactive program afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "recstore/isam.h"

namespace repair {

inline constexpr std::int32_t RecordLength = 1000;

// Five keys of lengths 20, 25, 30, 20 and 15, duplicates allowed for each.
recstore::KeyTable RepairKeyTable();

// The text of key 1..5 for a 1000-byte record, upper-cased: the first 20
// characters of A1; 25 of T1; 30 of SU; 20 of the first word of DE (words are
// separated by blanks, commas and semicolons); 15 of A1. Other key numbers
// give the empty text.
std::string RepairKey(std::span<const std::uint8_t> record, int key);

class RepairCallbacks {
 public:
  // endLine is called once, at the first key built.
  explicit RepairCallbacks(std::function<void()> endLine) : endLine_(std::move(endLine)) {}

  // A block whose status word is 0 is copied unchanged and counted.
  bool ConvertRecord(std::span<const std::uint8_t> oldRecord, std::span<std::uint8_t> newRecord);
  std::string BuildKey(std::span<const std::uint8_t> record, int key);

  std::int32_t RecordsTakenOver() const { return records_; }
  std::int32_t KeysBuilt() const { return keys_; }

 private:
  std::function<void()> endLine_;
  std::int32_t records_ = 0;
  std::int32_t keys_ = 0;
};

}  // namespace repair
