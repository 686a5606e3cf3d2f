// The searches' match rules: which fields each scanning kind examines, the connectors and terms
// of the Boolean descriptor test, and the prefix walk of the indexed searches over a real key.
#include "refdb/match.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "recstore/isam.h"
#include "refdb/database.h"
#include "tests/refdb/support.h"

namespace refdb {
namespace {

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

TEST_P(RecordMatchesTest, ExaminesTheFieldsOfItsKind) {
  const FieldCase& c = GetParam();
  refdb::Record record = MakeRecord({});
  for (const auto& [field, text] : c.fields) refdb::SetFieldText(record, field, text);
  if (c.deleted) refdb::SetStatusWord(record, -1);
  EXPECT_EQ(RecordMatches(record, c.kind, c.query), c.matches);
}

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
  if (!c.hasConnector) return;
  const BooleanQuery q = ParseBooleanQuery(c.query);
  EXPECT_EQ(q.And, c.andSet) << c.query;
  EXPECT_EQ(q.Or, c.orSet) << c.query;
  EXPECT_EQ(q.Not, c.notSet) << c.query;
  EXPECT_EQ(q.Term1, c.term1) << c.query;
  EXPECT_EQ(q.Term2, c.term2) << c.query;
}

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
    ASSERT_TRUE(AddRecord(record, r)) << recstore::IsamError;
  }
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
  EXPECT_EQ(Walk(AuthorKeyNumber, "SMITH"),
            (Seen{{2, "SMITH, J."}, {4, "SMITH, J."}, {1, "SMITHSON, A."}}));
  EXPECT_EQ(Walk(AuthorKeyNumber, "SMITH", 2).size(), 2u);  // the visit ends the walk
  EXPECT_TRUE(Walk(AuthorKeyNumber, "SMITHY").empty());     // past every match
  EXPECT_TRUE(Walk(AuthorKeyNumber, "ZZ").empty());         // past the last entry
  EXPECT_EQ(Walk(TermKeyNumber, "RIVER"), (Seen{{2, "RIVERBANKS"}, {1, "RIVERS"}}));
  EXPECT_EQ(Walk(AuthorKeyNumber, "").size(), 5u);  // the empty prefix is every entry
}

TEST(KeyHasPrefix, ComparesTheLeadingCharactersExactly) {
  EXPECT_TRUE(KeyHasPrefix("SMITH, J.", "SMITH"));
  EXPECT_TRUE(KeyHasPrefix("SMITH", "SMITH"));
  EXPECT_FALSE(KeyHasPrefix("SMIT", "SMITH"));
  EXPECT_FALSE(KeyHasPrefix("smith", "SMITH"));
}

}  // namespace
}  // namespace refdb
