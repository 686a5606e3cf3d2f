// Key operations: ordering, the position, and where every item lands on disk.
#include "test_support.h"

namespace recstore::testing {
namespace {

struct DiskPage {
  int Count = 0;
  std::int32_t LeftChild = 0;
  std::vector<std::string> Keys;
  std::vector<std::int32_t> Children;
  std::vector<std::int32_t> Records;
};

class KeyTest : public EngineTest {
 protected:
  void Create(KeyTable keys) {
    FileBlockCreate(fb, "T", 30, static_cast<int>(keys.size()), keys);
    ASSERT_TRUE(IsamSuccess);
  }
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
    FileBlockFlushAll();
    EXPECT_TRUE(IsamSuccess);
    const auto& ix = Bytes("T.IX");
    const KeyDescriptor& d = fb->Keys[key];
    const std::size_t at = static_cast<std::size_t>(PageOffset(fb, key, page));
    DiskPage p;
    p.Count = WordAt(ix, at);
    p.LeftChild = Int32At(ix, at + 2);
    for (int i = 0; i < p.Count; ++i) {
      const std::size_t item = at + 6 + static_cast<std::size_t>(i) * (d.KeyLen + 9u);
      p.Records.push_back(Int32At(ix, item));
      p.Children.push_back(Int32At(ix, item + 4));
      p.Keys.emplace_back(reinterpret_cast<const char*>(ix.data() + item + 9), ix[item + 8]);
    }
    return p;
  }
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
  static std::vector<std::string> Texts(int from, int to, int step = 1) {
    std::vector<std::string> out;
    for (int i = from; i <= to; i += step) out.push_back(Text(i, 4));
    return out;
  }
  FileBlock* fb = nullptr;
};

TEST_F(KeyTest, TheFirstPageIsFreedWithTheLastEntryAndReused) {
  Create({{10, false}});
  Insert(1, 1, "A");
  EXPECT_EQ(fb->Keys[1].Root, 1);
  EXPECT_EQ(Page(1, 1).Keys, std::vector<std::string>{"A"});
  const std::size_t size = Bytes("T.IX").size();
  Remove(1, 1, "A");
  EXPECT_EQ(fb->Keys[1].Root, 0);
  EXPECT_EQ(fb->Keys[1].FreeHead, 1);
  FileBlockFlushAll();
  EXPECT_EQ(Int32At(Bytes("T.IX"), static_cast<std::size_t>(PageOffset(fb, 1, 1))), -1);
  Insert(1, 2, "B");
  EXPECT_EQ(fb->Keys[1].Root, 1);
  EXPECT_EQ(fb->Keys[1].FreeHead, -1);
  EXPECT_EQ(fb->Keys[1].Allocated, 1);
  EXPECT_EQ(Bytes("T.IX").size(), size);
}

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
  EXPECT_TRUE(KeyPairExists(fb, 2, 99, "SMITH"));
  Remove(2, 12345, "SMITH");
  EXPECT_EQ(fb->Keys[2].EntryCount, 0);
  EXPECT_EQ(fb->Keys[2].Root, 0);
}

TEST_F(KeyTest, BytesOrderUnsignedAndPrefixesFirst) {
  Create({{10, false}});
  for (const char* t : {"\xE9", "Z", "ABD", "ABC", "AB", ""}) Insert(1, 1, t);
  EXPECT_EQ(Walk(1), (std::vector<std::string>{"", "AB", "ABC", "ABD", "Z", "\xE9"}));
}

TEST_F(KeyTest, KeyLengthRules) {
  Create({{20, false}, {30, false}});
  KeyInsert(fb, 1, 1, std::string(21, 'A'));
  EXPECT_EQ(IsamError, 10125);
  EXPECT_EQ(fb->Keys[1].Root, 0);
  Insert(2, 1, std::string(30, 'B') + "CDEFG");
  EXPECT_EQ(Walk(2), std::vector<std::string>{std::string(30, 'B')});
  EXPECT_TRUE(KeyPairExists(fb, 2, 1, std::string(30, 'B') + "XYZ"));
  Remove(2, 1, std::string(30, 'B') + "Q");
}

TEST_F(KeyTest, InvalidKeyNumbersGiveTheCodeOfTheOperation) {
  Create({{10, false}, {10, false}});
  std::int32_t r = 0;
  std::string text = "A";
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
  EXPECT_FALSE(KeyPairExists(fb, 1, 1, "A"));
  EXPECT_TRUE(IsamSuccess);
}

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
    EXPECT_EQ(text, Text((299 - seen) * 2, 4));
    ++seen;
  }
  EXPECT_EQ(seen, 300);
  // IndexClear empties the index; the position lies before the first entry.
  IndexClear(fb, 1);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10250);
  EXPECT_EQ(fb->Keys[1].Allocated, 0);
  Insert(1, 1, "NEW");
  EXPECT_EQ(fb->Keys[1].Root, 1);
  ExpectSound(fb);
}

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
  EXPECT_EQ(root.Keys, std::vector<std::string>{all[52]});
  EXPECT_EQ(root.Children, std::vector<std::int32_t>{2});
  EXPECT_EQ(right.Keys, std::vector<std::string>(all.begin() + 53, all.end()));
  ExpectSound(fb);
}

TEST_F(ShapedKeyTest, TheLastChildShiftsIntoItsLeftNeighbour) {
  for (int k = 225; k <= 255; ++k) Insert(1, 1, Text(k, 4));  // right leaf: 62
  Insert(1, 1, Text(300, 4));
  // 31 + separator + 63 = 94 items besides the new separator: 47 each.
  EXPECT_EQ(Page(1, 2).Count, 47);
  EXPECT_EQ(Page(1, 1).Count, 47);
  EXPECT_EQ(fb->Keys[1].Allocated, 3);
  ExpectSound(fb);
}

TEST_F(ShapedKeyTest, AnUnderflowBorrowsFromANeighbourOf40To35And35) {
  for (int k = 225; k <= 233; ++k) Insert(1, 1, Text(k, 4));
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
  EXPECT_EQ(Int32At(ix, static_cast<std::size_t>(PageOffset(fb, 1, 3))), 2);
  ExpectSound(fb);
  const std::size_t size = ix.size();
  Insert(1, 1, Text(999, 4));  // a full root splits again: pages 3 and 2 come back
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
  FileBlockClose(fb);
  // Leaf 1 made an inner page whose children are all the root: 3 -> 1 -> 3 ...
  auto& ix = Bytes("T.IX");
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
  EXPECT_EQ(Bytes("T.IX"), damaged);
}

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
    if (op.Op == FileOp::Write) wrote = op.Length == 750u;
    if (op.Op == FileOp::Read) read = read || op.Length == 1494u;
  }
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(read);
}

class SmallStackKeyTest : public KeyTest {
 protected:
  int Buffers() const override { return 6; }
};

TEST_F(SmallStackKeyTest, WalkingOnePathAgainReadsNothing) {
  Create({{10, false}});
  for (int i = 0; i < 4000; ++i) Insert(1, i + 1, Text(i, 5));
  std::int32_t r = 0;
  std::string text = Text(2345, 5);
  KeySearch(fb, 1, r, text);
  ASSERT_EQ(fb->Keys[1].Depth, 3);
  const long reads = PageStackReads();
  for (int i = 0; i < 20; ++i) {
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
  for (const auto& s : steps) {
    const long before = PageStackReads();
    if (s.Step > 0) {
      ASSERT_NE(FetchPage(fb, 1, s.Step), nullptr) << s.Step;
    } else if (s.Step == 0) {
      ASSERT_NE(NewPage(fb, 1), nullptr);
    } else {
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
  PageStackRelease();
  ASSERT_EQ(PageStackCreate(6), 6);
  FileBlockClose(fb);
  ASSERT_TRUE(IsamSuccess);
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess);
  EXPECT_EQ(Walk(1), Texts(0, 199));
  ExpectSound(fb);
}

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
