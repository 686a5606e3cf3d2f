// The query language on records alone: the substring terms, the connectors and their order.
// (Prefix terms walk a key; the tool tests run them on a real database.)
#include "tool/query.h"

#include <gtest/gtest.h>

#include "refdb/record.h"

namespace tool {
namespace {

TEST(Query, ConnectorsBindAsWritten) {
  refdb::Record r;
  refdb::ClearRecord(r);
  refdb::SetFieldText(r, refdb::Field::PB, "Oxford University Press");
  refdb::SetFieldText(r, refdb::Field::N3, "signed copy");
  const std::pair<const char*, bool> cases[] = {
      {"oxford", true},
      {"pb:press cl:press", false},         // side by side: AND
      {"pb:press OR cl:press", true},
      {"notes:signed NOT pb:oxford", false},
      {"NOT NOT oxford", true},
      {"cambridge OR oxford AND signed", true},  // AND before OR
      {"(cambridge OR oxford) AND unsigned", false},
      {"\"university press\"", true},
      {"university press", true},
      {"and:oxford", false},  // not a field name: the whole word is searched for
  };
  for (const auto& [text, matches] : cases) {
    std::string error;
    auto query = Query::Parse(text, error);
    ASSERT_TRUE(query) << text << ": " << error;
    EXPECT_EQ(query->Matches(1, r), matches) << text;
  }
  refdb::SetStatusWord(r, -1);
  std::string error;
  EXPECT_FALSE(Query::Parse("oxford", error)->Matches(1, r));  // a deleted record never
}

TEST(Query, SaysWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "the query is empty"},
      {"a AND", "the query ends where a search term is expected"},
      {"(a", "a \"(\" is not closed"},
      {"a)", "a \")\" has no \"(\""},
      {"OR a", "\"OR\" is not expected here"},
      {"title:", "the term \"title:\" has no text to search for"},
      {"\"a", "a quote is not closed"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(Query::Parse(text, error)) << text;
    EXPECT_EQ(error, message) << text;
  }
}

}  // namespace
}  // namespace tool
