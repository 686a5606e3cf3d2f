/*
 * Turns a query text into a tree of tests and applies the tree to records. Parse cuts the text
 * into tokens, and a recursive-descent parser builds the nodes, one method for each level of
 * precedence. Prepare then fills the record sets of the prefix terms from the key indexes, and
 * Matches evaluates the tree with those sets and the record's own text. Without Prepare the sets
 * are empty, so a prefix term matches nothing and its negation matches every live record.
 */
#include "tool/query.h"

#include <cctype>
#include <optional>

#include "refdb/charset.h"
#include "refdb/keys.h"
#include "refdb/match.h"

namespace tool {

// And and Or use both children, Not uses Left alone, and the two term kinds have none. Scan is set
// for Substring nodes only, and Evaluate dereferences it without a test.
struct Query::Node {
  enum Op { And, Or, Not, Prefix, Substring };
  Op Kind = Substring;
  std::unique_ptr<Node> Left, Right;
  int KeyNumber = 0;          // Prefix
  std::string_view ScanKind;  // Substring
  std::string Text;           // code page 437, upper-cased
  std::optional<refdb::FieldScan> Scan;      // Substring: the test prepared once for the walk
  std::unordered_set<std::int32_t> Records;  // Prefix: the records the key walk found
};

namespace {

struct Token {
  enum Kind { Word, Open, Close, End } Kind = End;
  std::string Text;   // a word as typed, quotes removed
  bool Quoted = false;
};

// Quotes may open anywhere in a word and do not end it: au:"van dam"x becomes the single word
// au:van damx. Blanks and parentheses between quotes are plain text. An unclosed quote returns an
// empty list without the End token the parser relies on, so the caller must look at the error
// first.
std::vector<Token> Tokens(std::string_view text, std::string& error) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '(' || c == ')') {
      tokens.push_back({c == '(' ? Token::Open : Token::Close, std::string(1, c), false});
      ++i;
      continue;
    }
    Token word{Token::Word, "", false};
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
           text[i] != '(' && text[i] != ')') {
      if (text[i] == '"') {
        const std::size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) {
          error = "a quote is not closed";
          return {};
        }
        word.Text += text.substr(i + 1, close - i - 1);
        word.Quoted = true;
        i = close + 1;
        continue;
      }
      word.Text += text[i++];
    }
    tokens.push_back(std::move(word));
  }
  tokens.push_back({Token::End, "", false});
  return tokens;
}

// The name must be given in upper case, as only the token's letters are folded. A quoted "and" is
// a search term, not a connector.
bool IsConnector(const Token& t, std::string_view name) {
  if (t.Kind != Token::Word || t.Quoted || t.Text.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(t.Text[i])) != name[i]) return false;
  return true;
}

// Each parsing method returns null once a message has been set, and its callers pass the null up.
// The position moves only past tokens other than End, so Peek stays inside the list.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string& error) : tokens_(std::move(tokens)), error_(error) {}

  std::unique_ptr<Query::Node> Top() {
    auto node = Or();
    // Or stops at End or at a closing parenthesis it did not open, so a token left here means the
    // query has text beyond its end.
    if (node && Peek().Kind != Token::End) {
      Fail(Peek().Kind == Token::Close ? "a \")\" has no \"(\"" : "\"" + Peek().Text + "\" is not expected here");
      return nullptr;
    }
    return node;
  }

 private:
  const Token& Peek() const { return tokens_[at_]; }
  // The first message is kept, since it lies closest to the mistake.
  void Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
  }
  static std::unique_ptr<Query::Node> Join(Query::Node::Op kind, std::unique_ptr<Query::Node> a,
                                           std::unique_ptr<Query::Node> b) {
    auto node = std::make_unique<Query::Node>();
    node->Kind = kind;
    node->Left = std::move(a);
    node->Right = std::move(b);
    return node;
  }

  // OR binds more loosely than AND, because each side is read by And: a b OR c becomes (a AND b)
  // OR c.
  std::unique_ptr<Query::Node> Or() {
    auto left = And();
    while (left && IsConnector(Peek(), "OR")) {
      ++at_;
      auto right = And();
      if (!right) return nullptr;
      left = Join(Query::Node::Or, std::move(left), std::move(right));
    }
    return left;
  }

  // Joins from left to right, so a NOT b c becomes ((a AND NOT b) AND c). A token that is neither
  // an end, a closing parenthesis nor a connector starts the next operand without being consumed
  // here, which is how adjacent terms are joined.
  std::unique_ptr<Query::Node> And() {
    auto left = Unary();
    while (left) {
      const Token& t = Peek();
      if (t.Kind == Token::End || t.Kind == Token::Close || IsConnector(t, "OR")) break;
      bool negate = false;
      if (IsConnector(t, "AND")) {
        ++at_;
      } else if (IsConnector(t, "NOT")) {
        ++at_;
        negate = true;
      }
      auto right = Unary();
      if (!right) return nullptr;
      // The NOT was consumed above, so Unary saw only its operand; the negation is wrapped around
      // the result here.
      if (negate) right = Join(Query::Node::Not, std::move(right), nullptr);
      left = Join(Query::Node::And, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<Query::Node> Unary() {
    const Token& t = Peek();
    if (IsConnector(t, "NOT")) {
      ++at_;
      auto inner = Unary();
      if (!inner) return nullptr;
      return Join(Query::Node::Not, std::move(inner), nullptr);
    }
    if (t.Kind == Token::Open) {
      ++at_;
      auto inner = Or();
      if (!inner) return nullptr;
      if (Peek().Kind != Token::Close) {
        Fail("a \"(\" is not closed");
        return nullptr;
      }
      ++at_;
      return inner;
    }
    if (t.Kind != Token::Word || IsConnector(t, "AND") || IsConnector(t, "OR")) {
      Fail(t.Kind == Token::End ? "the query ends where a search term is expected"
                                : "\"" + t.Text + "\" is not expected here");
      return nullptr;
    }
    // The reference t stays valid after the step, as the token list does not change during
    // parsing.
    ++at_;
    return Term(t);
  }

  // Only a known name before the first colon selects a field. The word 10:30 is therefore searched
  // whole in all fields, while ti:a:b looks for a:b in the title key.
  std::unique_ptr<Query::Node> Term(const Token& t) {
    auto node = std::make_unique<Query::Node>();
    std::string field = "all";
    std::string text = t.Text;
    const std::size_t colon = t.Text.find(':');
    if (colon != std::string::npos && colon > 0) {
      std::string name = t.Text.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      static const std::vector<std::string> kNames = {
          "author", "au", "title", "ti", "subject", "su", "desc", "de", "descriptor", "kw",
          "keyword", "publisher", "pb", "class", "cl", "notes", "note", "all"};
      for (const std::string& known : kNames)
        if (name == known) {
          field = name;
          text = t.Text.substr(colon + 1);
        }
    }
    node->Text = refdb::UpperText(refdb::Utf8ToCp437(text).text);
    // A field with nothing after it, such as ti: alone, is refused here; an empty prefix would fit
    // every key entry.
    if (node->Text.empty()) {
      Fail("the term \"" + t.Text + "\" has no text to search for");
      return nullptr;
    }
    if (field == "author" || field == "au") {
      node->Kind = Query::Node::Prefix;
      node->KeyNumber = refdb::AuthorKeyNumber;
    } else if (field == "title" || field == "ti") {
      node->Kind = Query::Node::Prefix;
      node->KeyNumber = refdb::TitleKeyNumber;
    } else if (field == "subject" || field == "su") {
      node->Kind = Query::Node::Prefix;
      node->KeyNumber = refdb::SubjectKeyNumber;
    } else if (field == "desc" || field == "de" || field == "descriptor" || field == "kw" ||
               field == "keyword") {
      node->Kind = Query::Node::Prefix;
      node->KeyNumber = refdb::TermKeyNumber;
    } else {
      node->Kind = Query::Node::Substring;
      node->ScanKind = field == "publisher" || field == "pb" ? refdb::KindPublisher
                       : field == "class" || field == "cl"   ? refdb::KindClass
                       : field == "notes" || field == "note" ? refdb::KindNote
                                                             : refdb::KindFull;
      node->Scan.emplace(node->ScanKind, node->Text);
    }
    if (node->Kind == Query::Node::Prefix) {
      // The indexed searches' query field is as wide as the key: no longer text is typed there.
      const int width = node->KeyNumber == refdb::TitleKeyNumber     ? refdb::TitleKeyLength
                        : node->KeyNumber == refdb::SubjectKeyNumber ? refdb::SubjectKeyLength
                                                                     : refdb::AuthorKeyLength;
      // Text longer than the key could not be the beginning of any entry, so it is cut to the
      // key's width. The text is already in code page 437, where one byte is one character.
      if (node->Text.size() > static_cast<std::size_t>(width)) node->Text.resize(static_cast<std::size_t>(width));
    }
    return node;
  }

  std::vector<Token> tokens_;
  std::size_t at_ = 0;
  std::string& error_;
};

// The collected pointers are borrowed from the tree, which owns the nodes and must outlive the
// list.
void CollectPrefixTerms(Query::Node* node, std::vector<Query::Node*>& out) {
  if (node == nullptr) return;
  if (node->Kind == Query::Node::Prefix) out.push_back(node);
  CollectPrefixTerms(node->Left.get(), out);
  CollectPrefixTerms(node->Right.get(), out);
}

// And and Or stop as soon as the left side decides. Prefix terms look up the record number and
// ignore the record's text; substring terms do the reverse.
bool Evaluate(const Query::Node& node, std::int32_t r, const refdb::Record& record) {
  switch (node.Kind) {
    case Query::Node::And: return Evaluate(*node.Left, r, record) && Evaluate(*node.Right, r, record);
    case Query::Node::Or: return Evaluate(*node.Left, r, record) || Evaluate(*node.Right, r, record);
    case Query::Node::Not: return !Evaluate(*node.Left, r, record);
    case Query::Node::Prefix: return node.Records.count(r) != 0;
    case Query::Node::Substring: return node.Scan->Matches(record);
  }
  return false;
}

}  // namespace

// Defined here because destroying root_ needs the complete Node type, which the header only
// declares.
Query::~Query() = default;

std::unique_ptr<Query> Query::Parse(std::string_view text, std::string& error) {
  error.clear();
  std::vector<Token> tokens = Tokens(text, error);
  if (!error.empty()) return nullptr;
  // A blank text still yields the End token, so a size of one means there were no words.
  if (tokens.size() == 1) {
    error = "the query is empty";
    return nullptr;
  }
  Parser parser(std::move(tokens), error);
  std::unique_ptr<Node> root = parser.Top();
  if (!root) {
    if (error.empty()) error = "the query is empty";
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<Query> query(new Query());
  query->root_ = std::move(root);
  CollectPrefixTerms(query->root_.get(), query->prefixTerms_);
  return query;
}

void Query::Prepare(recstore::FileBlock* db) {
  for (Node* term : prefixTerms_) {
    // Cleared first, so that a repeated Prepare leaves no records from an earlier walk. A record
    // found under several keys is held once.
    term->Records.clear();
    refdb::WalkKeyPrefix(db, term->KeyNumber, term->Text, [&](std::int32_t r, const std::string&) {
      term->Records.insert(r);
      return true;
    });
  }
}

bool Query::Matches(std::int32_t recordNumber, const refdb::Record& record) const {
  // The live test comes first because a NOT could otherwise accept a record that is not live.
  return refdb::RecordIsLive(record) && Evaluate(*root_, recordNumber, record);
}

}  // namespace tool
