// KeyWalk: the entries of a key, page by page in place, exactly as KeyRewind and KeyNext give
// them, with changes not yet written back, and with damage reported as a read error; and
// KeyWalkRuns, the same entries counted text by text.
#include <map>
#include <random>
#include <set>

#include "test_support.h"

namespace recstore::testing {
namespace {

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

class KeyWalkTest : public EngineTest {
 protected:
  // Few buffers: the walk meets pages that are cached, changed, or only on the file.
  int Buffers() const override { return 6; }
  void SetUp() override {
    EngineTest::SetUp();
    FileBlockCreate(fb, "W", 30, 2, {{8, true}, {6, false}});
    ASSERT_TRUE(IsamSuccess);
  }
  Entries Stepped(int key) {
    Entries out;
    KeyRewind(fb, key);
    std::int32_t r = 0;
    std::string text;
    for (KeyNext(fb, key, r, text); IsamSuccess; KeyNext(fb, key, r, text)) out.emplace_back(text, r);
    EXPECT_EQ(IsamError, 10250);
    return out;
  }
  Entries Walked(int key) {
    Entries out;
    KeyWalk(fb, key, [&](std::int32_t r, std::string_view text) {
      out.emplace_back(std::string(text), r);
      return true;
    });
    EXPECT_TRUE(IsamSuccess) << IsamError;
    return out;
  }
  using Runs = std::vector<std::pair<std::string, long>>;
  // Equal neighbours of the entries taken together.
  static Runs RunsOf(const Entries& entries) {
    Runs out;
    for (const auto& [text, r] : entries) {
      if (!out.empty() && out.back().first == text) {
        ++out.back().second;
      } else {
        out.emplace_back(text, 1);
      }
    }
    return out;
  }
  Runs WalkedRuns(int key) {
    Runs out;
    KeyWalkRuns(fb, key, [&](std::string_view text, long count) {
      out.emplace_back(std::string(text), count);
      return true;
    });
    return out;
  }
  FileBlock* fb = nullptr;
};

TEST_F(KeyWalkTest, VisitsWhatKeyNextGivesWithUnwrittenChangesAndRewinds) {
  EXPECT_TRUE(Walked(1).empty());
  std::mt19937 random(5);
  std::set<std::pair<std::string, std::int32_t>> model;
  for (int i = 0; i < 3000; ++i) {
    // Few distinct texts, so that key 1 holds long runs of duplicates.
    const std::string text = Text(static_cast<int>(random() % 40), 3);
    const auto r = static_cast<std::int32_t>(random() % 5000 + 1);
    KeyInsert(fb, 1, r, text);
    if (IsamSuccess) model.emplace(text, r);
    KeyInsert(fb, 2, r, Text(static_cast<int>(random() % 100000), 6));
  }
  for (auto it = model.begin(); it != model.end();) {
    if (random() % 3 == 0) {
      KeyRemove(fb, 1, it->second, it->first);
      ASSERT_TRUE(IsamSuccess);
      it = model.erase(it);
    } else {
      ++it;
    }
  }
  FileBlockFlushAll();
  KeyInsert(fb, 1, 9999, "ZZZ");  // held only in a changed buffer
  model.emplace("ZZZ", 9999);
  const Entries expected(model.begin(), model.end());
  EXPECT_EQ(Walked(1), expected);
  EXPECT_EQ(Walked(1), Stepped(1));
  EXPECT_EQ(Walked(2), Stepped(2));
  // Runs of one text fill whole leaves, some only on the file, some in changed buffers.
  EXPECT_EQ(WalkedRuns(1), RunsOf(expected));
  EXPECT_TRUE(IsamSuccess) << IsamError;
  EXPECT_EQ(WalkedRuns(2), RunsOf(Stepped(2)));

  // Afterwards the key is rewound: the next step gives its first entry.
  std::int32_t r = 0;
  std::string text;
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(std::make_pair(text, r), expected.front());
}

TEST_F(KeyWalkTest, AVisitorMayStopAndMayUseTheEngineMeanwhile) {
  for (int i = 1; i <= 400; ++i) {
    KeyInsert(fb, 1, i, Text(i, 4));
    KeyInsert(fb, 2, i, Text(1000 - i, 4));
  }
  ASSERT_TRUE(IsamSuccess);
  int visited = 0;
  KeyWalk(fb, 1, [&](std::int32_t r, std::string_view text) {
    EXPECT_EQ(text, Text(r, 4));
    // Searches of the other key move pages through the small page stack.
    std::int32_t found = 0;
    std::string other = Text(1000 - r, 4);
    KeySearch(fb, 2, found, other);
    EXPECT_EQ(found, r);
    return ++visited < 250;
  });
  EXPECT_TRUE(IsamSuccess);
  EXPECT_EQ(visited, 250);

  // A run visitor that stops is not called again, not even for the run under way.
  std::vector<std::string> texts;
  KeyWalkRuns(fb, 1, [&](std::string_view text, long count) {
    EXPECT_EQ(count, 1);
    texts.emplace_back(text);
    return texts.size() < 3;
  });
  EXPECT_TRUE(IsamSuccess);
  EXPECT_EQ(texts, (std::vector<std::string>{Text(1, 4), Text(2, 4), Text(3, 4)}));
}

TEST_F(KeyWalkTest, ADamagedPageEndsTheWalkWithAReadErrorAfterTheEntriesBeforeIt) {
  for (int i = 1; i <= 300; ++i) KeyInsert(fb, 1, i, Text(i, 4));
  const Entries all = Stepped(1);
  FileBlockClose(fb);
  // The last leaf (the right child of the root's last item) claims 63 items.
  FileBlockOpen(fb, "W");
  ASSERT_TRUE(IsamSuccess);
  const KeyDescriptor& d = fb->Keys[1];
  auto& ix = Bytes("W.IX");
  const std::size_t root = static_cast<std::size_t>(PageOffset(fb, 1, d.Root));
  const int rootCount = WordAt(ix, root);
  const std::size_t lastItem = root + 6 + static_cast<std::size_t>(rootCount - 1) * (d.KeyLen + 9u);
  const std::int32_t leaf = Int32At(ix, lastItem + 4);
  const std::size_t leafAt = static_cast<std::size_t>(PageOffset(fb, 1, leaf));
  const int leafCount = WordAt(ix, leafAt);
  PutWord(ix.data() + leafAt, 63);

  Entries seen;
  KeyWalk(fb, 1, [&](std::int32_t r, std::string_view text) {
    seen.emplace_back(std::string(text), r);
    return true;
  });
  EXPECT_FALSE(IsamSuccess);
  EXPECT_EQ(IsamError, 10070);
  const Entries before(all.begin(), all.end() - leafCount);
  EXPECT_EQ(seen, before);

  // Counted text by text, the entries in front of the damage are all there, the last run too.
  EXPECT_EQ(WalkedRuns(1), RunsOf(before));
  EXPECT_EQ(IsamError, 10070);
  // The walk's outcome stays what it was when the visitor's own calls fail meanwhile.
  std::uint16_t visitorError = 0;
  KeyWalkRuns(fb, 1, [&](std::string_view, long) {
    std::int32_t r = 0;
    std::string nothing = "A";
    KeySearch(fb, 2, r, nothing);  // key 2 is empty
    visitorError = IsamError;
    return true;
  });
  EXPECT_NE(visitorError, 0);
  EXPECT_NE(visitorError, 10070);
  EXPECT_FALSE(IsamSuccess);
  EXPECT_EQ(IsamError, 10070);
}

TEST_F(KeyWalkTest, AnInvalidKeyOrFileblockIsRefusedAsKeyNextRefusesIt) {
  auto visit = [](std::int32_t, std::string_view) { return true; };
  KeyWalk(fb, 3, visit);
  EXPECT_EQ(IsamError, 10172);
  FileBlock* closed = fb;
  FileBlockClose(fb);
  KeyWalk(closed, 1, visit);
  EXPECT_EQ(IsamError, 10080);
}

}  // namespace
}  // namespace recstore::testing
