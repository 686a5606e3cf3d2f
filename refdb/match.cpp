#include "refdb/match.h"

#include <array>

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
  // A full search upper-cases every character of every record: the rule is tabulated once and
  // each field is upper-cased into a buffer on the stack (no field is longer than 70).
  static const std::array<char, 256> upperOf = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c)
      table[c] = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
    return table;
  }();
  std::array<char, 256> upper;
  for (Field field : fields) {
    const std::string_view text = FieldView(record, field);
    if (text.size() < query.size()) continue;
    for (std::size_t i = 0; i < text.size(); ++i)
      upper[i] = upperOf[static_cast<unsigned char>(text[i])];
    if (std::string_view(upper.data(), text.size()).find(query) != std::string_view::npos)
      return true;
  }
  return false;
}

bool RecordMatches(const Record& record, std::string_view kind, std::string_view query) {
  return RecordIsLive(record) && FieldsContain(record, FieldsOfKind(kind), query);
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
  return RecordIsLive(record) && DescriptorsMatch(query, UpperText(FieldView(record, Field::DE)));
}

}  // namespace refdb
