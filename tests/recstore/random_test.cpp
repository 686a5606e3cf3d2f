// Randomized runs against a model, with the structural checker after every
// batch and reopening in between, over 6, 12 and many page buffers.
#include <random>
#include <set>

#include "test_support.h"

namespace recstore::testing {
namespace {

struct RandomCase {
  int Buffers;
  bool Duplicates;
};

class RandomTest : public EngineTest, public ::testing::WithParamInterface<RandomCase> {
 protected:
  int Buffers() const override { return GetParam().Buffers; }
};

using Model = std::set<std::pair<std::string, std::int32_t>>;

// Compares both directions of a key with the model. The set sorts by text and then record number,
// so duplicates must come out in ascending record order. A failed ASSERT leaves only this
// function; the calling test goes on.
void ExpectSame(FileBlock* fb, int key, const Model& model) {
  std::vector<std::pair<std::string, std::int32_t>> forward;
  KeyRewind(fb, key);
  std::int32_t r = 0;
  std::string text;
  for (KeyNext(fb, key, r, text); IsamSuccess; KeyNext(fb, key, r, text)) forward.emplace_back(text, r);
  // The loop stops at whatever failure comes first, so this code tells the end of the key from an
  // error halfway.
  EXPECT_EQ(IsamError, 10250);
  ASSERT_EQ(forward.size(), model.size());
  std::size_t i = 0;
  for (const auto& entry : model) {
    ASSERT_EQ(forward[i].first, entry.first) << i;
    ASSERT_EQ(forward[i].second, entry.second) << i;
    ++i;
  }
  std::size_t back = 0;
  KeyRewind(fb, key);
  for (KeyPrevious(fb, key, r, text); IsamSuccess; KeyPrevious(fb, key, r, text)) {
    ASSERT_EQ(text, forward[forward.size() - 1 - back].first);
    ++back;
  }
  EXPECT_EQ(back, model.size());
}

TEST_P(RandomTest, InsertsAndRemovesKeepTheTreeSoundAndInStep) {
  const bool dup = GetParam().Duplicates;
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "R", 40, 2, {{6, dup}, {12, dup}});
  ASSERT_TRUE(IsamSuccess);
  std::mt19937 rng(1234 + GetParam().Buffers * 2 + (dup ? 1 : 0));
  Model model[3];
  // Few distinct texts so that duplicates are common when allowed.
  auto textFor = [&](int key) {
    // Key 1 has 901 possible texts, key 2 has 5001: 37 and 5001 share no factor, so the
    // multiplication only shuffles the values (1 gives 37, 136 gives 31).
    const int n = std::uniform_int_distribution<int>(0, key == 1 ? 900 : 5000)(rng);
    return key == 1 ? Text(n, 3) : "K" + Text(n * 37 % 5001, 6);
  };
  // Tells whether an insert must be refused: with duplicates only for the same text and record,
  // without them for the text under whatever record. INT32_MIN makes lower_bound land on the first
  // entry of that text.
  auto present = [&](int key, const std::string& t, std::int32_t r) {
    if (dup) return model[key].count({t, r}) > 0;
    for (auto it = model[key].lower_bound({t, INT32_MIN}); it != model[key].end() && it->first == t; ++it) {
      return true;
    }
    return false;
  };
  for (int batch = 0; batch < 18; ++batch) {
    // Batches 0 to 6 grow the keys with about 65 inserts in 100 steps; after that even batches
    // grow and odd ones shrink with about 30.
    const bool growing = batch < 7 || batch % 2 == 0;
    for (int step = 0; step < 1500; ++step) {
      const int key = 1 + static_cast<int>(rng() % 2);
      // An empty model forces an insert, which also keeps the modulo by its size below from
      // dividing by zero.
      const bool insert = model[key].empty() || (rng() % 100) < (growing ? 65u : 30u);
      if (insert) {
        const std::string t = textFor(key);
        const std::int32_t r = 1 + static_cast<std::int32_t>(rng() % 50);
        const bool was = present(key, t, r);
        KeyInsert(fb, key, r, t);
        if (was) {
          ASSERT_EQ(IsamError, 10230);
        } else {
          ASSERT_TRUE(IsamSuccess) << IsamError;
          model[key].insert({t, r});
        }
      } else {
        auto it = model[key].begin();
        std::advance(it, static_cast<long>(rng() % model[key].size()));
        // A copy, because the erase below invalidates the iterator while the second removal still
        // needs the values.
        const auto entry = *it;
        // Inserted record numbers lie in 1 to 50, so 999 matches none: without duplicates the text
        // alone must find the entry.
        KeyRemove(fb, key, dup ? entry.second : 999, entry.first);
        ASSERT_TRUE(IsamSuccess) << IsamError;
        model[key].erase(it);
        KeyRemove(fb, key, entry.second, entry.first);
        ASSERT_EQ(IsamError, 10220);
      }
    }
    ExpectSound(fb);
    for (int key = 1; key <= 2; ++key) {
      EXPECT_EQ(fb->Keys[key].EntryCount, static_cast<std::int32_t>(model[key].size()));
      ExpectSame(fb, key, model[key]);
    }
    // Batches 2, 5, 8 and so on reopen the file, 1, 4, 7 and so on only flush. The last one, 17,
    // reopens, so the emptying below starts on a freshly opened file.
    if (batch % 3 == 2) {
      FileBlockClose(fb);
      ASSERT_TRUE(IsamSuccess);
      FileBlockOpen(fb, "R");
      ASSERT_TRUE(IsamSuccess) << IsamError;
      ExpectSound(fb);
    } else if (batch % 3 == 1) {
      FileBlockFlushAll();
      ASSERT_TRUE(IsamSuccess);
    }
  }
  // Empty both keys completely: every page returns to the free chains.
  for (int key = 1; key <= 2; ++key) {
    for (const auto& entry : model[key]) {
      KeyRemove(fb, key, entry.second, entry.first);
      ASSERT_TRUE(IsamSuccess);
    }
    EXPECT_EQ(fb->Keys[key].Root, 0);
    EXPECT_EQ(fb->Keys[key].FreeCount, fb->Keys[key].Allocated);
  }
  ExpectSound(fb);
}

INSTANTIATE_TEST_SUITE_P(Buffers, RandomTest,
                         ::testing::Values(RandomCase{6, true}, RandomCase{6, false},
                                           RandomCase{12, true}, RandomCase{12, false},
                                           RandomCase{2000, true}, RandomCase{2000, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.Buffers) +
                                  (info.param.Duplicates ? "Duplicates" : "Unique");
                         });

TEST_F(EngineTest, RandomRecordAddsAndDeletesKeepTheChainSound) {
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "R", 25, 0, {});
  std::mt19937 rng(99);
  std::set<std::int32_t> live;
  std::vector<std::int32_t> freed;  // last deleted first
  auto record = Record(25, 'q');
  for (int step = 0; step < 3000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      std::int32_t n = 0;
      RecordAdd(fb, n, record.data());
      ASSERT_TRUE(IsamSuccess);
      if (!freed.empty()) {
        // The list of freed numbers outlives the reopening below, so the order of the free chain
        // must survive in the file too.
        ASSERT_EQ(n, freed.back());
        freed.pop_back();
      }
      live.insert(n);
    } else {
      auto it = live.begin();
      std::advance(it, static_cast<long>(rng() % live.size()));
      RecordDelete(fb, *it);
      freed.push_back(*it);
      live.erase(it);
    }
    // Step 2999 is also the final one, so the count after the loop comes from a reopened file.
    if (step % 1000 == 999) {
      FileBlockClose(fb);
      FileBlockOpen(fb, "R");
      ASSERT_TRUE(IsamSuccess);
      ExpectSound(fb);
    }
  }
  EXPECT_EQ(RecordsInUse(fb), static_cast<std::int32_t>(live.size()));
}

}  // namespace
}  // namespace recstore::testing
