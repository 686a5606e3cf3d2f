// Key texts of the reference database: the upper-casing rule, the text each
// of the five keys holds for a record, and the splitting of the descriptor
// line into terms.
//
// The database's index file holds five keys, all allowing equal texts (the
// record store then orders equal texts by record number and refuses a pair
// that is already present):
//
//   key  KeyLen  holds
//   ---  ------  ---------------------------------------------------------
//     1      20  author: UpperText of the first 20 characters of A1
//     2      25  title: UpperText of the first 25 characters of T1
//     3      30  subject: UpperText of SU
//     4      20  descriptor terms: one entry per term of DE of 2 or more
//                characters, at most 8 per record
//     5      15  sort text of the export listings, filled on demand
//
// Everything here is a pure function of its arguments.
// Texts are code page 437 byte strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "recstore/isam.h"
#include "refdb/record.h"

namespace refdb {

inline constexpr int AuthorKeyNumber = 1;
inline constexpr int TitleKeyNumber = 2;
inline constexpr int SubjectKeyNumber = 3;
inline constexpr int TermKeyNumber = 4;
inline constexpr int SortKeyNumber = 5;
inline constexpr int KeyCount = 5;

inline constexpr int AuthorKeyLength = 20;
inline constexpr int TitleKeyLength = 25;
inline constexpr int SubjectKeyLength = 30;
inline constexpr int TermKeyLength = 20;
inline constexpr int SortKeyLength = 15;

// The key table of the database: (20, dup), (25, dup), (30, dup), (20, dup), (15, dup).
const recstore::KeyTable& DatabaseKeyTable();

// Upper-casing of one code page 437 byte: a-z become A-Z, and the fixed table
// ü→Ü é→E â→A ä→Ä à→A å→Å ç→Ç ê→E ë→E è→E ï→I î→I ì→I æ→Æ ô→O ö→Ö ò→O
// û→U ù→U ÿ→Y á→A í→I ó→O ú→U ñ→Ñ; every other byte stays as it is.
unsigned char UpperByte(unsigned char c);
// Each character upper-cased on its own; the length is unchanged.
std::string UpperText(std::string_view text);
// Every run of blanks turned into one blank (tabs and other bytes untouched).
std::string CollapseBlanks(std::string_view text);

std::string AuthorKey(const Record& record);
std::string TitleKey(const Record& record);
std::string SubjectKey(const Record& record);

inline constexpr int TermSlotCount = 8;
inline constexpr int TermLength = 20;        // a term is cut to 20 characters
inline constexpr int DescriptorLength = 60;  // only the first 60 characters of DE count

using TermSlotArray = std::array<std::string, TermSlotCount>;

// The slots a descriptor text gives: its first 60 characters upper-cased,
// runs of blanks collapsed, split into words at blanks, commas and semicolons
// (no empty words), the first eight words each cut to 20 characters; the
// remaining slots empty.
TermSlotArray SplitDescriptorText(std::string_view text);

// The descriptor text compared by an edit: UpperText of the first 60 characters of DE.
std::string DescriptorKeyText(const Record& record);

}  // namespace refdb
