// The query language of k5tool find and export --query: the searches of kard5 from the shell.
//
//   query := or;  or := and (OR and)*;  and := unary ((AND | NOT)? unary)*
//   unary := NOT unary | ( query ) | term;  term := [field:]text | [field:]"text with blanks"
//
// "A NOT B" is A and not B, as in the Boolean search; terms side by side are joined by AND;
// the connectors are the words AND, OR, NOT in any case. The fields and their rule:
//
//   field                        rule
//   author au, title ti,         the key's entries that begin with the text (keys 1-4),
//   subject su, desc de kw       as the indexed searches find them
//   publisher pb, class cl,      the text anywhere in the fields of the scanning search
//   notes note, all (the default)   of that kind (PB; CL; N1-N6; all fifteen)
//
// Texts are UTF-8; they are taken into code page 437 and upper-cased as the searches do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "recstore/isam.h"
#include "refdb/record.h"

namespace tool {

class Query {
 public:
  // Parses a query; on a mistake returns null and says what is wrong in `error`.
  static std::unique_ptr<Query> Parse(std::string_view text, std::string& error);
  ~Query();

  // Walks the keys the prefix terms need (once, before testing records).
  void Prepare(recstore::FileBlock* db);
  // Whether the live record numbered `recordNumber` matches.
  bool Matches(std::int32_t recordNumber, const refdb::Record& record) const;

  struct Node;

 private:
  Query() = default;
  std::unique_ptr<Node> root_;
  std::vector<Node*> prefixTerms_;
};

}  // namespace tool
