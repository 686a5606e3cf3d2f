// The searches' match rules: which fields each scanning kind examines, the connectors and terms
// of the Boolean descriptor test, and the prefix walk of the indexed searches over a real key.
#include "refdb/match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "recstore/isam.h"
#include "refdb/database.h"
#include "tests/refdb/support.h"

namespace refdb {
namespace {

// Checks the search rules in layers. RecordMatches is tried on hand-written records of each
// scanning kind; then FieldsContain, the plain rule, serves as the yardstick for the prepared
// FieldScan on chosen edges and random records. The Boolean search goes the same way:
// DescriptorsMatch, tested on parsed queries, is the yardstick for BooleanScan. These tests need
// no database; the prefix walk creates one, since it visits the entries of a real key. Queries are
// given upper-cased, because the searches fold only the record's text.
Record MakeRecord(std::initializer_list<std::pair<Field, std::string>> fields) {
  Record r;
  ClearRecord(r);
  for (const auto& [f, text] : fields) SetFieldText(r, f, text);
  return r;
}

// ----- which records match -----

struct FieldCase {
  const char* name;
  std::string_view kind;
  std::vector<std::pair<Field, std::string>> fields;
  const char* query;  // as the search has it: upper-cased
  bool deleted;
  bool matches;
};

class RecordMatchesTest : public ::testing::TestWithParam<FieldCase> {};

// A row fills just the fields it names, so a match can come from nowhere else. The publisher,
// class and note kinds each have a row whose query text sits in a field they must not examine.
TEST_P(RecordMatchesTest, ExaminesTheFieldsOfItsKind) {
  const FieldCase& c = GetParam();
  refdb::Record record = MakeRecord({});
  for (const auto& [field, text] : c.fields) refdb::SetFieldText(record, field, text);
  if (c.deleted) refdb::SetStatusWord(record, -1);
  EXPECT_EQ(RecordMatches(record, c.kind, c.query), c.matches);
}

// A query may begin anywhere in a field: ED is found inside BREED. The byte 82 upper-cases to a
// plain E, so the record's text meets CAFE. The row names become test names, which googletest
// requires to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RecordMatchesTest,
    ::testing::Values(
        FieldCase{"PublisherAtTheStart", KindPublisher, {{Field::PB, "Edward Arnold"}}, "ED", false, true},
        FieldCase{"PublisherInsideAWord", KindPublisher, {{Field::PB, "Breed & Co"}}, "ED", false, true},
        FieldCase{"PublisherNotInOtherFields", KindPublisher, {{Field::A1, "Edwards"}, {Field::N1, "ed."}}, "ED", false, false},
        FieldCase{"ClassWithBlanks", KindClass, {{Field::CL, "qa 76.9 .c66"}}, "A 76", false, true},
        FieldCase{"ClassNotInThePublisher", KindClass, {{Field::PB, "QA 76"}}, "QA", false, false},
        FieldCase{"NoteInTheLastLine", KindNote, {{Field::N6, "see the appendix"}}, "APPEND", false, true},
        FieldCase{"NoteNotInTheTitle", KindNote, {{Field::T1, "Appendix"}}, "APPEND", false, false},
        FieldCase{"FullInTheThirdTitleLine", KindFull, {{Field::T3, "volume three"}}, "THREE", false, true},
        FieldCase{"FullInTheDescriptors", KindFull, {{Field::DE, "rivers; lakes"}}, "LAKE", false, true},
        FieldCase{"FullInTheSubject", KindFull, {{Field::SU, "Hydrology"}}, "HYDRO", false, true},
        FieldCase{"FullInAFourthNote", KindFull, {{Field::N4, "reprinted 1999"}}, "1999", false, true},
        FieldCase{"FullNowhere", KindFull, {{Field::A1, "Smith"}, {Field::N6, "x"}}, "SMYTH", false, false},
        FieldCase{"AccentsUpperCasedOnTheRecordSide", KindFull, {{Field::T1, "Caf\x82 society"}}, "CAFE", false, true},
        FieldCase{"ADeletedRecordNeverMatches", KindFull, {{Field::A1, "Smith"}}, "SMITH", true, false},
        FieldCase{"AnUnknownKindExaminesNothing", "DESC", {{Field::DE, "smith"}}, "SMITH", false, false}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// ----- the prepared scan against the field-by-field rule -----

// Every answer of the scan, with and without vector instructions, is the field-by-field one.
void ExpectSameAnswer(const Record& record, std::span<const Field> fields, std::string_view query,
                      const std::string& context) {
  // The expected answer comes from a separate implementation, so the scan is not compared with
  // itself. One prepared FieldScan then serves all three calls, which may differ in how they sweep
  // the record but not in the result.
  const bool expected = FieldsContain(record, fields, query);
  const FieldScan scan(fields, query);
  EXPECT_EQ(scan.Contains(record), expected) << context;
  EXPECT_EQ(scan.ContainsUsing(record, FieldScan::Sweep::Sse2), expected) << context;
  EXPECT_EQ(scan.ContainsScalar(record), expected) << context;
}

// fill is a function because several rows need more than SetFieldText: they shorten or damage a
// length byte, or write behind the text. query is a std::string because some queries hold a NUL,
// at which a C string would end.
struct ScanCase {
  const char* name;
  std::string_view kind;
  std::function<void(Record&)> fill;
  std::string query;
  bool matches;
};

// googletest finds this function by argument-dependent lookup and prints the name of a failing
// row; without it the struct would be shown as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

class FieldScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(FieldScanTest, AnswersAsTheFieldByFieldTest) {
  const ScanCase& c = GetParam();
  Record record = MakeRecord({});
  c.fill(record);
  // Pins the field-by-field rule to the answer written in the row first. Otherwise the rule and
  // the scan could agree on the same wrong answer.
  ASSERT_EQ(FieldsContain(record, FieldsOfKind(c.kind), c.query), c.matches);
  ExpectSameAnswer(record, FieldsOfKind(c.kind), c.query, c.name);
}

// Writes raw bytes at a record offset, past any field's own length.
void Poke(Record& r, int offset, std::string_view bytes) {
  // Leaves the length byte alone and checks no bounds, so the caller keeps offset plus size within
  // the record. Bytes written beyond the field's length stay outside its text.
  for (std::size_t i = 0; i < bytes.size(); ++i) r[offset + i] = static_cast<std::uint8_t>(bytes[i]);
}

// The rows sit on the boundaries of the scan. StaleBytesAfterTheLength stores Smith and cuts the
// length to 3, so the field reads SMI although TH still follows. AcrossTheSixteenByteSift puts
// Oxford at characters 14 to 19, on both sides of 16. AcrossTwoFields fills T1 to its 70
// characters, so the next byte after its final a is the length 2 of T2.
INSTANTIATE_TEST_SUITE_P(
    Edges, FieldScanTest,
    ::testing::Values(
        // Text after a field's length is not the field's, even when it completes the query.
        ScanCase{"StaleBytesAfterTheLength", KindFull,
                 [](Record& r) { SetFieldText(r, Field::A1, "Smith"); r[InfoOf(Field::A1).Offset] = 3; },
                 "SMITH", false},
        ScanCase{"StaleBytesHoldTheWholeQuery", KindFull,
                 [](Record& r) { SetFieldText(r, Field::T2, "ab"); Poke(r, InfoOf(Field::T2).Offset + 10, "history"); },
                 "HISTORY", false},
        // A full field runs straight into the next field's length byte and text.
        ScanCase{"AcrossTwoFields", KindFull,
                 [](Record& r) { SetFieldText(r, Field::T1, Repeat('x', 69) + "a"); SetFieldText(r, Field::T2, "bc"); },
                 "A\x02" "BC", false},
        ScanCase{"TheLengthByteIsNoCharacter", KindFull,
                 [](Record& r) { SetFieldText(r, Field::PB, "BC" + Repeat('z', 63)); },  // length 65 = 'A'
                 "ABC", false},
        ScanCase{"FirstCharacterOfAField", KindFull,
                 [](Record& r) { SetFieldText(r, Field::SU, "Zoology"); }, "ZOO", true},
        ScanCase{"LastCharactersOfAFullField", KindFull,
                 [](Record& r) { SetFieldText(r, Field::T3, Repeat('.', 67) + "end"); }, "END", true},
        ScanCase{"AcrossTheSixteenByteSift", KindPublisher,
                 [](Record& r) { SetFieldText(r, Field::PB, Repeat(' ', 14) + "Oxford"); }, "OXFORD", true},
        ScanCase{"EndOfTheLastNote", KindNote,
                 [](Record& r) { SetFieldText(r, Field::N6, Repeat('-', 66) + "tail"); }, "TAIL", true},
        ScanCase{"EndOfTheLastNoteOneShort", KindNote,
                 [](Record& r) { SetFieldText(r, Field::N6, Repeat('-', 66) + "tai"); }, "TAIL", false},
        ScanCase{"AQueryAsLongAsTheField", KindClass,
                 [](Record& r) { SetFieldText(r, Field::CL, Repeat('q', 40)); }, Repeat('Q', 40), true},
        ScanCase{"AQueryLongerThanTheField", KindClass,
                 [](Record& r) { SetFieldText(r, Field::CL, Repeat('q', 40)); }, Repeat('Q', 41), false},
        // A damaged length above the field's maximum is read as the maximum.
        ScanCase{"ADamagedLengthEndsAtTheMaximum", KindClass,
                 [](Record& r) { SetFieldText(r, Field::CL, Repeat('c', 38) + "ab"); r[InfoOf(Field::CL).Offset] = 200; },
                 "AB", true},
        ScanCase{"ADamagedLengthReadsNoFurther", KindClass,
                 [](Record& r) { SetFieldText(r, Field::CL, Repeat('c', 39) + "a"); r[InfoOf(Field::CL).Offset] = 200;
                                 // The query spells the last character of CL, the length byte 1 of
                                 // SU and the text of SU. A scan that believed the length 200
                                 // would read on past the 40 characters of CL and could match.
                                 SetFieldText(r, Field::SU, "b"); },
                 "A\x01" "B", false},
        // Accented letters above 127 upper-case to plain or accented capitals.
        ScanCase{"AccentedLowerToAccentedCapital", KindFull,
                 [](Record& r) { SetFieldText(r, Field::T1, "\x81" "ber alles"); }, "\x9A" "BER", true},
        ScanCase{"AccentedCapitalStaysItself", KindFull,
                 [](Record& r) { SetFieldText(r, Field::T1, "\x9A" "ber"); }, "\x9A" "BER", true},
        ScanCase{"AccentedToPlainOneCharacter", KindFull,
                 [](Record& r) { SetFieldText(r, Field::N2, "na\x89ve"); }, "E", true},
        ScanCase{"OneCharacterNowhere", KindFull,
                 [](Record& r) { SetFieldText(r, Field::N2, "naive"); }, "Z", false},
        // A lower-case byte in the query meets only upper-cased text: never a match.
        ScanCase{"ALowerCaseQueryByte", KindFull,
                 [](Record& r) { SetFieldText(r, Field::A1, "caf\x82"); }, "CAF\x82", false},
        ScanCase{"TwoCharactersAboveTheFirstSixteen", KindFull,
                 [](Record& r) { SetFieldText(r, Field::A2, Repeat('a', 50) + "\xA4o"); }, "\xA5O", true},
        ScanCase{"ANulInsideTheText", KindFull,
                 [](Record& r) { SetFieldText(r, Field::DE, std::string("a\0b", 3)); }, std::string("\0B", 2), true},
        ScanCase{"ANulOnlyAfterTheText", KindFull,
                 [](Record& r) { SetFieldText(r, Field::DE, "ab"); }, std::string("B\0", 2), false},
        ScanCase{"TheEmptyQueryIsInEveryRecord", KindPublisher, [](Record&) {}, "", true}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Records of bytes drawn from a few letters in both cases, accented letters above 127, blanks
// and NULs, with lengths that leave stale bytes behind or are damaged; queries cut from the
// upper-cased bytes anywhere in the record (so many cross a field's edge) or made up.
TEST(FieldScan, AnswersAsTheFieldByFieldTestOnRandomRecords) {
  const std::string alphabet = std::string("aAbBeE \x82\x88\x81\x9A\xA4\xA5\xFF") + '\0';
  std::mt19937 random(20261221);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::string_view kinds[] = {KindFull, KindPublisher, KindClass, KindNote};
  int matched = 0;
  for (int round = 0; round < 4000; ++round) {
    Record record;
    // Every byte is filled before the lengths are set, so what lies behind a field's length is
    // text that could match, not blanks or zeros alone.
    for (auto& b : record) b = static_cast<std::uint8_t>(alphabet[pick(alphabet.size())]);
    SetStatusWord(record, 0);
    for (const FieldInfo& info : Fields) {
      const std::size_t roll = pick(10);
      // Of ten lengths, about one is 0, one is the maximum and one is drawn from 100 to 255, which
      // is damaged wherever the field holds fewer. The other seven lie between 0 and the maximum.
      record[info.Offset] = static_cast<std::uint8_t>(
          roll == 0 ? 0 : roll == 1 ? info.MaxLength : roll == 2 ? 100 + pick(156) : pick(info.MaxLength + 1));
    }
    for (int q = 0; q < 8; ++q) {
      std::string query;
      const std::size_t length = q == 7 ? 1 + pick(70) : 1 + pick(4);
      if (pick(3) != 0) {
        // Skips the four status bytes and lets the cut end at the record's last byte at the
        // latest: for length 4 the offset lies between 4 and RecordSize - 4. The + 1 makes that
        // last place one that can be drawn.
        const std::size_t at = 4 + pick(RecordSize - 4 - length + 1);
        query = UpperText(std::string_view(reinterpret_cast<const char*>(record.data()) + at, length));
      } else {
        for (std::size_t i = 0; i < length; ++i) query += alphabet[pick(alphabet.size())];
        query = UpperText(query);
      }
      for (std::string_view kind : kinds) {
        ExpectSameAnswer(record, FieldsOfKind(kind), query,
                         "round " + std::to_string(round) + " kind " + std::string(kind));
        matched += FieldsContain(record, FieldsOfKind(kind), query) ? 1 : 0;
      }
    }
    // Ends at the first round that failed, to spare thousands of like messages. The count is then
    // short, so the bounds below may fail too without telling anything new.
    if (::testing::Test::HasFailure()) break;
  }
  // The draw is one that finds both answers often.
  EXPECT_GT(matched, 4000 * 8 * 4 / 10);
  // 4000 rounds, 8 queries and 4 kinds make 128,000 answers, so more than 12,800 and fewer than
  // 115,200 of them must be matches.
  EXPECT_LT(matched, 4000 * 8 * 4 * 9 / 10);
}

TEST(BooleanScan, AnswersAsTheDescriptorTestOnRandomDescriptors) {
  const std::string words[] = {"art", "ART", "music", "Mus", "\x82t\x82", "ETE", " ", "; ", "and"};
  // The double blanks stay in the terms, so ART is searched with a blank behind it and MUSIC with
  // one before. In the last two queries one term is empty.
  const char* queries[] = {"ART AND MUSIC", "ART OR ETE", "MUS NOT ART", "A AND B OR C",
                           "ART  AND  MUSIC", " AND MUSIC", "ART NOT "};
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string de;
    const int n = std::uniform_int_distribution<int>(0, 8)(random);
    for (int i = 0; i < n; ++i) de += words[std::uniform_int_distribution<int>(0, 8)(random)];
    Record record = MakeRecord({{Field::DE, de}});
    // Puts ART MUSIC directly behind the text; the 1 steps over the length byte. A scan that
    // ignored the length would find both words where DE has neither. Eight pieces of at most five
    // characters make 40, so the limit of 60 is not reached.
    Poke(record, InfoOf(Field::DE).Offset + 1 + std::min<int>(de.size(), 60), "ART MUSIC");
    for (const char* q : queries) {
      const BooleanQuery query = ParseBooleanQuery(q);
      // DescriptorsMatch takes text that is already upper-cased, so the folding is done here;
      // BooleanScan gets the raw record and has to fold the letters itself.
      const bool expected = DescriptorsMatch(query, UpperText(FieldView(record, Field::DE)));
      EXPECT_EQ(BooleanScan(query).Matches(record), expected) << q << " / " << de;
    }
  }
}

// ----- connectors and terms -----

struct ParseCase {
  const char* query;
  bool hasConnector;
  bool andSet, orSet, notSet;
  const char* term1;
  const char* term2;
};

class BooleanParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(BooleanParseTest, FindsTheConnectorsAndCutsTheTerms) {
  const ParseCase& c = GetParam();
  ASSERT_EQ(HasConnector(c.query), c.hasConnector) << c.query;
  // Without a connector there is nothing to cut, so ParseBooleanQuery is not called and the flags
  // and terms of such a row go unused.
  if (!c.hasConnector) return;
  const BooleanQuery q = ParseBooleanQuery(c.query);
  EXPECT_EQ(q.And, c.andSet) << c.query;
  EXPECT_EQ(q.Or, c.orSet) << c.query;
  EXPECT_EQ(q.Not, c.notSet) << c.query;
  EXPECT_EQ(q.Term1, c.term1) << c.query;
  EXPECT_EQ(q.Term2, c.term2) << c.query;
}

// The flags tell which connectors occur, while the terms come from a single cut: A AND B OR C sets
// both And and Or, but is cut at the OR into A AND B and C. In WATER  AND  FIRE the connector
// takes one blank on each side and leaves the other to the term.
INSTANTIATE_TEST_SUITE_P(
    Queries, BooleanParseTest,
    ::testing::Values(ParseCase{"COMPUTER AND SOFTWARE", true, true, false, false, "COMPUTER", "SOFTWARE"},
                      ParseCase{"ART OR MUSIC", true, false, true, false, "ART", "MUSIC"},
                      ParseCase{"ART NOT MUSIC", true, false, false, true, "ART", "MUSIC"},
                      // Several connectors: cut at the OR, else at the NOT, else at the first AND.
                      ParseCase{"A AND B OR C", true, true, true, false, "A AND B", "C"},
                      ParseCase{"A AND B NOT C", true, true, false, true, "A AND B", "C"},
                      ParseCase{"A NOT B OR C", true, false, true, true, "A NOT B", "C"},
                      ParseCase{"A AND B AND C", true, true, false, false, "A", "B AND C"},
                      // Terms keep the blanks they are cut with.
                      ParseCase{"WATER  AND  FIRE", true, true, false, false, "WATER ", " FIRE"},
                      ParseCase{"OLD MAPS OR NEW CHARTS", true, false, true, false, "OLD MAPS", "NEW CHARTS"},
                      // A connector needs a blank on both sides.
                      ParseCase{"ANDROID", false, false, false, false, "", ""},
                      ParseCase{"SAND DUNES", false, false, false, false, "", ""},
                      ParseCase{"ART ANDMUSIC", false, false, false, false, "", ""},
                      ParseCase{"COLOR ORANGE", false, false, false, false, "", ""},
                      ParseCase{"computer and software", false, false, false, false, "", ""}));

struct DescriptorCase {
  const char* query;
  const char* descriptors;  // upper-cased, as the search tests them
  bool matches;
};

class DescriptorsMatchTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorsMatchTest, TestsEveryConnectorOnTheTwoTerms) {
  const DescriptorCase& c = GetParam();
  EXPECT_EQ(DescriptorsMatch(ParseBooleanQuery(c.query), c.descriptors), c.matches)
      << c.query << " / " << c.descriptors;
}

// Terms match anywhere in the text, so COMPUTER is found in MICROCOMPUTERS. X AND Y NOT Z becomes
// X AND Y and Z: on X AND Y Z the NOT test refuses, but the AND test finds both terms, and one
// satisfied connector is enough. WATER FIRE holds both terms of the double-blank query because its
// one blank ends the first and begins the second; the comma in WATER,FIRE does neither.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, DescriptorsMatchTest,
    ::testing::Values(DescriptorCase{"COMPUTER AND SOFTWARE", "MICROCOMPUTERS; SOFTWARE", true},
                      DescriptorCase{"COMPUTER AND SOFTWARE", "COMPUTERS HARDWARE", false},
                      DescriptorCase{"ART OR MUSIC", "MUSICOLOGY", true},
                      DescriptorCase{"ART OR MUSIC", "DANCE", false},
                      DescriptorCase{"ART NOT MUSIC", "ART HISTORY", true},
                      DescriptorCase{"ART NOT MUSIC", "ART MUSIC", false},
                      DescriptorCase{"ART NOT MUSIC", "MUSIC", false},
                      // Cut at the OR; the AND test then needs "A AND B" itself.
                      DescriptorCase{"A AND B OR C", "C", true},
                      DescriptorCase{"A AND B OR C", "A B", false},
                      // Cut at the NOT: both tests on "X AND Y" and "Z"; the AND test
                      // matches where the NOT test refuses.
                      DescriptorCase{"X AND Y NOT Z", "X AND Y", true},
                      DescriptorCase{"X AND Y NOT Z", "X AND Y Z", true},
                      DescriptorCase{"X AND Y NOT Z", "X Y", false},
                      DescriptorCase{"WATER  AND  FIRE", "WATER FIRE", true},
                      DescriptorCase{"WATER  AND  FIRE", "WATER,FIRE", false}));

TEST(RecordDescriptorsMatch, UpperCasesTheDescriptorsOfALiveRecordOnly) {
  Record record = MakeRecord({{Field::DE, "Computers, software"}});
  const BooleanQuery query = ParseBooleanQuery("COMPUTER AND SOFTWARE");
  EXPECT_TRUE(RecordDescriptorsMatch(record, query));
  SetStatusWord(record, -1);
  EXPECT_FALSE(RecordDescriptorsMatch(record, query));
}

// ----- the prefix walk -----

class WalkKeyPrefixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(recstore::PageStackCreate(12), 6);
    BaseName = DefaultBaseName;
    ASSERT_TRUE(CreateDatabase()) << recstore::IsamError;
  }
  void TearDown() override {
    if (Database) CloseDatabase();
    recstore::FileBlockCloseAll();
    recstore::PageStackRelease();
  }
  void Add(std::initializer_list<std::pair<Field, std::string>> fields) {
    Record record = MakeRecord(fields);
    std::int32_t r = 0;
    // ASSERT_TRUE ends this helper, not the test that calls it, and needs a function returning
    // void. The record number is therefore not handed back; the test relies on numbers running
    // from 1 in the order of the adds.
    ASSERT_TRUE(AddRecord(record, r)) << recstore::IsamError;
  }
  // Collects what the walk hands to its callback, whose result says whether to go on. With
  // stopAfter 2 it is true after the first entry and false after the second, which is still kept.
  std::vector<std::pair<std::int32_t, std::string>> Walk(int key, std::string_view query,
                                                        int stopAfter = 1000) {
    std::vector<std::pair<std::int32_t, std::string>> seen;
    WalkKeyPrefix(Database, key, query, [&](std::int32_t r, const std::string& text) {
      seen.emplace_back(r, text);
      return static_cast<int>(seen.size()) < stopAfter;
    });
    return seen;
  }
  testsupport::TempDir dir_;
};

TEST_F(WalkKeyPrefixTest, VisitsTheEntriesBeginningWithTheQueryInKeyOrder) {
  Add({{Field::A1, "Smithson, A."}, {Field::DE, "rivers lakes"}});  // 1
  Add({{Field::A1, "Smith, J."}, {Field::DE, "riverbanks"}});       // 2
  Add({{Field::A1, "Smyth, K."}});                                  // 3
  Add({{Field::A1, "Smith, J."}});                                  // 4
  Add({{Field::A1, "Jones"}});                                      // 5
  using Seen = std::vector<std::pair<std::int32_t, std::string>>;
  // A comma sorts before a letter, so both SMITH, J. entries precede SMITHSON, A.; equal texts
  // follow in order of record number, 2 before 4. SMYTH, K. lacks the prefix and ends the run of
  // matches.
  EXPECT_EQ(Walk(AuthorKeyNumber, "SMITH"),
            (Seen{{2, "SMITH, J."}, {4, "SMITH, J."}, {1, "SMITHSON, A."}}));
  EXPECT_EQ(Walk(AuthorKeyNumber, "SMITH", 2).size(), 2u);  // the visit ends the walk
  EXPECT_TRUE(Walk(AuthorKeyNumber, "SMITHY").empty());     // past every match
  EXPECT_TRUE(Walk(AuthorKeyNumber, "ZZ").empty());         // past the last entry
  // The term key can hold several entries of one record: LAKES of record 1 is passed over, and its
  // RIVERS comes after RIVERBANKS because B sorts before S.
  EXPECT_EQ(Walk(TermKeyNumber, "RIVER"), (Seen{{2, "RIVERBANKS"}, {1, "RIVERS"}}));
  EXPECT_EQ(Walk(AuthorKeyNumber, "").size(), 5u);  // the empty prefix is every entry
}

// No case is folded here, so both texts must already be upper-cased. A text equal to the prefix
// counts, a shorter one does not.
TEST(KeyHasPrefix, ComparesTheLeadingCharactersExactly) {
  EXPECT_TRUE(KeyHasPrefix("SMITH, J.", "SMITH"));
  EXPECT_TRUE(KeyHasPrefix("SMITH", "SMITH"));
  EXPECT_FALSE(KeyHasPrefix("SMIT", "SMITH"));
  EXPECT_FALSE(KeyHasPrefix("smith", "SMITH"));
}

}  // namespace
}  // namespace refdb
