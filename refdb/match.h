// The match rules of the searches, one implementation for the search screens, the workload
// benchmark and the command-line tool:
//
//   - the indexed searches (author, title, subject, descriptor term) match the key entries whose
//     text begins with the upper-cased query, walked in key order;
//   - the scanning searches match a live record when the upper-cased query occurs anywhere (also
//     inside words) in the upper-cased text of one of the fields of their kind:
//
//       kind     fields
//       -------  -----------------------------------------------------
//       "PUBL"   PB
//       "CLASS"  CL
//       "NOTE"   N1 .. N6
//       "FULL"   A1, A2, T1, T2, T3, PB, CL, SU, DE, N1 .. N6
//
//   - the Boolean descriptor search tests two terms joined by AND, OR or NOT against the
//     upper-cased DE. The query is upper-cased before the connector is looked for; a connector
//     is the word with one blank on either side (" AND ", " OR ", " NOT "), and several may be
//     present. The terms are cut around one connector: the first " OR " when there is one, else
//     the first " NOT ", else the first " AND ". Every connector present is then tested on those
//     two terms, and any test that holds makes a match (a term is contained when it occurs
//     anywhere in the upper-cased DE, also inside longer words):
//       AND  both terms contained;  OR  either contained;  NOT  the first and not the second.
//
// Queries handed to these functions are already upper-cased (refdb::UpperText). Texts are code
// page 437 byte strings. Nothing here draws or reads keys.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "recstore/isam.h"
#include "refdb/record.h"

namespace refdb {

// ----- the prefix rule of the indexed searches -----

// True when the key text begins with the query.
bool KeyHasPrefix(std::string_view keyText, std::string_view query);

// Walks the entries of key `keyNumber` whose text begins with `query`, in key order, calling
// `visit(recordNumber, keyText)` for each; a visit returning false ends the walk. Returns the
// number of entries visited. Moves the key's sequential position.
int WalkKeyPrefix(recstore::FileBlock* db, int keyNumber, std::string_view query,
                  const std::function<bool(std::int32_t, const std::string&)>& visit);

// ----- the substring rule of the scanning searches -----

inline constexpr std::string_view KindPublisher = "PUBL";
inline constexpr std::string_view KindClass = "CLASS";
inline constexpr std::string_view KindNote = "NOTE";
inline constexpr std::string_view KindFull = "FULL";

// The fields a scanning search of that kind examines; none for an unknown kind.
std::span<const Field> FieldsOfKind(std::string_view kind);

// True when the query occurs in the upper-cased text of one of the fields (live or not). Field
// by field, as the rule reads; the scans use FieldScan, which must answer the same.
bool FieldsContain(const Record& record, std::span<const Field> fields, std::string_view query);

// True when the record is live and the query occurs in the upper-cased text of one of the
// kind's fields. An unknown kind examines no field.
bool RecordMatches(const Record& record, std::string_view kind, std::string_view query);

// The same test prepared once for a scan over many records. `Contains` answers exactly as
// FieldsContain(record, fields, query) does, without upper-casing the record: the record is
// sifted 16 or 32 bytes at a time for the places where the query's first two characters may
// begin (every byte whose upper case is that character: for 'E' the bytes E, e, and the
// accented e's above 127), and only those places are compared character by character through
// the upper-casing table. A hit must lie whole inside one field's text, as in the field-by-field
// test: text that runs on into the next field, or into the bytes after a field's length, is
// not a hit. `ContainsScalar` is the same test field by field without vector instructions
// (the path of processors without them, and the tests' second opinion).
class FieldScan {
 public:
  FieldScan(std::span<const Field> fields, std::string_view query);
  // A scanning search of that kind (FieldsOfKind).
  FieldScan(std::string_view kind, std::string_view query) : FieldScan(FieldsOfKind(kind), query) {}

  bool Contains(const Record& record) const;
  bool ContainsScalar(const Record& record) const;
  // Contains with a narrower choice of instructions than the processor has (for the tests):
  // Sse2 never takes 32 bytes at a time, Scalar is ContainsScalar.
  enum class Sweep { Best, Sse2, Scalar };
  bool ContainsUsing(const Record& record, Sweep sweep) const;
  // The record is live and contains the query: RecordMatches.
  bool Matches(const Record& record) const { return RecordIsLive(record) && Contains(record); }

 private:
  struct Place {
    std::uint16_t Offset;  // of the length byte
    std::uint8_t MaxLength;
  };
  // Whether the query lies at `at` inside the text of one of the fields.
  bool HitAt(const Record& record, int at) const;

  std::string query_;
  std::array<Place, FieldCount> fields_{};
  int fieldCount_ = 0;
  std::uint32_t fieldMask_ = 0;  // bit f for Field f
  int begin_ = RecordSize;       // the first byte of the first field's text
  int end_ = 0;                  // one past the last byte of the last field's room
  // How the sweep finds the first two characters: the OrMask, Value and HighMask of each
  // (match.cpp).
  std::array<std::uint8_t, 6> sift_{};
  bool wide_ = false;  // the processor sifts 32 bytes at a time
};

// ----- the Boolean descriptor test -----

struct BooleanQuery {
  bool And = false;
  bool Or = false;
  bool Not = false;
  std::string Term1;
  std::string Term2;
};

// True when the (upper-cased) query holds at least one connector.
bool HasConnector(std::string_view query);

// The connector flags and the two terms of an upper-cased query that holds a connector.
BooleanQuery ParseBooleanQuery(std::string_view query);

// Whether an upper-cased descriptor text matches the query.
bool DescriptorsMatch(const BooleanQuery& query, std::string_view descriptors);

// Whether the upper-cased DE of a live record matches the query.
bool RecordDescriptorsMatch(const Record& record, const BooleanQuery& query);

// RecordDescriptorsMatch prepared once for a scan, each term sifted as FieldScan does.
class BooleanScan {
 public:
  explicit BooleanScan(const BooleanQuery& query);
  bool Matches(const Record& record) const;

 private:
  BooleanQuery query_;
  FieldScan term1_;
  FieldScan term2_;
};

}  // namespace refdb
