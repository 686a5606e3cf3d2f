// The reference record: one literature reference, held as the 1000-byte slot
// of the data file KARD5.DAT in exactly the layout below.
//
// A Record is a plain byte array owned by whoever declares it (the program's
// one record buffer, a scan's scratch copy); the functions here only read or
// write the bytes they are given. All text fields are length-prefixed code
// page 437 strings: byte 0 holds the length n, bytes 1..n the characters, and
// the bytes after the n-th character up to the end of the field are not part
// of the value. Integers are little-endian.
//
//   offset  width  field     max  meaning
//   ------  -----  --------  ---  ------------------------------------------
//        0      4  status      -  32-bit signed; 0 = live; a deleted record
//                                 holds the free-chain link (-1 or a record
//                                 number, never 0) and keeps its other bytes
//        4     71  A1         70  first author line
//       75     71  A2         70  second author line
//      146     71  T1         70  first title line
//      217     71  T2         70  second title line
//      288     71  T3         70  third title line
//      359     71  PB         70  publisher (imprint)
//      430     41  CL         40  classification (call number)
//      471     31  SU         30  subject heading
//      502     61  DE         60  descriptor terms, separated by blanks,
//                                 commas or semicolons
//      563     11  reserved    -  not interpreted; written as zeros here
//      574     71  N1         70  note line 1
//      645..929    N2..N6     70  note lines 2 to 6, 71 bytes apart
//   total 1000 bytes; nothing follows N6.
//
// Records read from disk are not trusted: a length byte above the field's
// maximum (a damaged slot, leftovers of an old converter) is read as the
// maximum, so no reader ever looks past its field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace refdb {

inline constexpr int RecordSize = 1000;
using Record = std::array<std::uint8_t, RecordSize>;

// The fifteen text fields in record order.
enum class Field : int { A1, A2, T1, T2, T3, PB, CL, SU, DE, N1, N2, N3, N4, N5, N6 };
inline constexpr int FieldCount = 15;

struct FieldInfo {
  Field Id;
  std::string_view Name;          // "A1" .. "N6"
  int Offset;                     // offset of the length byte
  int MaxLength;                  // characters; the field is MaxLength + 1 bytes
  std::string_view ExportLabel;   // prefix of the labelled exports, e.g. "A1: "
  std::string_view DisplayLabel;  // label left of the field on the record screens
};

// In record order; Fields[static_cast<int>(f)].Id == f.
inline constexpr std::array<FieldInfo, FieldCount> Fields = {{
    {Field::A1, "A1", 4, 70, "A1: ", " Auth:"},
    {Field::A2, "A2", 75, 70, "A2: ", ":"},
    {Field::T1, "T1", 146, 70, "T1: ", " Titl:"},
    {Field::T2, "T2", 217, 70, "T2: ", ":"},
    {Field::T3, "T3", 288, 70, "T3: ", ":"},
    {Field::PB, "PB", 359, 70, "PB: ", " Publ:"},
    {Field::CL, "CL", 430, 40, "CL: ", "Class:"},
    {Field::SU, "SU", 471, 30, "SU: ", " Subj:"},
    {Field::DE, "DE", 502, 60, "DE: ", " Desc:"},
    {Field::N1, "N1", 574, 70, "N1: ", " Note:"},
    {Field::N2, "N2", 645, 70, "N2: ", ":"},
    {Field::N3, "N3", 716, 70, "N3: ", ":"},
    {Field::N4, "N4", 787, 70, "N4: ", ":"},
    {Field::N5, "N5", 858, 70, "N5: ", ":"},
    {Field::N6, "N6", 929, 70, "N6: ", ":"},
}};

inline constexpr int ReservedOffset = 563;
inline constexpr int ReservedSize = 11;

constexpr const FieldInfo& InfoOf(Field f) { return Fields[static_cast<int>(f)]; }

// The status word (bytes 0..3, little-endian).
inline constexpr int StatusWordSize = 4;
std::int32_t StatusWord(const Record& record);
void SetStatusWord(Record& record, std::int32_t status);

// The field's value: its first min(length byte, maximum) characters. The view
// points into the record and lives as long as the record is unchanged.
std::string_view FieldView(const Record& record, Field field);
std::string FieldText(const Record& record, Field field);
// Stores text cut to the field's maximum and zeros behind it.
void SetFieldText(Record& record, Field field, std::string_view text);

// True when the status word is 0 (all four bytes zero).
bool RecordIsLive(const Record& record);
// True when A1, A2, T1, T2, T3, PB and N1 are all empty; CL, SU, DE and
// N2..N6 are not looked at.
bool RecordIsBlank(const Record& record);
// All 1000 bytes zero: an empty live record.
void ClearRecord(Record& record);

}  // namespace refdb
