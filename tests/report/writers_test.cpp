// The report writers without a screen or the program's state: each test has its own database,
// record buffer, switches and selection, and a string as the sink, and checks the exact bytes
// and what the writer leaves in the context.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/rebuild.h"
#include "report/line_lists.h"
#include "report/listings.h"
#include "report/record_walk.h"
#include "report/reference_list.h"
#include "report/user_select.h"
#include "tests/refdb/support.h"

namespace report {
namespace {

using refdb::Field;
using Fields = std::initializer_list<std::pair<Field, std::string>>;

class WritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recstore::PageStackCreate(64);
    ASSERT_TRUE(refdb::CreateDatabase());
    refdb::ClearRecord(buffer_);
  }
  void TearDown() override {
    refdb::CloseDatabase();
    recstore::PageStackRelease();
  }

  std::int32_t Store(Fields fields) {
    refdb::Record record;
    refdb::ClearRecord(record);
    for (const auto& [field, text] : fields) refdb::SetFieldText(record, field, text);
    std::int32_t r = 0;
    EXPECT_TRUE(refdb::AddRecord(record, r));
    return r;
  }

  // Three records and a deleted one between them:
  //   1  Knuth: authors, two titles, publisher, class, subject, descriptors, a note
  //   2  deleted
  //   3  no A1, a quote in the title
  //   4  Adams: short
  void StoreThree() {
    Store({{Field::A1, "Knuth, D."}, {Field::A2, "Patashnik, O."}, {Field::T1, "Concrete math"},
           {Field::T2, "A foundation"}, {Field::PB, "Addison-Wesley"}, {Field::CL, "QA39"},
           {Field::SU, "Mathematics"}, {Field::DE, "sums"}, {Field::N2, "second note"}});
    const std::int32_t gone = Store({{Field::A1, "Gone, G."}, {Field::T1, "Gone"}});
    Store({{Field::A2, "Only, Second"}, {Field::T1, "The \"draft\""}});
    Store({{Field::A1, "Adams, A."}, {Field::T1, "Databases"}, {Field::SU, "Computing"}});
    refdb::Record stored;
    recstore::RecordGet(refdb::Database, gone, stored.data());
    ASSERT_TRUE(recstore::IsamSuccess);
    refdb::DeleteRecord(gone, stored);
  }

  testsupport::TempDir dir_;
  refdb::Record buffer_;
  RecordTextSwitches switches_;
  FieldSelection selection_;
  Context context_{buffer_, switches_, selection_};
  StringSink out_;
};

// The walk reads records a few key entries behind its key steps: far more entries than that
// show that it visits what one step after another would, stops where the visitor says, and
// ends with the status of the step that found no further entry.
TEST_F(WritersTest, AWalkVisitsTheLiveRecordsInKeyOrderAndEndsWithTheLastKeyStep) {
  std::vector<std::string> live;
  std::vector<std::int32_t> gone;
  for (int i = 0; i < 40; ++i) {
    // Author numbers in another order than the record numbers.
    const int n = (i * 17) % 40;
    const std::string author = "Author " + std::string(1, static_cast<char>('A' + n / 10)) +
                               std::string(1, static_cast<char>('0' + n % 10));
    const std::int32_t r = Store({{Field::A1, author}, {Field::T1, "T"}});
    if (i % 3 == 0) gone.push_back(r);
    else live.push_back(author);
  }
  // Every third record is deleted behind the keys' back: its entries stay, its slot is free.
  for (const std::int32_t r : gone) {
    recstore::RecordDelete(refdb::Database, r);
    ASSERT_TRUE(recstore::IsamSuccess);
  }
  std::sort(live.begin(), live.end());
  std::vector<std::string> seen;
  auto visitor = [&] {
    seen.emplace_back(refdb::FieldView(buffer_, Field::A1));
    return true;
  };
  EXPECT_EQ(WalkWholeKey(refdb::AuthorKeyNumber, buffer_, visitor), static_cast<long>(live.size()));
  EXPECT_EQ(seen, live);
  EXPECT_FALSE(recstore::IsamSuccess);
  EXPECT_EQ(recstore::IsamError, recstore::ErrorNoNextKey);
  EXPECT_EQ(std::string(refdb::FieldView(buffer_, Field::A1)), live.back());

  seen.clear();
  EXPECT_EQ(WalkWholeKey(refdb::AuthorKeyNumber, buffer_, [&] {
              seen.emplace_back(refdb::FieldView(buffer_, Field::A1));
              return seen.size() < 5;
            }),
            5);
  EXPECT_EQ(seen, std::vector<std::string>(live.begin(), live.begin() + 5));
  EXPECT_TRUE(recstore::IsamSuccess);
}

TEST_F(WritersTest, AuthorListingIsThePlainRecordTextOfEachLiveRecordInAuthorOrder) {
  StoreThree();
  switches_.Class = switches_.Subject = false;
  EXPECT_EQ(WriteListing(context_, refdb::SortKeyNumber, "NONE", out_), 3);
  EXPECT_EQ(out_.Text,
            "\r\nAdams, A.\r\n     Databases\r\n\r\n\r\n"
            "\r\nKnuth, D.\r\nPatashnik, O.\r\n     Concrete math\r\nA foundation\r\n"
            "Addison-Wesley\r\n\r\n     QA39\r\n     sums\r\n     second note\r\n\r\n"
            // sorted by its second author; that is not written without a first one
            "\r\n     The \"draft\"\r\n\r\n\r\n");
  // The class switch is turned on, the subject switch kept off; the buffer holds the last.
  EXPECT_TRUE(switches_.Class);
  EXPECT_FALSE(switches_.Subject);
  EXPECT_EQ(refdb::FieldText(buffer_, Field::A2), "Only, Second");
}

TEST_F(WritersTest, LabelledDumpTurnsEverySwitchOnAndEndsWithoutAnEmptyLine) {
  Store({{Field::A1, "Adams, A."}, {Field::T1, "Databases"}, {Field::SU, "Computing"},
         {Field::N6, "last"}});
  switches_ = {false, false, false};
  EXPECT_EQ(WriteListing(context_, refdb::TitleKeyNumber, "LB", out_), 1);
  EXPECT_EQ(out_.Text, "**\r\nA1: Adams, A.\r\nT1: Databases\r\nSU: Computing\r\nN6: last\r\n");
  EXPECT_TRUE(switches_.Class && switches_.Subject && switches_.Descriptor);
}

TEST_F(WritersTest, EmptyDatabaseWritesNothingAndLeavesTheSwitches) {
  switches_ = {false, false, false};
  EXPECT_EQ(WriteListing(context_, refdb::SortKeyNumber, "NONE", out_), 0);
  const DelimitedCounts delimited = WriteDelimited(context_, out_);
  EXPECT_EQ(delimited.Lines, 0);
  EXPECT_EQ(delimited.LastSlot, 0);
  EXPECT_EQ(out_.Text, "");
  EXPECT_FALSE(switches_.Class);
}

TEST_F(WritersTest, DelimitedLinesInRecordOrderWithQuotesAsApostrophes) {
  StoreThree();
  const DelimitedCounts counts = WriteDelimited(context_, out_);
  EXPECT_EQ(counts.Lines, 3);
  EXPECT_EQ(counts.LastSlot, 4);
  const std::string empty6 = R"("","","","","","")";
  EXPECT_EQ(out_.Text,
            R"("Knuth, D.","Patashnik, O.","Concrete math","A foundation","","Addison-Wesley",)"
            R"("QA39","Mathematics","sums","","second note","","","","")"
            "\r\n"
            R"("","Only, Second","The 'draft'","","","","","","",)" + empty6 + "\r\n" +
            R"("Adams, A.","","Databases","","","","","Computing","",)" + empty6 + "\r\n");
}

TEST_F(WritersTest, TermListPairsTermsWithTheirCounts) {
  Store({{Field::T1, "a"}, {Field::DE, "sums trees"}});
  Store({{Field::T1, "b"}, {Field::DE, "sums"}});
  const TermListCounts counts = WriteTermList(out_);
  EXPECT_EQ(counts.Terms, 2);
  EXPECT_EQ(counts.Entries, 3);
  const std::string body = "SUMS [2]" + std::string(41, ' ') + "TREES [1]\r\n";
  EXPECT_EQ(out_.Text.substr(out_.Text.size() - body.size()), body);
  EXPECT_EQ(out_.Text.find("                   DESCRIPTOR TERMS USED IN KARD5.DAT\r\n"), 0u);
}

TEST_F(WritersTest, AuthorTitleClassListPadsEachColumn) {
  StoreThree();
  EXPECT_EQ(WriteLineList(context_, "AT", refdb::SortKeyNumber, out_), 3);
  EXPECT_EQ(out_.Text,
            "Author                   Title                              Class\r\n\r\n"
            "Adams, A.                Databases                          \r\n"
            "Knuth, D.                Concrete math                      QA39\r\n"
            "                         The \"draft\"                        \r\n");
}

TEST_F(WritersTest, ReferenceListWritesMatchesAndTurnsTheSwitchesOnAgain) {
  StoreThree();
  ASSERT_TRUE(refdb::BuildSortIndex("AT", buffer_));
  EXPECT_EQ(WriteMatchingReferences(context_, 2, "DAT", 'B', out_), 1);
  EXPECT_EQ(out_.Text, "\r\nAdams, A.\r\n    Databases\r\n");
  out_.Text.clear();
  // Annotated: no class, subject or descriptor lines, but the switches are on afterwards.
  EXPECT_EQ(WriteMatchingReferences(context_, 1, "knu", 'A', out_), 1);
  EXPECT_EQ(out_.Text,
            "\r\nKnuth, D.\r\nPatashnik, O.\r\n     Concrete math\r\nA foundation\r\n"
            "Addison-Wesley\r\n\r\n     second note\r\n\r\n");
  EXPECT_TRUE(switches_.Class && switches_.Subject && switches_.Descriptor);
}

TEST_F(WritersTest, UserSelectedFieldsSortedByTitleAndTheFlagsStaySet) {
  StoreThree();
  EXPECT_EQ(WriteUserSelected(context_, "25", '2', 'C', out_), 3);
  EXPECT_EQ(out_.Text,
            "\r\n\r\nT1: Concrete math\r\nT2: A foundation\r\nSU: Mathematics\r\n"
            "\r\n\r\nT1: Databases\r\nSU: Computing\r\n"
            "\r\n\r\nT1: The \"draft\"\r\n");
  EXPECT_TRUE(selection_.Title && switches_.Subject);
  EXPECT_FALSE(selection_.Author || selection_.Publisher || selection_.Notes);
  EXPECT_FALSE(switches_.Class || switches_.Descriptor);
  EXPECT_EQ(WriteUserSelected(context_, "1", '9', 'A', out_), -1);
}

}  // namespace
}  // namespace report
