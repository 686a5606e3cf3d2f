// Key operations: ordering, the position, and where every item lands on disk.
#include <algorithm>
#include <cstring>

#include "test_support.h"

namespace recstore::testing {
namespace {

// Checks the key operations against the bytes they leave in the index file: which page holds which
// item after splits, shifts, borrows, merges and page reuse, and which codes refused calls give.
// The base fixture creates a fileblock, drives it through inserts and removals that must succeed,
// then flushes and decodes pages from the raw file into DiskPage. Derived fixtures start from a
// known tree, one grown by 63 inserts, one laid out page by page, so that page numbers and counts
// can be stated exactly. The expected counts rest on pages of at most 62 items and, the root
// aside, at least 31. Some later tests count page reads instead, to see which buffers the page
// stack reuses.
struct DiskPage {
  int Count = 0;
  std::int32_t LeftChild = 0;
  std::vector<std::string> Keys;
  std::vector<std::int32_t> Children;
  std::vector<std::int32_t> Records;
};

class KeyTest : public EngineTest {
 protected:
  // The ASSERT here, as in Insert and Remove, returns from the helper alone: the test is marked
  // failed but its body runs on. The fileblock is named T each time, so a test that creates a
  // second one closes the first beforehand.
  void Create(KeyTable keys) {
    FileBlockCreate(fb, "T", 30, static_cast<int>(keys.size()), keys);
    ASSERT_TRUE(IsamSuccess);
  }
  // For inserts that must succeed; a test that expects a refusal calls KeyInsert itself and looks
  // at IsamError.
  void Insert(int key, std::int32_t r, const std::string& text) {
    KeyInsert(fb, key, r, text);
    ASSERT_TRUE(IsamSuccess) << text << " code " << IsamError;
  }
  void Remove(int key, std::int32_t r, const std::string& text) {
    KeyRemove(fb, key, r, text);
    ASSERT_TRUE(IsamSuccess) << text << " code " << IsamError;
  }
  // Page p of key k as the file holds it after a flush.
  DiskPage Page(int key, std::int32_t page) {
    // Changes may still sit in buffers, so the file is brought up to date before its bytes are
    // read. Looking at a page therefore also writes out whatever was pending.
    FileBlockFlushAll();
    EXPECT_TRUE(IsamSuccess);
    const auto& ix = Bytes("T.IX");
    const KeyDescriptor& d = fb->Keys[key];
    const std::size_t at = static_cast<std::size_t>(PageOffset(fb, key, page));
    DiskPage p;
    p.Count = WordAt(ix, at);
    p.LeftChild = Int32At(ix, at + 2);
    for (int i = 0; i < p.Count; ++i) {
      // A page starts with its count (2 bytes) and left child (4), then the items: record number
      // at 0, child at 4, length byte at 8, text from 9. With keys of 10 an item takes 19 bytes,
      // so item 2, counted from 0, starts 6 + 38 = 44 bytes into the page.
      const std::size_t item = at + 6 + static_cast<std::size_t>(i) * (d.KeyLen + 9u);
      p.Records.push_back(Int32At(ix, item));
      p.Children.push_back(Int32At(ix, item + 4));
      // Only the bytes the length byte announces are taken, so whatever follows a shorter key in
      // its slot plays no part in comparisons.
      p.Keys.emplace_back(reinterpret_cast<const char*>(ix.data() + item + 9), ix[item + 8]);
    }
    return p;
  }
  // Gives the texts in key order, without record numbers. The loop stops at the first failure of
  // either kind, so the check for 10250 after it is what tells the end of the index from a read
  // error that cut the walk short.
  std::vector<std::string> Walk(int key) {
    std::vector<std::string> out;
    KeyRewind(fb, key);
    std::int32_t r = 0;
    std::string text;
    for (;;) {
      KeyNext(fb, key, r, text);
      if (!IsamSuccess) break;
      out.push_back(text);
    }
    EXPECT_EQ(IsamError, 10250);
    return out;
  }
  // Both ends are included: Texts(100, 160, 2) gives 31 texts. The tests count on these texts
  // sorting as their numbers do.
  static std::vector<std::string> Texts(int from, int to, int step = 1) {
    std::vector<std::string> out;
    for (int i = from; i <= to; i += step) out.push_back(Text(i, 4));
    return out;
  }
  static std::vector<int> Numbers(int from, int to, int step = 1) {
    std::vector<int> out;
    for (int i = from; i <= to; i += step) out.push_back(i);
    return out;
  }
  // Null until Create; the table-driven tests use that to skip the close before their first case.
  FileBlock* fb = nullptr;
};

TEST_F(KeyTest, TheFirstPageIsFreedWithTheLastEntryAndReused) {
  Create({{10, false}});
  Insert(1, 1, "A");
  EXPECT_EQ(fb->Keys[1].Root, 1);
  EXPECT_EQ(Page(1, 1).Keys, std::vector<std::string>{"A"});
  const std::size_t size = Bytes("T.IX").size();
  Remove(1, 1, "A");
  // An empty index has root 0, while an empty free chain ends in -1, so the two "none" values
  // differ.
  EXPECT_EQ(fb->Keys[1].Root, 0);
  EXPECT_EQ(fb->Keys[1].FreeHead, 1);
  FileBlockFlushAll();
  // A freed page holds the number of the next free page in its first four bytes; -1 marks the end
  // of the chain.
  EXPECT_EQ(Int32At(Bytes("T.IX"), static_cast<std::size_t>(PageOffset(fb, 1, 1))), -1);
  Insert(1, 2, "B");
  EXPECT_EQ(fb->Keys[1].Root, 1);
  EXPECT_EQ(fb->Keys[1].FreeHead, -1);
  // The second insert took page 1 off the free chain, so neither the number of pages nor the file
  // has grown.
  EXPECT_EQ(fb->Keys[1].Allocated, 1);
  EXPECT_EQ(Bytes("T.IX").size(), size);
}

// Key 1 admits duplicates, so an entry is text and record number together: 3 and 7 may share a
// text, but the same pair twice is refused, and a removal must name a record that is there. Key 2
// is unique, and there the text alone decides.
TEST_F(KeyTest, DuplicatesOrderByRecordNumberOrAreRefused) {
  Create({{10, true}, {10, false}});
  Insert(1, 7, "SMITH");
  Insert(1, 3, "SMITH");
  KeyInsert(fb, 1, 3, "SMITH");
  EXPECT_EQ(IsamError, 10230);
  EXPECT_EQ(fb->Keys[1].EntryCount, 2);
  KeyRewind(fb, 1);
  std::int32_t r = 0;
  std::string text;
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(r, 3);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(r, 7);
  KeyRemove(fb, 1, 5, "SMITH");
  EXPECT_EQ(IsamError, 10220);

  Insert(2, 7, "SMITH");
  KeyInsert(fb, 2, 3, "SMITH");
  EXPECT_EQ(IsamError, 10230);
  // In a unique key the record number passed in is ignored: 99 is found and 12345 removes the
  // entry, though 7 was stored.
  EXPECT_TRUE(KeyPairExists(fb, 2, 99, "SMITH"));
  Remove(2, 12345, "SMITH");
  EXPECT_EQ(fb->Keys[2].EntryCount, 0);
  EXPECT_EQ(fb->Keys[2].Root, 0);
}

TEST_F(KeyTest, BytesOrderUnsignedAndPrefixesFirst) {
  Create({{10, false}});
  // The byte E9 must come after Z; compared as signed characters it would be negative and come
  // first. The empty text is a valid key and precedes everything.
  for (const char* t : {"\xE9", "Z", "ABD", "ABC", "AB", ""}) Insert(1, 1, t);
  EXPECT_EQ(Walk(1), (std::vector<std::string>{"", "AB", "ABC", "ABD", "Z", "\xE9"}));
}

TEST_F(KeyTest, KeyLengthRules) {
  Create({{20, false}, {30, false}});
  // One byte too many for a key of 20 is refused before a page is allocated, whereas the key of 30
  // below cuts longer texts to 30 bytes and stores them.
  KeyInsert(fb, 1, 1, std::string(21, 'A'));
  EXPECT_EQ(IsamError, 10125);
  EXPECT_EQ(fb->Keys[1].Root, 0);
  Insert(2, 1, std::string(30, 'B') + "CDEFG");
  EXPECT_EQ(Walk(2), std::vector<std::string>{std::string(30, 'B')});
  // The cut applies to lookups and removals too, so different tails after the first 30 bytes name
  // the same entry.
  EXPECT_TRUE(KeyPairExists(fb, 2, 1, std::string(30, 'B') + "XYZ"));
  Remove(2, 1, std::string(30, 'B') + "Q");
}

TEST_F(KeyTest, InvalidKeyNumbersGiveTheCodeOfTheOperation) {
  Create({{10, false}, {10, false}});
  std::int32_t r = 0;
  std::string text = "A";
  // Keys are numbered from 1, so with two keys 0 and 3 lie just outside on either side.
  for (int key : {0, 3}) {
    KeyInsert(fb, key, 1, "A");
    EXPECT_EQ(IsamError, 10178);
    KeyRemove(fb, key, 1, "A");
    EXPECT_EQ(IsamError, 10179);
    KeySearch(fb, key, r, text);
    EXPECT_EQ(IsamError, 10175);
    KeyNext(fb, key, r, text);
    EXPECT_EQ(IsamError, 10172);
    KeyPrevious(fb, key, r, text);
    EXPECT_EQ(IsamError, 10173);
    KeyRewind(fb, key);
    EXPECT_EQ(IsamError, 10171);
    EXPECT_FALSE(KeyPairExists(fb, key, 1, "A"));
    EXPECT_EQ(IsamError, 10176);
    IndexClear(fb, key);
    EXPECT_EQ(IsamError, 10179);
  }
  FileBlockFlushAll();
  // A missing entry in a valid key is no error: the result is false in both situations, and only
  // IsamSuccess tells "not there" from "could not look".
  EXPECT_FALSE(KeyPairExists(fb, 1, 1, "A"));
  EXPECT_TRUE(IsamSuccess);
}

// Follows one position through an index that is first empty and then holds 0, 2 ... 598 under
// records 1 to 300. A step without a valid position gives 10255 or 10265; a step past an end gives
// 10250 or 10260 and keeps the position usable.
TEST_F(KeyTest, ThePositionAcrossSearchesStepsAndChanges) {
  Create({{10, true}});
  std::int32_t r = 0;
  std::string text;
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10255);
  KeyPrevious(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10265);
  KeyRewind(fb, 1);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10250);
  KeyPrevious(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10260);
  text = "X";
  KeySearch(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10210);

  for (int i = 0; i < 300; ++i) Insert(1, i + 1, Text(i * 2, 4));
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10255);  // an insert invalidates the position
  text = "9999";
  KeySearch(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10210);
  // A search beyond the last entry fails without touching the caller's text, yet it leaves a
  // position behind the last entry, from which KeyPrevious reaches 598.
  EXPECT_EQ(text, "9999");
  EXPECT_EQ(r, 0);
  KeyPrevious(fb, 1, r, text);
  EXPECT_TRUE(IsamSuccess);
  EXPECT_EQ(text, Text(598, 4));
  text = "";
  KeySearch(fb, 1, r, text);
  EXPECT_EQ(text, Text(0, 4));
  EXPECT_EQ(r, 1);
  text = Text(101, 4);  // between entries: the next larger one
  KeySearch(fb, 1, r, text);
  EXPECT_EQ(text, Text(102, 4));
  KeyPrevious(fb, 1, r, text);
  EXPECT_EQ(text, Text(100, 4));
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(text, Text(102, 4));
  // Stepping off either end leaves a valid position before the first and after the last.
  text = Text(598, 4);
  KeySearch(fb, 1, r, text);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10250);
  KeyPrevious(fb, 1, r, text);
  EXPECT_EQ(text, Text(598, 4));
  KeyRewind(fb, 1);
  // A rewound position serves both directions: KeyNext would give the first entry, KeyPrevious
  // gives the last. Below, stepping off the front is different, as another KeyNext returns to the
  // first entry.
  KeyPrevious(fb, 1, r, text);
  EXPECT_EQ(text, Text(598, 4));
  text = "";
  KeySearch(fb, 1, r, text);
  KeyPrevious(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10260);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(text, Text(0, 4));
  // Backwards through the whole index.
  KeyRewind(fb, 1);
  int seen = 0;
  for (KeyPrevious(fb, 1, r, text); IsamSuccess; KeyPrevious(fb, 1, r, text)) {
    // Entry number 299 - seen has twice that number as its key: 598 on the first pass, 0 on the
    // 300th.
    EXPECT_EQ(text, Text((299 - seen) * 2, 4));
    ++seen;
  }
  EXPECT_EQ(seen, 300);
  // IndexClear empties the index; the position lies before the first entry.
  IndexClear(fb, 1);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10250);
  // Clearing drops the allocated pages altogether instead of chaining them as free, so the next
  // insert starts again with page 1.
  EXPECT_EQ(fb->Keys[1].Allocated, 0);
  Insert(1, 1, "NEW");
  EXPECT_EQ(fb->Keys[1].Root, 1);
  ExpectSound(fb);
}

// A page takes 62 items. The 63rd makes 31 + 1 + 31: keys 1 to 31 stay in page 1, 33 to 63 go to
// the new page 2, and 32 moves up into a new root, page 3.
TEST_F(KeyTest, The63rdEntrySplitsTheRoot31Promote31) {
  Create({{10, false}});
  for (int i = 1; i <= 62; ++i) Insert(1, i, Text(i, 4));
  EXPECT_EQ(Page(1, 1).Count, 62);
  Insert(1, 63, Text(63, 4));
  EXPECT_EQ(fb->Keys[1].Root, 3);
  const DiskPage root = Page(1, 3);
  EXPECT_EQ(root.Keys, Texts(32, 32));
  EXPECT_EQ(root.LeftChild, 1);
  EXPECT_EQ(root.Children, std::vector<std::int32_t>{2});
  EXPECT_EQ(Page(1, 1).Keys, Texts(1, 31));
  EXPECT_EQ(Page(1, 2).Keys, Texts(33, 63));
  EXPECT_EQ(Page(1, 2).LeftChild, 0);
  ExpectSound(fb);
}

// Leaves 1 (keys 100..160 even) and 2 (162 + ...), root 3 holding 162.
class ShapedKeyTest : public KeyTest {
 protected:
  // The middle one of 63 keys, number 31 from 0, is 100 + 62 = 162 and becomes the root's item.
  // The key is unique, so the tests built on this shape may insert and remove with record 1
  // whatever was stored.
  void SetUp() override {
    KeyTest::SetUp();
    Create({{10, false}});
    for (int i = 0; i < 63; ++i) Insert(1, i + 1, Text(100 + 2 * i, 4));
    ASSERT_EQ(Page(1, 3).Keys, Texts(162, 162));
  }
};

TEST_F(ShapedKeyTest, AFullLeafShiftsIntoItsRightNeighbour52And51) {
  for (int k = 225; k <= 233; ++k) Insert(1, 1, Text(k, 4));  // right leaf: 40
  for (int k = 101; k <= 161; k += 2) Insert(1, 1, Text(k, 4));  // left leaf: 62
  ASSERT_EQ(Page(1, 1).Count, 62);
  ASSERT_EQ(Page(1, 2).Count, 40);
  // The new 99 makes 63 items on the left; with the separator and the 40 on the right that is 104.
  // One goes up again and 103 are shared, 52 staying with the full leaf and 51 going right.
  Insert(1, 1, Text(99, 4));
  EXPECT_EQ(fb->Keys[1].Allocated, 3);
  std::vector<std::string> all = Texts(99, 161);  // 63 items of the left leaf
  for (const auto& t : Texts(162, 224, 2)) all.push_back(t);
  for (const auto& t : Texts(225, 233)) all.push_back(t);
  ASSERT_EQ(all.size(), 104u);
  const DiskPage left = Page(1, 1);
  const DiskPage right = Page(1, 2);
  const DiskPage root = Page(1, 3);
  EXPECT_EQ(left.Count, 52);
  EXPECT_EQ(right.Count, 51);
  EXPECT_EQ(left.Keys, std::vector<std::string>(all.begin(), all.begin() + 52));
  // Item 52 counted from 0 is key 99 + 52 = 151; the old separator 162 has moved into the right
  // leaf.
  EXPECT_EQ(root.Keys, std::vector<std::string>{all[52]});
  EXPECT_EQ(root.Children, std::vector<std::int32_t>{2});
  EXPECT_EQ(right.Keys, std::vector<std::string>(all.begin() + 53, all.end()));
  ExpectSound(fb);
}

TEST_F(ShapedKeyTest, TheLastChildShiftsIntoItsLeftNeighbour) {
  for (int k = 225; k <= 255; ++k) Insert(1, 1, Text(k, 4));  // right leaf: 62
  // Page 2 is the root's last child and has no right neighbour, so the surplus must go left.
  Insert(1, 1, Text(300, 4));
  // 31 + separator + 63 = 94 items besides the new separator: 47 each.
  EXPECT_EQ(Page(1, 2).Count, 47);
  EXPECT_EQ(Page(1, 1).Count, 47);
  EXPECT_EQ(fb->Keys[1].Allocated, 3);
  ExpectSound(fb);
}

TEST_F(ShapedKeyTest, AnUnderflowBorrowsFromANeighbourOf40To35And35) {
  for (int k = 225; k <= 233; ++k) Insert(1, 1, Text(k, 4));
  // The left leaf falls to 30, one below the minimum. Both leaves together hold 70, so 35 each:
  // 162 comes down, 164 to 170 follow it, 172 goes up, and the right leaf gives away five in all.
  Remove(1, 1, Text(100, 4));
  const DiskPage left = Page(1, 1);
  const DiskPage right = Page(1, 2);
  EXPECT_EQ(left.Count, 35);
  EXPECT_EQ(right.Count, 35);
  EXPECT_EQ(left.Keys[30], Text(162, 4));  // the old separator came down
  EXPECT_EQ(left.Keys.back(), Text(170, 4));
  EXPECT_EQ(Page(1, 3).Keys, Texts(172, 172));
  ExpectSound(fb);
}

TEST_F(ShapedKeyTest, AnUnderflowMergesTo62AndTheRootCollapsesThenPagesAreReused) {
  // Here 30 + separator + 31 is exactly a full page, so the leaves merge. That takes the root's
  // only item, and its one remaining child becomes the root.
  Remove(1, 1, Text(100, 4));
  EXPECT_EQ(fb->Keys[1].Root, 1);
  const DiskPage merged = Page(1, 1);
  EXPECT_EQ(merged.Count, 62);
  EXPECT_EQ(merged.Keys, Texts(102, 224, 2));
  // Page 2 went first onto the empty chain, then the old root 3.
  EXPECT_EQ(fb->Keys[1].FreeHead, 3);
  EXPECT_EQ(fb->Keys[1].FreeCount, 2);
  const auto& ix = Bytes("T.IX");
  EXPECT_EQ(Int32At(ix, static_cast<std::size_t>(PageOffset(fb, 1, 2))), -1);
  // The chain runs last freed first: 3 points to 2, and 2 ends it.
  EXPECT_EQ(Int32At(ix, static_cast<std::size_t>(PageOffset(fb, 1, 3))), 2);
  ExpectSound(fb);
  const std::size_t size = ix.size();
  Insert(1, 1, Text(999, 4));  // a full root splits again: pages 3 and 2 come back
  // The split takes page 3 for the right half and then page 2 for the new root, which uses up the
  // chain without the file growing.
  EXPECT_EQ(fb->Keys[1].Root, 2);
  EXPECT_EQ(Page(1, 2).Children, std::vector<std::int32_t>{3});
  EXPECT_EQ(fb->Keys[1].FreeHead, -1);
  EXPECT_EQ(Bytes("T.IX").size(), size);
  ExpectSound(fb);
}

TEST_F(ShapedKeyTest, TheLastChildBorrowsFromItsLeftNeighbour) {
  for (int k = 101; k <= 117; k += 2) Insert(1, 1, Text(k, 4));  // left leaf: 40
  Remove(1, 1, Text(224, 4));                                     // right leaf: 30
  // Left 40, separator 162, right 30: the left keeps 40 - 5, item 36 goes up.
  std::vector<std::string> left = Texts(100, 117);
  // 100 to 117 are 18 keys and 118 to 150 another 17, which makes the 35 that stay. 152 goes up,
  // and 154 to 160 with the old separator 162 bring the right leaf from 30 to 35.
  for (const auto& t : Texts(118, 150, 2)) left.push_back(t);
  std::vector<std::string> right = Texts(154, 222, 2);
  EXPECT_EQ(Page(1, 1).Keys, left);
  EXPECT_EQ(Page(1, 3).Keys, Texts(152, 152));
  EXPECT_EQ(Page(1, 2).Keys, right);
  ExpectSound(fb);
}

TEST_F(ShapedKeyTest, RemovingAnInnerItemTakesTheGreatestLeftEntryThenRepairs) {
  Remove(1, 1, Text(162, 4));
  // 160 replaced 162 in the root; the left leaf of 30 merged with its right
  // neighbour of 31 behind the separator 160, and the root collapsed.
  std::vector<std::string> merged = Texts(100, 160, 2);
  for (const auto& t : Texts(164, 224, 2)) merged.push_back(t);
  EXPECT_EQ(fb->Keys[1].Root, 1);
  EXPECT_EQ(Page(1, 1).Keys, merged);
  EXPECT_EQ(Page(1, 1).LeftChild, 0);
  ExpectSound(fb);
}

TEST_F(ShapedKeyTest, ACycleInTheTreeFailsWalksWithAReadErrorAndWritesNothing) {
  // Closed first, so that the edited bytes are what the reopened fileblock reads, not pages still
  // held in buffers.
  FileBlockClose(fb);
  // Leaf 1 made an inner page whose children are all the root: 3 -> 1 -> 3 ...
  auto& ix = Bytes("T.IX");
  // The length of one page with keys of 10: 62 items of 19 bytes plus 6 is 1184. Page 1 begins one
  // such length into the file, behind the header.
  const std::size_t rowLen = 62 * 10 + 564;
  PutInt32(ix.data() + rowLen + 2, 3);
  for (int i = 0; i < 31; ++i) PutInt32(ix.data() + rowLen + 6 + static_cast<std::size_t>(i) * 19 + 4, 3);
  const std::vector<unsigned char> damaged = ix;
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess);
  std::int32_t r = 0;
  std::string text;
  KeyRewind(fb, 1);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10070);
  // 101 is not in the tree and lies below 162, so each of these calls descends into page 1 and
  // from there back to the root. They must give up with 10070 rather than descend forever.
  text = Text(101, 4);
  KeySearch(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10070);
  EXPECT_FALSE(KeyPairExists(fb, 1, 1, Text(101, 4)));
  EXPECT_EQ(IsamError, 10070);
  KeyInsert(fb, 1, 1, Text(101, 4));
  EXPECT_EQ(IsamError, 10070);
  KeyRemove(fb, 1, 1, Text(101, 4));
  EXPECT_EQ(IsamError, 10070);
  std::string problem;
  EXPECT_FALSE(CheckFileBlock(fb, problem));
  FileBlockClose(fb);
  // A failed insert or removal may not have altered a single byte, not even by the time the
  // fileblock is closed.
  EXPECT_EQ(Bytes("T.IX"), damaged);
}

TEST_F(KeyTest, AFullLeafShiftsIntoItsNeighbourAndKeepsTheLargerHalfOfAnOddTotal) {
  // Leaves of 31 (100..160 even) and 31 (164..224 even) under a root holding 162; each case
  // fills one leaf to 62, gives the other the items listed, and inserts one more into the full
  // leaf: the items besides the new separator are shared out with the full leaf keeping the
  // larger half.
  const struct {
    // With 101 added the left leaf has 32 and the right, after 300, 63; with the separator that is
    // 96, so 95 are shared as 47 and 48. In the last two cases the left leaf is the full one and
    // the larger part stays there.
    const char* What;
    std::vector<int> Left, Right;  // added to each leaf
    int Inserted;
    std::size_t LeftCount, RightCount;
  } cases[] = {
      {"into the left, 95 in all", {101}, Numbers(225, 255), 300, 47, 48},
      {"into the left, 103 in all", Numbers(101, 117, 2), Numbers(225, 255), 300, 51, 52},
      {"into the right, 95 in all", Numbers(101, 161, 2), {225}, 99, 48, 47},
      {"into the right, 101 in all", Numbers(101, 161, 2), Numbers(225, 231), 99, 51, 50},
  };
  for (const auto& c : cases) {
    if (fb != nullptr) FileBlockClose(fb);
    Create({{10, false}});
    std::vector<int> all;
    // The list mirrors the tree's contents; sorted, it gives left leaf, separator and right leaf
    // as three consecutive stretches.
    for (int i = 0; i < 63; ++i) all.push_back(100 + 2 * i);
    for (int k : all) Insert(1, 1, Text(k, 4));
    for (int k : c.Left) all.push_back(k);
    for (int k : c.Right) all.push_back(k);
    for (int k : c.Left) Insert(1, 1, Text(k, 4));
    for (int k : c.Right) Insert(1, 1, Text(k, 4));
    ASSERT_EQ(fb->Keys[1].Allocated, 3) << c.What;
    ASSERT_EQ(Page(1, 1).Count, 31 + static_cast<int>(c.Left.size())) << c.What;
    ASSERT_EQ(Page(1, 2).Count, 31 + static_cast<int>(c.Right.size())) << c.What;
    Insert(1, 1, Text(c.Inserted, 4));
    all.push_back(c.Inserted);
    std::sort(all.begin(), all.end());
    std::vector<std::string> texts;
    for (int k : all) texts.push_back(Text(k, 4));
    ASSERT_EQ(texts.size(), c.LeftCount + 1 + c.RightCount) << c.What;
    EXPECT_EQ(fb->Keys[1].Allocated, 3) << c.What << ": shifted, not split";
    EXPECT_EQ(Page(1, 1).Keys, std::vector<std::string>(texts.begin(), texts.begin() + c.LeftCount))
        << c.What;
    EXPECT_EQ(Page(1, 3).Keys, std::vector<std::string>{texts[c.LeftCount]}) << c.What;
    EXPECT_EQ(Page(1, 3).Children, std::vector<std::int32_t>{2}) << c.What;
    EXPECT_EQ(Page(1, 2).Keys,
              std::vector<std::string>(texts.begin() + c.LeftCount + 1, texts.end()))
        << c.What;
    ExpectSound(fb);
  }
}

// A tree of three levels laid out page by page: a root of one item over two inner pages of the
// numbers of items given, each child of those a leaf of 31. The keys are 0, 1, 2 ... in order,
// so leaf i holds 32 i .. 32 i + 30 and the separator before leaf i, in whichever page, is
// 32 i - 1. Pages are handed out leaves first, each inner page after its leaves, the root last.
class ThreeLevelTest : public KeyTest {
 protected:
  // Negative, so that they cannot clash with leaf numbers, which count from 0.
  static constexpr int kRoot = -1, kInner0 = -2, kInner1 = -3;  // else the index of a leaf
  struct Layout {
    std::vector<std::int32_t> Leaves;  // left to right
    std::int32_t Inner[2] = {0, 0};
    std::int32_t Root = 0;
    std::int32_t PageOf(int id) const {
      if (id == kRoot) return Root;
      if (id == kInner0 || id == kInner1) return Inner[id == kInner0 ? 0 : 1];
      return Leaves[static_cast<std::size_t>(id)];
    }
  };
  // Returns the page numbers by role. Build(31, 31) makes leaves 0 to 31 pages 1 to 32, the first
  // inner page 33, leaves 32 to 63 pages 34 to 65, the second inner page 66 and the root 67, with
  // 2047 entries.
  Layout Build(int leftItems, int rightItems) {
    Create({{10, false}});
    // No key operation runs here, so what one would record has to be set by hand: this mark now,
    // and the root, entry count and header flag at the end.
    EXPECT_TRUE(MarkChanged(fb));
    Layout l;
    int next = 0;
    auto item = [&] {
      PageItem it;
      const std::string t = Text(next, 4);
      // Key k belongs to record k + 1, since record numbers start at 1 here and keys at 0.
      it.RecordRef = next + 1;
      it.Len = static_cast<std::uint8_t>(t.size());
      std::memcpy(it.Key, t.data(), t.size());
      ++next;
      return it;
    };
    const int keyLen = fb->Keys[1].KeyLen;
    auto leaf = [&] {
      PageImage image = PageImage::For(keyLen);
      image.Count = MinItems;
      for (int i = 1; i <= MinItems; ++i) image.Put(i, item());
      l.Leaves.push_back(Place(image));
      return l.Leaves.back();
    };
    PageItem rootItem;
    for (int side = 0; side < 2; ++side) {
      PageImage image = PageImage::For(keyLen);
      image.Count = side == 0 ? leftItems : rightItems;
      image.LeftChild = leaf();
      for (int i = 1; i <= image.Count; ++i) {
        // The separator must be drawn before its right child is built, because the keys are handed
        // out in sequence: leaf 0 takes 0 to 30, the separator 31, leaf 1 takes 32 to 62.
        image.Put(i, item());
        image.SetChild(i, leaf());
      }
      l.Inner[side] = Place(image);
      // Drawn between the two halves, so that the root's item falls between their keys: 1023 when
      // the left inner page has 31 items.
      if (side == 0) rootItem = item();
    }
    PageImage root = PageImage::For(keyLen);
    root.Count = 1;
    root.LeftChild = l.Inner[0];
    rootItem.Child = l.Inner[1];
    root.Put(1, rootItem);
    l.Root = Place(root);
    KeyDescriptor& d = fb->Keys[1];
    d.Root = l.Root;
    d.EntryCount = next;
    d.HeaderChanged = true;
    return l;
  }
  // Copies the image into the buffer of a fresh page and marks it changed, as otherwise nothing
  // would tell the stack to write it. Returns 0, the value for no child, if no page could be had.
  std::int32_t Place(const PageImage& image) {
    PageBuffer* b = NewPage(fb, 1);
    EXPECT_NE(b, nullptr);
    if (b == nullptr) return 0;
    b->Image = image;
    MarkPageChanged(b);
    return b->Page;
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
  }
  static std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(ThreeLevelTest, ARemovalMergesUpwardsOnlyWhileAPageFallsBelow31) {
  const struct {
    const char* What;
    int LeftItems, RightItems, Removed;
    int Top;                       // the root afterwards
    int Parent;                    // the page above the merged leaves afterwards
    std::vector<int> Separators;   // its items, as leaf numbers: 32 i - 1
    std::vector<int> Children;     // its children, leaves
    int Merged, From, To;          // the merged leaf holds the keys From..To
    std::vector<int> Freed;        // the free chain from its head
  } cases[] = {
      {"first key: merges to the root, which collapses", 31, 31, 0, kInner0, kInner0, Range(2, 63),
       Join({0}, Range(2, 63)), 0, 1, 62, {kRoot, kInner1, 1}},
      {"last key: merges into the left neighbours up to the root", 31, 31, 2046, kInner0, kInner0,
       Range(1, 62), Range(0, 62), 62, 1984, 2045, {kRoot, kInner1, 63}},
      {"first key under an inner page of 32: it keeps 31", 32, 31, 0, kRoot, kInner0, Range(2, 32),
       Join({0}, Range(2, 32)), 0, 1, 62, {1}},
      {"last key under an inner page of 32: it keeps 31", 31, 32, 2078, kRoot, kInner1,
       Range(33, 63), Range(32, 63), 63, 2016, 2077, {64}},
  };
  for (const auto& c : cases) {
    if (fb != nullptr) FileBlockClose(fb);
    const Layout l = Build(c.LeftItems, c.RightItems);
    const int entries = fb->Keys[1].EntryCount;
    // There are two more leaves than inner items, and every leaf with the separator behind it
    // accounts for 32 keys, except that the last leaf has none behind it.
    ASSERT_EQ(entries, 32 * (c.LeftItems + c.RightItems + 2) - 1) << c.What;
    ExpectSound(fb);
    // With 31 items in both inner pages the merged leaves cost one of them an item, it falls to
    // 30, merges with the other around the root's item, and the root is left empty. With 32 it
    // still has 31 and the repair ends there.
    Remove(1, c.Removed + 1, Text(c.Removed, 4));
    EXPECT_EQ(fb->Keys[1].Root, l.PageOf(c.Top)) << c.What;
    const DiskPage parent = Page(1, l.PageOf(c.Parent));
    std::vector<std::string> separators;
    for (int i : c.Separators) separators.push_back(Text(32 * i - 1, 4));
    EXPECT_EQ(parent.Keys, separators) << c.What;
    // A page has one child more than items; the left child comes before those stored with the
    // items.
    std::vector<std::int32_t> children = {parent.LeftChild};
    children.insert(children.end(), parent.Children.begin(), parent.Children.end());
    std::vector<std::int32_t> leaves;
    for (int i : c.Children) leaves.push_back(l.PageOf(i));
    EXPECT_EQ(children, leaves) << c.What;
    EXPECT_EQ(Page(1, l.PageOf(c.Merged)).Keys, Texts(c.From, c.To)) << c.What;
    if (c.Top == kRoot) {
      const int separator = 32 * (c.LeftItems + 1) - 1;
      EXPECT_EQ(Page(1, l.Root).Keys, Texts(separator, separator)) << c.What;
    }
    std::vector<std::int32_t> freed;
    const auto& ix = Bytes("T.IX");
    // The chain is followed in the file, which the Page calls above have brought up to date. The
    // limit of 10 ends the loop should the chain run in a circle.
    for (std::int32_t p = fb->Keys[1].FreeHead; p != -1 && freed.size() < 10;
         p = Int32At(ix, static_cast<std::size_t>(PageOffset(fb, 1, p)))) {
      freed.push_back(p);
    }
    std::vector<std::int32_t> expectedFreed;
    for (int id : c.Freed) expectedFreed.push_back(l.PageOf(id));
    EXPECT_EQ(freed, expectedFreed) << c.What;
    EXPECT_EQ(fb->Keys[1].FreeCount, static_cast<std::int32_t>(c.Freed.size())) << c.What;
    EXPECT_EQ(fb->Keys[1].EntryCount, entries - 1) << c.What;
    std::vector<std::string> rest = Texts(0, entries - 1);
    // The keys are 0, 1, 2 ..., so the removed key is also its index in the list.
    rest.erase(rest.begin() + c.Removed);
    EXPECT_EQ(Walk(1), rest) << c.What;
    ExpectSound(fb);
  }
}

// Byte 20 of T.DAT must stay 1 through both the flush and the close, and both report an error.
// Opening the fileblock again is then refused with 10010.
TEST_F(KeyTest, AFileblockLeftPartlyChangedNeverClosesAsClean) {
  Create({{10, false}});
  Insert(1, 1, "A");
  fb->Damaged = true;  // as after a key operation that failed between page changes
  FileBlockFlushAll();
  EXPECT_EQ(IsamError, 10010);
  EXPECT_EQ(Bytes("T.DAT")[20], 1);
  // The pages were written all the same.
  EXPECT_EQ(WordAt(Bytes("T.IX"), static_cast<std::size_t>(PageOffset(fb, 1, 1))), 1);
  FileBlockClose(fb);
  EXPECT_EQ(IsamError, 10160);
  EXPECT_EQ(Bytes("T.DAT")[20], 1);
  FileBlockOpen(fb, "T");
  EXPECT_EQ(IsamError, 10010);
}

TEST_F(KeyTest, RowsAreSharedByTheKeys) {
  Create({{10, false}, {12, false}});
  const std::size_t rowLen = static_cast<std::size_t>(fb->RowLen);
  for (int i = 0; i < 4; ++i) ASSERT_NE(NewPage(fb, 1), nullptr);
  EXPECT_EQ(fb->RowCount, 4);
  // Four rows of pages plus one for the header. The first four pages of key 2 use the same rows,
  // so the file grows again only with its fifth.
  EXPECT_EQ(Bytes("T.IX").size(), 5 * rowLen);
  for (int i = 0; i < 4; ++i) ASSERT_NE(NewPage(fb, 2), nullptr);
  EXPECT_EQ(Bytes("T.IX").size(), 5 * rowLen);
  ASSERT_NE(NewPage(fb, 2), nullptr);
  EXPECT_EQ(fb->RowCount, 5);
  EXPECT_EQ(Bytes("T.IX").size(), 6 * rowLen);
  DropFileBlock(fb);
}

TEST_F(KeyTest, APageWriteStoresOnlyItsItemsAndAReadTakesTheWholeSlot) {
  Create({{15, false}});
  // The fileblock is reopened after the recorder is installed, so that its files are opened
  // through the recorder.
  FileBlockClose(fb);
  FaultInjectingFileSystem recorder(*fs);
  recorder.SetRecording(true);
  SetFileSystem(&recorder);
  FileBlockOpen(fb, "T");
  for (int i = 0; i < 31; ++i) Insert(1, i + 1, Text(i, 4));
  FileBlockClose(fb);
  FileBlockOpen(fb, "T");
  std::int32_t r = 0;
  std::string text = Text(5, 4);
  KeySearch(fb, 1, r, text);
  SetFileSystem(fs.get());
  bool wrote = false;
  bool read = false;
  for (const FileOpRecord& op : recorder.Record()) {
    if (op.Path != "T.IX" || op.Offset != PageOffset(fb, 1, 1)) continue;
    // With keys of 15 an item has 24 bytes: 31 items and the 6 in front make 750, a full slot of
    // 62 makes 1494. The last write of page 1 decides, while for reads one of the full length is
    // enough.
    if (op.Op == FileOp::Write) wrote = op.Length == 750u;
    if (op.Op == FileOp::Read) read = read || op.Length == 1494u;
  }
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(read);
}

class SmallStackKeyTest : public KeyTest {
 protected:
  // The smallest stack PageStackCreate accepts.
  int Buffers() const override { return 6; }
};

TEST_F(SmallStackKeyTest, WalkingOnePathAgainReadsNothing) {
  Create({{10, false}});
  for (int i = 0; i < 4000; ++i) Insert(1, i + 1, Text(i, 5));
  std::int32_t r = 0;
  std::string text = Text(2345, 5);
  KeySearch(fb, 1, r, text);
  ASSERT_EQ(fb->Keys[1].Depth, 3);
  // Counted from after the first search, which may have to read. The path has three pages and fits
  // into the six buffers, so repeating it must find all of them there.
  const long reads = PageStackReads();
  for (int i = 0; i < 20; ++i) {
    // A search writes the entry it found into text, so the wanted key is set anew each time.
    text = Text(2345, 5);
    KeySearch(fb, 1, r, text);
    EXPECT_TRUE(KeyPairExists(fb, 1, r, text));
  }
  EXPECT_EQ(PageStackReads(), reads);
  ExpectSound(fb);
}

TEST_F(SmallStackKeyTest, BuffersAreReusedLeastRecentlyUsedFirstAndFreedOnesBeforeThat) {
  Create({{10, false}});
  for (int i = 1; i <= 6; ++i) ASSERT_NE(NewPage(fb, 1), nullptr);  // order 1 2 3 4 5 6
  const struct {
    int Step;  // > 0: fetch that page; 0: a new page; < 0: free that page
    bool Reads;
  } steps[] = {
      {1, false},   // the least recent itself: the ring's start advances; 2 3 4 5 6 1
      {4, false},   // 2 3 5 6 1 4
      {0, false},   // page 7 takes 2's buffer; 3 5 6 1 4 7
      {3, false},   // 5 6 1 4 7 3
      {2, true},    // takes 5's buffer; 6 1 4 7 3 2
      {6, false},   {1, false},  // 4 7 3 2 6 1
      {5, true},    // takes 4's buffer; 7 3 2 6 1 5
      {-3, false},  // 3's buffer is free and comes first
      {4, true},    // takes the free buffer, not 7's
      {7, false},   {2, false}, {6, false}, {1, false}, {5, false}, {4, false},
  };
  // The final six fetches name exactly the pages expected in the buffers, 7 2 6 1 5 4, and none
  // may read; had the wrong buffer been taken earlier, one of them would.
  for (const auto& s : steps) {
    const long before = PageStackReads();
    if (s.Step > 0) {
      ASSERT_NE(FetchPage(fb, 1, s.Step), nullptr) << s.Step;
    } else if (s.Step == 0) {
      ASSERT_NE(NewPage(fb, 1), nullptr);
    } else {
      // Freeing needs the page's buffer. Page 3 is still held at that step, so fetching it must
      // not count as a read.
      PageBuffer* b = FetchPage(fb, 1, -s.Step);
      ASSERT_NE(b, nullptr);
      ASSERT_TRUE(FreePage(b));
    }
    EXPECT_EQ(PageStackReads() != before, s.Reads) << "step " << s.Step;
  }
  DropFileBlock(fb);
}

TEST_F(KeyTest, ReleasingThePageStackUnderAnOpenFileblockLosesNoPage) {
  Create({{10, false}});
  for (int i = 0; i < 200; ++i) Insert(1, i + 1, Text(i, 4));
  // The inserts leave changed pages in the buffers being released; the walk after closing and
  // reopening shows that they reached the file.
  PageStackRelease();
  ASSERT_EQ(PageStackCreate(6), 6);
  FileBlockClose(fb);
  ASSERT_TRUE(IsamSuccess);
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess);
  EXPECT_EQ(Walk(1), Texts(0, 199));
  ExpectSound(fb);
}

// Uses no fixture, so it releases whatever stack exists first. Five buffers are refused with 10000
// and leave no stack behind; six are accepted.
TEST(PageStack, NeedsAtLeastMaxHeightBuffers) {
  PageStackRelease();
  EXPECT_EQ(PageStackCreate(5), 0);
  EXPECT_EQ(IsamError, 10000);
  EXPECT_EQ(PageStackBuffers(), 0);
  EXPECT_EQ(PageStackCreate(6), 6);
  EXPECT_TRUE(IsamSuccess);
  PageStackRelease();
}

}  // namespace
}  // namespace recstore::testing
