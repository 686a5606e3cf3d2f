#include "refdb/match.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "refdb/keys.h"

namespace refdb {

namespace {

constexpr std::string_view kAnd = " AND ";
constexpr std::string_view kOr = " OR ";
constexpr std::string_view kNot = " NOT ";

constexpr std::array<Field, 1> kPublisherFields = {Field::PB};
constexpr std::array<Field, 1> kClassFields = {Field::CL};
constexpr std::array<Field, 6> kNoteFields = {Field::N1, Field::N2, Field::N3,
                                             Field::N4, Field::N5, Field::N6};
constexpr std::array<Field, 15> kAllFields = {
    Field::A1, Field::A2, Field::T1, Field::T2, Field::T3, Field::PB, Field::CL, Field::SU,
    Field::DE, Field::N1, Field::N2, Field::N3, Field::N4, Field::N5, Field::N6};

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The upper case of every byte, as refdb::UpperText has it.
const std::array<unsigned char, 256>& UpperOf() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = UpperByte(static_cast<unsigned char>(c));
    return t;
  }();
  return table;
}

// How the vector sift finds the bytes whose upper case is one given character, with no branch:
// a byte is a possible place when (byte | OrMask) == Value, or when (byte & HighMask) has its
// top bit. The bytes below 128 that upper-case to a character are the character itself, or the
// two cases of a letter, which or-ing in 0x20 folds together (no other byte below 128 lands on
// a lower-case letter that way). Those above 127 (the accented letters) are taken by their top
// bit, when there are any, and left to the character-by-character comparison. A character no
// byte below 128 upper-cases to gets OrMask 0x80 and Value 0, which no byte meets.
struct Sift {
  unsigned char OrMask = 0x80;
  unsigned char Value = 0;
  unsigned char HighMask = 0;
};

// Every byte a possible place: the second character of a one-character query.
constexpr Sift kEveryByte = {0xFF, 0xFF, 0};

const std::array<Sift, 256>& Sifts() {
  static const std::array<Sift, 256> table = [] {
    const auto& upper = UpperOf();
    std::array<Sift, 256> t{};
    for (int q = 0; q < 256; ++q) {
      Sift& s = t[q];
      int low[128];
      int lows = 0;
      for (int b = 0; b < 256; ++b) {
        if (upper[b] != q) continue;
        if (b >= 128)
          s.HighMask = 0x80;
        else
          low[lows++] = b;
      }
      if (lows == 1) {
        s = {0, static_cast<unsigned char>(low[0]), s.HighMask};
      } else if (lows == 2 && (low[0] | 0x20) == low[1] && low[1] >= 'a' && low[1] <= 'z') {
        s = {0x20, static_cast<unsigned char>(low[1]), s.HighMask};
      } else if (lows > 0) {
        s = kEveryByte;
      }
    }
    return t;
  }();
  return table;
}

// The field whose text holds each byte of a record, -1 for the status word, the length bytes
// and the reserved bytes.
const std::array<std::int8_t, RecordSize>& FieldOfPlace() {
  static const std::array<std::int8_t, RecordSize> table = [] {
    std::array<std::int8_t, RecordSize> t{};
    t.fill(-1);
    for (const FieldInfo& info : Fields)
      for (int i = 1; i <= info.MaxLength; ++i)
        t[info.Offset + i] = static_cast<std::int8_t>(info.Id);
    return t;
  }();
  return table;
}

// True when the upper-cased bytes at `text` are the m characters of the query.
inline bool SameUpper(const unsigned char* text, const char* query, std::size_t m,
                      const std::array<unsigned char, 256>& upper) {
  for (std::size_t k = 0; k < m; ++k)
    if (upper[text[k]] != static_cast<unsigned char>(query[k])) return false;
  return true;
}

// True when the query occurs in the `count` places from `text` on, one at a time.
inline bool ScanPlaces(const unsigned char* text, std::size_t count, std::string_view query,
                       const std::array<unsigned char, 256>& upper) {
  const auto first = static_cast<unsigned char>(query[0]);
  for (std::size_t i = 0; i < count; ++i)
    if (upper[text[i]] == first && SameUpper(text + i, query.data(), query.size(), upper))
      return true;
  return false;
}

#if defined(__SSE2__)
// The places among the 16 bytes from `at` where the query's first two characters may begin, one
// bit each.
inline unsigned PairPlaces16(const unsigned char* at, const Sift& first, const Sift& second) {
  auto places = [](const unsigned char* p, const Sift& s) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(s.OrMask)));
    return _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(s.Value))),
                        _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(s.HighMask))));
  };
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_and_si128(places(at, first), places(at + 1, second))));
}

// Sifts blocks of 16 places from `at` on while the second character's bytes lie inside the
// record and places are left (up to `last`). Returns the bits of the first block that has
// possible places, with `from` at its first place and `at` past it; else 0, with `at` at the
// first place not sifted.
inline std::uint64_t NextPlaces16(const unsigned char* base, int& at, int last, int& from,
                                  const Sift& first, const Sift& second) {
  int a = at;
  for (; a + 17 <= RecordSize && a <= last; a += 16) {
    const unsigned bits = PairPlaces16(base + a, first, second);
    if (bits != 0) {
      from = a;
      at = a + 16;
      return bits;
    }
  }
  at = a;
  return 0;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KARD5_SWEEP32 1
// The same with 32 places at a time, on processors that have the wider instructions. `sift`
// holds the OrMask, Value and HighMask of the first character, then those of the second.
// Without `High` neither character has a byte above 127 among the bytes that upper-case to it.
template <bool High>
__attribute__((target("avx2"), always_inline)) inline std::uint32_t PairPlaces32(
    const unsigned char* at, const __m256i* sift) {
  const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
  __m256i p0 = _mm256_cmpeq_epi8(_mm256_or_si256(b0, sift[0]), sift[1]);
  __m256i p1 = _mm256_cmpeq_epi8(_mm256_or_si256(b1, sift[3]), sift[4]);
  if constexpr (High) {
    p0 = _mm256_or_si256(p0, _mm256_and_si256(b0, sift[2]));
    p1 = _mm256_or_si256(p1, _mm256_and_si256(b1, sift[5]));
  }
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(p0, p1)));
}

// NextPlaces16 with 64 or 32 places at a time.
template <bool High>
__attribute__((target("avx2"))) std::uint64_t NextPlaces32(const unsigned char* base, int& at,
                                                           int last, int& from,
                                                           const Sift& first,
                                                           const Sift& second) {
  const __m256i sift[6] = {_mm256_set1_epi8(static_cast<char>(first.OrMask)),
                           _mm256_set1_epi8(static_cast<char>(first.Value)),
                           _mm256_set1_epi8(static_cast<char>(first.HighMask)),
                           _mm256_set1_epi8(static_cast<char>(second.OrMask)),
                           _mm256_set1_epi8(static_cast<char>(second.Value)),
                           _mm256_set1_epi8(static_cast<char>(second.HighMask))};
  int a = at;
  // Two blocks to a branch while they fit.
  for (; a + 65 <= RecordSize && a <= last; a += 64) {
    const std::uint64_t bits =
        PairPlaces32<High>(base + a, sift) |
        std::uint64_t{PairPlaces32<High>(base + a + 32, sift)} << 32;
    if (bits != 0) {
      from = a;
      at = a + 64;
      return bits;
    }
  }
  for (; a + 33 <= RecordSize && a <= last; a += 32) {
    const std::uint64_t bits = PairPlaces32<High>(base + a, sift);
    if (bits != 0) {
      from = a;
      at = a + 32;
      return bits;
    }
  }
  at = a;
  return 0;
}

bool HaveSweep32() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

}  // namespace

bool KeyHasPrefix(std::string_view keyText, std::string_view query) {
  return keyText.substr(0, query.size()) == query;
}

int WalkKeyPrefix(recstore::FileBlock* db, int keyNumber, std::string_view query,
                  const std::function<bool(std::int32_t, const std::string&)>& visit) {
  if (db == nullptr) return 0;
  std::int32_t r = 0;
  std::string text(query);
  recstore::KeySearch(db, keyNumber, r, text);
  int visited = 0;
  while (recstore::IsamSuccess && KeyHasPrefix(text, query)) {
    ++visited;
    if (!visit(r, text)) break;
    recstore::KeyNext(db, keyNumber, r, text);
  }
  return visited;
}

std::span<const Field> FieldsOfKind(std::string_view kind) {
  if (kind == KindPublisher) return kPublisherFields;
  if (kind == KindClass) return kClassFields;
  if (kind == KindNote) return kNoteFields;
  if (kind == KindFull) return kAllFields;
  return {};
}

bool FieldsContain(const Record& record, std::span<const Field> fields, std::string_view query) {
  for (Field field : fields)
    if (Contains(UpperText(FieldView(record, field)), query)) return true;
  return false;
}

bool RecordMatches(const Record& record, std::string_view kind, std::string_view query) {
  return FieldScan(kind, query).Matches(record);
}

FieldScan::FieldScan(std::span<const Field> fields, std::string_view query) : query_(query) {
  for (Field field : fields) {
    const FieldInfo& info = InfoOf(field);
    if ((fieldMask_ >> static_cast<int>(field) & 1u) != 0) continue;
    fieldMask_ |= 1u << static_cast<int>(field);
    fields_[fieldCount_++] = {static_cast<std::uint16_t>(info.Offset),
                              static_cast<std::uint8_t>(info.MaxLength)};
    begin_ = std::min(begin_, info.Offset + 1);
    end_ = std::max(end_, info.Offset + 1 + info.MaxLength);
  }
  const Sift first = query_.empty() ? kEveryByte : Sifts()[static_cast<unsigned char>(query_[0])];
  const Sift second =
      query_.size() < 2 ? kEveryByte : Sifts()[static_cast<unsigned char>(query_[1])];
  sift_ = {first.OrMask, first.Value, first.HighMask, second.OrMask, second.Value,
           second.HighMask};
#if defined(KARD5_SWEEP32)
  wide_ = HaveSweep32();
#endif
}

bool FieldScan::ContainsScalar(const Record& record) const {
  const auto& upper = UpperOf();
  const std::size_t m = query_.size();
  for (int f = 0; f < fieldCount_; ++f) {
    const Place& place = fields_[f];
    const std::size_t length = std::min<std::size_t>(record[place.Offset], place.MaxLength);
    if (length < m) continue;
    if (m == 0) return true;  // every text holds the empty one
    if (ScanPlaces(record.data() + place.Offset + 1, length - m + 1, query_, upper)) return true;
  }
  return false;
}

bool FieldScan::HitAt(const Record& record, int at) const {
  const int field = FieldOfPlace()[at];
  if (field < 0 || (fieldMask_ >> field & 1u) == 0) return false;
  const FieldInfo& info = Fields[field];
  const int length = std::min<int>(record[info.Offset], info.MaxLength);
  const int m = static_cast<int>(query_.size());
  if (at - (info.Offset + 1) + m > length) return false;
  return SameUpper(record.data() + at, query_.data(), query_.size(), UpperOf());
}

bool FieldScan::Contains(const Record& record) const { return ContainsUsing(record, Sweep::Best); }

bool FieldScan::ContainsUsing(const Record& record, Sweep sweep) const {
  // One sweep over the bytes from the first field's text to the end of the last one, the length
  // bytes and the stale bytes after each text included: for a query that is not in the record
  // nearly every block costs a few vector instructions and one branch. A possible place is then
  // taken only when it lies inside the text of one of the fields, query and all.
  const int m = static_cast<int>(query_.size());
  if (m == 0 || sweep == Sweep::Scalar) return ContainsScalar(record);
  const int last = end_ - m;  // the last place where the query may begin
  const Sift first = {sift_[0], sift_[1], sift_[2]};
  const Sift second = {sift_[3], sift_[4], sift_[5]};
  const unsigned char* const base = record.data();
  [[maybe_unused]] auto take = [&](std::uint64_t bits, int from) {
    while (bits != 0) {
      const int place = from + __builtin_ctzll(bits);
      if (place > last) return false;
      if (HitAt(record, place)) return true;
      bits &= bits - 1;
    }
    return false;
  };
  int at = begin_;
  [[maybe_unused]] int from = 0;
#if defined(KARD5_SWEEP32)
  if (sweep != Sweep::Sse2 && wide_) {
    if ((first.HighMask | second.HighMask) != 0) {
      while (const std::uint64_t bits = NextPlaces32<true>(base, at, last, from, first, second))
        if (take(bits, from)) return true;
    } else {
      while (const std::uint64_t bits = NextPlaces32<false>(base, at, last, from, first, second))
        if (take(bits, from)) return true;
    }
  }
#endif
#if defined(__SSE2__)
  if (!wide_ || sweep == Sweep::Sse2)
    while (const std::uint64_t bits = NextPlaces16(base, at, last, from, first, second))
      if (take(bits, from)) return true;
#endif
  // The last places of the record (at most 34 of them), one at a time.
  const auto& upper = UpperOf();
  const auto c0 = static_cast<unsigned char>(query_[0]);
  for (; at <= last; ++at)
    if (upper[base[at]] == c0 && HitAt(record, at)) return true;
  return false;
}

bool HasConnector(std::string_view query) {
  return Contains(query, kAnd) || Contains(query, kOr) || Contains(query, kNot);
}

BooleanQuery ParseBooleanQuery(std::string_view query) {
  BooleanQuery parsed;
  parsed.And = Contains(query, kAnd);
  parsed.Or = Contains(query, kOr);
  parsed.Not = Contains(query, kNot);
  std::size_t p = std::string_view::npos;
  std::size_t width = 0;
  if (parsed.Or) {
    p = query.find(kOr);
    width = kOr.size();
  } else if (parsed.Not) {
    p = query.find(kNot);
    width = kNot.size();
  } else if (parsed.And) {
    p = query.find(kAnd);
    width = kAnd.size();
  }
  if (p == std::string_view::npos) return parsed;
  parsed.Term1 = std::string(query.substr(0, p));
  parsed.Term2 = std::string(query.substr(p + width));
  return parsed;
}

bool DescriptorsMatch(const BooleanQuery& query, std::string_view descriptors) {
  const bool has1 = Contains(descriptors, query.Term1);
  const bool has2 = Contains(descriptors, query.Term2);
  return (query.And && has1 && has2) || (query.Or && (has1 || has2)) ||
         (query.Not && has1 && !has2);
}

bool RecordDescriptorsMatch(const Record& record, const BooleanQuery& query) {
  return BooleanScan(query).Matches(record);
}

namespace {
constexpr std::array<Field, 1> kDescriptorField = {Field::DE};
}  // namespace

BooleanScan::BooleanScan(const BooleanQuery& query)
    : query_(query), term1_(kDescriptorField, query.Term1), term2_(kDescriptorField, query.Term2) {}

bool BooleanScan::Matches(const Record& record) const {
  if (!RecordIsLive(record)) return false;
  const bool has1 = term1_.Contains(record);
  const bool has2 = term2_.Contains(record);
  return (query_.And && has1 && has2) || (query_.Or && (has1 || has2)) ||
         (query_.Not && has1 && !has2);
}

}  // namespace refdb
