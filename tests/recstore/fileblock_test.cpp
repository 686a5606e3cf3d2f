// Fileblock lifecycle: names, create, open, flush, close, the dialog file,
// distrust of what the disk claims and the order of marker writes and commits.
#include <sys/wait.h>

#include "test_support.h"

namespace recstore::testing {
namespace {

// A semicolon splits the name into a data part and an index part, and the dialog file follows the
// data part. Spaces are dropped. One extension is cut, at the last dot behind the last slash or
// backslash: "A.B.C" gives "A.B", while the dots in "dir.v2/DB" and "C:\X.Y\DB" belong to
// directories and stay.
TEST(FileNames, FollowTheExtensionAndSplitRules) {
  const struct {
    const char* Name;
    const char* Data;
    const char* Index;
    const char* Dialog;
  } cases[] = {
      {"KARD5", "KARD5.DAT", "KARD5.IX", "KARD5.DIA"},
      {"DB;IDX", "DB.DAT", "IDX.IX", "DB.DIA"},
      {"a b", "ab.DAT", "ab.IX", "ab.DIA"},
      {"C:\\X.Y\\DB", "C:\\X.Y\\DB.DAT", "C:\\X.Y\\DB.IX", "C:\\X.Y\\DB.DIA"},
      {"DB.OLD", "DB.DAT", "DB.IX", "DB.DIA"},
      {"dir.v2/DB", "dir.v2/DB.DAT", "dir.v2/DB.IX", "dir.v2/DB.DIA"},
      {"A.B.C", "A.B.DAT", "A.B.IX", "A.B.DIA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DataFileName(c.Name), c.Data) << c.Name;
    EXPECT_EQ(IndexFileName(c.Name), c.Index) << c.Name;
    EXPECT_EQ(DialogFileName(c.Name), c.Dialog) << c.Name;
  }
}

using FileBlockTest = EngineTest;

// Arguments are checked before any file is made, so after each refusal the pointer is still null
// and neither T.DAT nor T.IX exists. One pointer serves all rows, which would show a failed create
// that left something behind in it.
TEST_F(FileBlockTest, CreateRefusesBadArgumentsAndLeavesNoFile) {
  FileBlock* fb = nullptr;
  // Each row breaks one limit: a record length of 20 (10020), 101 or -1 keys (10050), a key length
  // of 0 or 31 (10055). In the row with two keys the first is good and the second bad, so checking
  // the first key alone would not pass.
  const struct {
    std::int32_t RecordLength;
    int NumKeys;
    KeyTable Keys;
    int Code;
  } cases[] = {
      {20, 1, {{10, false}}, 10020},
      {100, 101, KeyTable(101, KeySpec{10, false}), 10050},
      {100, -1, {}, 10050},
      {100, 2, {{10, false}, {0, false}}, 10055},
      {100, 1, {{31, false}}, 10055},
  };
  for (const auto& c : cases) {
    FileBlockCreate(fb, "T", c.RecordLength, c.NumKeys, c.Keys);
    EXPECT_FALSE(IsamSuccess);
    EXPECT_EQ(IsamError, c.Code) << c.RecordLength << " " << c.NumKeys;
    EXPECT_EQ(fb, nullptr);
    EXPECT_FALSE(fs->Has("T.DAT"));
    EXPECT_FALSE(fs->Has("T.IX"));
  }
  // 21 is the shortest record length accepted: the header sits in row 0 of the data file and takes
  // bytes 0 to 20, five 32-bit fields and the marker byte.
  FileBlockCreate(fb, "T", 21, 1, {{10, false}});
  EXPECT_TRUE(IsamSuccess);
  FileBlockClose(fb);
  EXPECT_TRUE(IsamSuccess);
}

// With no keys there is no index file, so a T.IX left from earlier must go, as must an old T.DIA,
// which the next open would otherwise replay into the new database. The reopen shows that a
// missing index file is accepted when the header says 0 keys; with keys it is refused with 10010.
TEST_F(FileBlockTest, CreateWithoutKeysDeletesAnIndexFileOfThatName) {
  Bytes("T.IX").assign(10, 1);
  Bytes("T.DIA").assign(3, 1);
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "T", 50, 0, {});
  ASSERT_TRUE(IsamSuccess);
  EXPECT_FALSE(fs->Has("T.IX"));
  EXPECT_FALSE(fs->Has("T.DIA"));
  FileBlockClose(fb);
  FileBlockOpen(fb, "T");
  EXPECT_TRUE(IsamSuccess);
  FileBlockClose(fb);
}

TEST_F(FileBlockTest, CreateAndCloseWriteTheHeadersByteForByte) {
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "KARD5", 1000, 5, ReferenceKeys());
  ASSERT_TRUE(IsamSuccess);
  // Right after the create the header row is zero except for the marker at byte 20, which stays 1
  // while the database is open with changes. The real header values reach the disk at the close.
  std::vector<unsigned char> expected(1000, 0);
  expected[20] = 1;
  EXPECT_EQ(Bytes("KARD5.DAT"), expected);
  EXPECT_EQ(Bytes("KARD5.IX"), std::vector<unsigned char>(9640, 0));
  // An index row holds one page of each key side by side, so its length is the sum of the page
  // sizes: 1804 + 2114 + 2424 + 1804 + 1494 = 9640.
  EXPECT_EQ(fb->RowLen, 9640);
  FileBlockClose(fb);
  ASSERT_TRUE(IsamSuccess);
  EXPECT_EQ(fb, nullptr);
  const auto& dat = Bytes("KARD5.DAT");
  ASSERT_EQ(dat.size(), 1000u);
  // Header layout, 32-bit fields from byte 0: head of the free chain (-1 when empty), free count,
  // slots handed out, slot size, then the number of keys. The marker follows at byte 20 and is 0
  // after a clean close.
  EXPECT_EQ(Int32At(dat, 0), -1);
  EXPECT_EQ(Int32At(dat, 4), 0);
  EXPECT_EQ(Int32At(dat, 8), 0);
  EXPECT_EQ(Int32At(dat, 12), 1000);
  EXPECT_EQ(Int32At(dat, 16), 5);
  EXPECT_EQ(dat[20], 0);
  for (std::size_t i = 21; i < dat.size(); ++i) ASSERT_EQ(dat[i], 0) << i;
  const auto& ix = Bytes("KARD5.IX");
  ASSERT_EQ(ix.size(), 9640u);
  // Row 0 of the index file holds the key headers, each at the start of its key's part of the row,
  // so an offset is the sum of the sizes before it: 1804 + 2114 = 3918 for the third. The first
  // four fields match the data header; then come the root page at 16, two single bytes and the
  // entry count at 22.
  const int offsets[] = {0, 1804, 3918, 6342, 8146};
  const int sizes[] = {1804, 2114, 2424, 1804, 1494};
  for (int k = 0; k < 5; ++k) {
    const std::size_t o = static_cast<std::size_t>(offsets[k]);
    EXPECT_EQ(Int32At(ix, o), -1);
    EXPECT_EQ(Int32At(ix, o + 4), 0);
    EXPECT_EQ(Int32At(ix, o + 8), 0);
    EXPECT_EQ(Int32At(ix, o + 12), sizes[k]);
    EXPECT_EQ(Int32At(ix, o + 16), 0);
    EXPECT_EQ(ix[o + 20], 1);
    EXPECT_EQ(ix[o + 21], 0);
    EXPECT_EQ(Int32At(ix, o + 22), 0);
  }
}

TEST_F(FileBlockTest, OpenRefusesAnUncleanOrIncompleteDatabase) {
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "KARD5", 1000, 5, ReferenceKeys());
  FileBlockClose(fb);
  // Copies of a cleanly closed database. They are put back after each damage below, so that each
  // code comes from one cause.
  const std::vector<unsigned char> dat = Bytes("KARD5.DAT");
  const std::vector<unsigned char> ix = Bytes("KARD5.IX");

  // Marker 1 means that changes were under way and no clean close followed, so the open is
  // refused.
  Bytes("KARD5.DAT")[20] = 1;
  FileBlockOpen(fb, "KARD5");
  EXPECT_EQ(IsamError, 10010);
  EXPECT_EQ(fb, nullptr);
  Bytes("KARD5.DAT") = dat;

  // Offset 1804 is the header of the second key and 12 its page size field. 1805 instead of 2114
  // no longer fits the key's length.
  PutInt32(Bytes("KARD5.IX").data() + 1804 + 12, 1805);
  FileBlockOpen(fb, "KARD5");
  EXPECT_EQ(IsamError, 10120);
  Bytes("KARD5.IX") = ix;

  // This sets the low byte of the number of keys, one above the limit of 100.
  Bytes("KARD5.DAT")[16] = 101;
  FileBlockOpen(fb, "KARD5");
  EXPECT_EQ(IsamError, 10060);
  Bytes("KARD5.DAT")[16] = 0xFF;  // -1 as a signed byte
  FileBlockOpen(fb, "KARD5");
  EXPECT_EQ(IsamError, 10060);
  Bytes("KARD5.DAT") = dat;

  // 15 bytes is less than the 21-byte header, so this fails as a short read before any field can
  // be judged.
  Bytes("KARD5.DAT").resize(15);
  FileBlockOpen(fb, "KARD5");
  EXPECT_EQ(IsamError, 10070);
  Bytes("KARD5.DAT") = dat;

  // A missing index file makes the database incomplete (10010), while a missing data file is
  // reported as a plain file not found (9903).
  fs->Erase("KARD5.IX");
  FileBlockOpen(fb, "KARD5");
  EXPECT_EQ(IsamError, 10010);
  fs->Erase("KARD5.DAT");
  FileBlockOpen(fb, "KARD5");
  EXPECT_EQ(IsamError, 9903);
  EXPECT_EQ(fb, nullptr);
}

TEST_F(FileBlockTest, OpenAndCloseCheckTheOpenList) {
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "T", 100, 1, {{10, true}});
  // A refused open must leave the caller's pointer as it was: losing it here would leave the
  // fileblock open with no way to close it.
  FileBlock* same = fb;
  FileBlockOpen(fb, "T");
  EXPECT_EQ(IsamError, 10011);
  EXPECT_EQ(fb, same);
  FileBlockClose(fb);
  EXPECT_TRUE(IsamSuccess);
  FileBlock* none = nullptr;
  FileBlockClose(none);
  EXPECT_EQ(IsamError, 10080);
  // The status of a successful call is reset after a failure.
  FileBlockOpen(fb, "T");
  EXPECT_TRUE(IsamSuccess);
  EXPECT_EQ(IsamError, 0);
}

// A damaged header is refused at open with 10010, and nothing is written.
TEST_F(FileBlockTest, OpenRefusesHeadersThatCannotBeTrue) {
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "T", 100, 1, {{10, true}});
  std::int32_t n = 0;
  auto record = Record(100, 'r');
  // Five records are added and two deleted, so the sound data header has 5 slots handed out, 2
  // free and the chain head at 4. A free record keeps the number of the next free one in its first
  // four bytes.
  for (int i = 0; i < 5; ++i) RecordAdd(fb, n, record.data());
  RecordDelete(fb, 2);
  RecordDelete(fb, 4);  // chain 4 -> 2 -> -1
  // 70 entries are more than the 62 items a page can hold, so the tree has to split. Removing 40
  // leaves 30, few enough for one page, and the merges give pages back to the free chain.
  for (int i = 0; i < 70; ++i) KeyInsert(fb, 1, i + 1, Text(i));
  KeyRemove(fb, 1, 1, Text(0));
  for (int i = 1; i < 40; ++i) KeyRemove(fb, 1, i + 1, Text(i));  // merges: a free page chain
  FileBlockClose(fb);
  ASSERT_TRUE(IsamSuccess);
  const std::vector<unsigned char> dat = Bytes("T.DAT");
  const std::vector<unsigned char> ix = Bytes("T.IX");
  // Offsets of several cases below are computed from these two page numbers. The asserts make sure
  // both exist; with a root of 0 the damage would land in the header row instead.
  const std::int32_t root = Int32At(ix, 16);
  const std::int32_t pageFree = Int32At(ix, 0);
  ASSERT_GT(root, 0);
  ASSERT_GT(pageFree, 0);
  // A page is a 2-byte item count, a 4-byte left child and 62 items of 4 + 4 + 1 + KeyLen bytes: 6
  // + 62 * 9 = 564, plus 62 * 10 for the keys, 1184 in all. With a single key this is also the row
  // length.
  const std::size_t rowLen = 62 * 10 + 564;

  // Value is written at Offset with a width of 4, 2 or 1 bytes. For the record chain cycle, record
  // 2 at byte 200 is linked to 4, giving 4 -> 2 -> 4; for the chain that is too short, the count
  // says 1 where two records are linked. In a page, the offset 6 + 8 skips the page head and two
  // 32-bit fields to reach the first item's key length.
  const struct {
    const char* What;
    bool Index;
    std::size_t Offset;
    std::int32_t Value;
    int Width;
  } cases[] = {
      {"record FreeCount above Allocated", false, 4, 9, 4},
      {"record FreeHead past Allocated", false, 0, 6, 4},
      {"records past the file", false, 8, 6, 4},
      {"record chain cycle", false, 2 * 100, 4, 4},
      {"record chain too short", false, 4, 1, 4},
      {"record length below 21", false, 12, 20, 4},
      {"pages past the file", true, 8, 9, 4},
      {"root past Allocated", true, 16, 7, 4},
      {"negative root", true, 16, -1, 4},
      {"page chain cycle", true, rowLen * static_cast<std::size_t>(pageFree), pageFree, 4},
      {"root on the free chain", true, 16, pageFree, 4},
      {"root with 63 items", true, rowLen * static_cast<std::size_t>(root), 63, 2},
      {"root with no items", true, rowLen * static_cast<std::size_t>(root), 0, 2},
      {"root key length above KeyLen", true, rowLen * static_cast<std::size_t>(root) + 6 + 8, 11, 1},
      {"root child past Allocated", true, rowLen * static_cast<std::size_t>(root) + 2, 99, 4},
  };
  for (const auto& c : cases) {
    Bytes("T.DAT") = dat;
    Bytes("T.IX") = ix;
    std::vector<unsigned char>& target = Bytes(c.Index ? "T.IX" : "T.DAT");
    if (c.Width == 4) PutInt32(target.data() + c.Offset, c.Value);
    if (c.Width == 2) PutWord(target.data() + c.Offset, static_cast<std::uint16_t>(c.Value));
    if (c.Width == 1) target[c.Offset] = static_cast<unsigned char>(c.Value);
    // Taken after the damage and before the open, so the comparison below shows that the refusal
    // did not touch the damaged file, its marker included.
    const std::vector<unsigned char> damaged = target;
    FileBlockOpen(fb, "T");
    EXPECT_EQ(IsamError, 10010) << c.What;
    EXPECT_EQ(fb, nullptr) << c.What;
    EXPECT_EQ(Bytes(c.Index ? "T.IX" : "T.DAT"), damaged) << c.What;
  }
  Bytes("T.DAT") = dat;
  Bytes("T.IX") = ix;
  // The same bytes without damage open and pass the full check, so the refusals above come from
  // the damage and not from the way the files were built.
  FileBlockOpen(fb, "T");
  EXPECT_TRUE(IsamSuccess);
  ExpectSound(fb);
}

TEST_F(FileBlockTest, FlushWritesNothingWithoutChangesAndClearsTheMarker) {
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "T", 100, 1, {{10, true}});
  // The close leaves the marker at 0, so the first change after the reopen has to set it again.
  FileBlockClose(fb);
  FaultInjectingFileSystem recorder(*fs);
  SetFileSystem(&recorder);
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess);
  // Recording starts after the open, so the record below holds nothing but what the flush and the
  // add do.
  recorder.SetRecording(true);
  FileBlockFlushAll();
  EXPECT_TRUE(IsamSuccess);
  EXPECT_TRUE(recorder.Record().empty());
  std::int32_t n = 0;
  auto record = Record(100, 'a');
  RecordAdd(fb, n, record.data());
  // The marker is the first thing written, and it is committed at once.
  ASSERT_GE(recorder.Record().size(), 3u);
  EXPECT_EQ(recorder.Record()[0].Op, FileOp::Write);
  EXPECT_EQ(recorder.Record()[0].Offset, 20);
  EXPECT_EQ(recorder.Record()[0].Length, 1u);
  EXPECT_EQ(recorder.Record()[0].FirstByte, 1);
  EXPECT_EQ(recorder.Record()[1].Op, FileOp::Sync);
  EXPECT_EQ(recorder.Record()[1].Path, "T.DAT");
  EXPECT_EQ(Bytes("T.DAT")[20], 1);
  FileBlockFlushAll();
  EXPECT_TRUE(IsamSuccess);
  // The flush also brings the header up to date: one record handed out, at byte 8, and the marker
  // back to 0. With nothing changed since, the next flush makes no call at all.
  EXPECT_EQ(Bytes("T.DAT")[20], 0);
  EXPECT_EQ(Int32At(Bytes("T.DAT"), 8), 1);
  recorder.ClearRecord();
  FileBlockFlushAll();
  EXPECT_TRUE(recorder.Record().empty());
  // The recorder is a local object, so the file layer is pointed back at the fixture's file system
  // before it goes out of scope.
  SetFileSystem(fs.get());
  FileBlockClose(fb);
}

// The marker against a power cut: from a clean state, no byte of a change
// reaches either file before the byte 1 is committed; the byte 0 is written only
// when both files are committed, and is committed itself.
void ExpectMarkerDiscipline(const std::vector<FileOpRecord>& ops) {
  // The check replays the recorded calls as a small state machine: a write makes something pending
  // or dirty, and a sync of the same file settles it. A good run is: write 1, sync data, change
  // both files, sync both, write 0, sync data.
  bool markerOnDisk = false;  // 1 committed
  bool markerPending = false;
  bool zeroPending = false;
  bool dataDirty = false;
  bool indexDirty = false;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const FileOpRecord& op = ops[i];
    const bool data = op.Path == "T.DAT";
    if (op.Op == FileOp::Sync) {
      // A sync vouches for its own file alone. Syncing the data file settles its changes and a
      // pending marker of either value, but leaves indexDirty as it is.
      if (data) {
        dataDirty = false;
        if (markerPending) markerOnDisk = true;
        markerPending = false;
        zeroPending = false;
      } else {
        indexDirty = false;
      }
      continue;
    }
    if (op.Op != FileOp::Write && op.Op != FileOp::Truncate) continue;
    // Only a write of exactly one byte at offset 20 counts as a marker write. A longer write that
    // covers byte 20 is treated as a change and needs the marker on disk first.
    if (data && op.Offset == 20 && op.Length == 1) {
      if (op.FirstByte == 1) {
        markerPending = true;
      } else {
        EXPECT_FALSE(dataDirty || indexDirty) << "marker 0 before both files were committed, op " << i;
        // The 1 stops counting as soon as the 0 is written, not at its sync, because the 0 may
        // reach the disk at any moment from then on. A change after this point needs a new 1 with
        // its own sync.
        markerOnDisk = false;
        zeroPending = true;
      }
      continue;
    }
    EXPECT_TRUE(markerOnDisk) << "a change reached " << op.Path << " at " << op.Offset
                              << " before the marker 1 was committed, op " << i;
    (data ? dataDirty : indexDirty) = true;
  }
  // A run that ends with an unsynced 0 fails too: after a power cut the database could still be
  // marked unclean.
  EXPECT_FALSE(zeroPending) << "marker 0 never committed";
}

TEST_F(FileBlockTest, MarkerIsCommittedBeforeAndClearedAfterEveryChange) {
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "T", 100, 2, {{10, true}, {5, false}});
  FileBlockClose(fb);
  FaultInjectingFileSystem recorder(*fs);
  // Recording starts before the open and runs past the close, so the trace begins and ends in a
  // clean state.
  recorder.SetRecording(true);
  SetFileSystem(&recorder);
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess);
  auto record = Record(100, 'a');
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 150; ++i) {
      std::int32_t n = 0;
      RecordAdd(fb, n, record.data());
      // 7 and 150 have no common factor, so i * 7 % 150 takes each value from 0 to 149 once per
      // round, out of order: 0, 7, 14, ..., 147, 4. That spreads the inserts over the tree instead
      // of always adding at its end.
      KeyInsert(fb, 1, n, Text(i * 7 % 150));
      KeyInsert(fb, 2, n, Text(n, 5));
      if (i % 3 == 0) {
        KeyRemove(fb, 1, n, Text(i * 7 % 150));
        RecordDelete(fb, n);
      }
    }
    FileBlockFlushAll();
    ASSERT_TRUE(IsamSuccess);
    // The clear comes right after a flush, with the marker at 0, so it must commit the marker
    // itself before it touches the index. It also drops the entries of key 2 that belong to
    // deleted records, which the loop leaves in place.
    IndexClear(fb, 2);
    FileBlockFlushAll();
  }
  FileBlockClose(fb);
  ASSERT_TRUE(IsamSuccess);
  SetFileSystem(fs.get());
  ExpectMarkerDiscipline(recorder.Record());
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess);
  ExpectSound(fb);
}

// ---- dialog file ---------------------------------------------------------------

class DialogTest : public EngineTest {
 protected:
  // The starting point of each dialog test is a cleanly closed database with three records and
  // five entries in one index page. Its bytes are kept in dat and ix, so a test can show that an
  // open changed nothing or put the files back.
  void SetUp() override {
    EngineTest::SetUp();
    FileBlock* fb = nullptr;
    FileBlockCreate(fb, "T", 100, 1, {{10, true}});
    std::int32_t n = 0;
    auto record = Record(100, 'a');
    for (int i = 0; i < 3; ++i) RecordAdd(fb, n, record.data());
    for (int i = 0; i < 5; ++i) KeyInsert(fb, 1, i + 1, Text(i));
    FileBlockClose(fb);
    dat = Bytes("T.DAT");
    ix = Bytes("T.IX");
  }
  // Numbers in the dialog file are stored low byte first.
  static void Word(std::vector<unsigned char>& out, int v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  }
  static void Long(std::vector<unsigned char>& out, std::int32_t v) {
    unsigned char b[4];
    PutInt32(b, v);
    out.insert(out.end(), b, b + 4);
  }
  std::vector<unsigned char> dat;
  std::vector<unsigned char> ix;
};

TEST_F(DialogTest, AnEmptyJournalIsReplayedWithoutEffectAndDeleted) {
  // A dialog file is a leading byte and then records, each beginning with a 16-bit tag: 1 to 62 is
  // a page with that many items, 1000 a header, 2000 the end.
  std::vector<unsigned char> dia = {0};
  Word(dia, 2000);
  Bytes("T.DIA") = dia;
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess) << IsamError;
  EXPECT_FALSE(fs->Has("T.DIA"));
  EXPECT_EQ(Bytes("T.DAT"), dat);
  EXPECT_EQ(Bytes("T.IX"), ix);
  FileBlockClose(fb);
  EXPECT_EQ(Bytes("T.DAT"), dat);
}

TEST_F(DialogTest, AnUnknownTagFailsTheOpenAndKeepsTheJournal) {
  std::vector<unsigned char> dia = {0};
  Word(dia, 5000);
  Bytes("T.DIA") = dia;
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "T");
  EXPECT_EQ(IsamError, 10180);
  EXPECT_EQ(fb, nullptr);
  // The dialog file has to survive a refusal. If it were deleted, the next open would take the
  // database without the restore it still needs.
  EXPECT_TRUE(fs->Has("T.DIA"));
  EXPECT_EQ(Bytes("T.DAT"), dat);
  EXPECT_EQ(Bytes("T.IX"), ix);
  // Still the same on the next try.
  FileBlockOpen(fb, "T");
  EXPECT_EQ(IsamError, 10180);
}

TEST_F(DialogTest, RestoresPagesAndHeadersFromBeforeImages) {
  // Before-image of page 1 holding 2 items, then of the key header and of the
  // data header with its free-chain link to restore, then the end.
  std::vector<unsigned char> dia = {0};
  // The tag 2 is the item count, followed by key number 1. Each item is a record number, a child
  // page, the key length and ten key bytes, padded with zeros here. The page number comes after
  // the items, so the whole page has to be read before its target is known.
  Word(dia, 2);
  Word(dia, 1);
  Word(dia, 0);
  for (int i = 0; i < 2; ++i) {
    Long(dia, 40 + i);
    Long(dia, 0);
    dia.push_back(3);
    for (int c = 0; c < 10; ++c) dia.push_back(static_cast<unsigned char>(c < 3 ? 'P' + i : 0));
  }
  Long(dia, 1);  // page number
  Long(dia, 0);  // LeftChild
  Word(dia, 1000);
  Word(dia, 1);
  Long(dia, -1);
  Long(dia, 0);
  Long(dia, 1);
  Long(dia, 62 * 10 + 564);
  Long(dia, 1);  // Root
  dia.push_back(1);
  dia.push_back(0);
  Long(dia, 2);  // EntryCount
  // -2 says that there is no link to restore, which fits a free chain that is empty.
  Long(dia, -2);
  Word(dia, 1000);
  // Key number 0 stands for the data file's header.
  Word(dia, 0);
  Long(dia, 2);  // FreeHead: record 2, whose link becomes -1
  Long(dia, 1);
  Long(dia, 3);
  Long(dia, 100);
  Long(dia, 1);  // NumKeys
  dia.push_back(0);
  dia.push_back(0);
  Long(dia, 0);
  // This link goes into the record named by FreeHead: record 2 starts at byte 2 * 100 = 200, and
  // its first four bytes become -1, the end of the chain.
  Long(dia, -1);
  Word(dia, 2000);
  Bytes("T.DIA") = dia;
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess) << IsamError;
  EXPECT_FALSE(fs->Has("T.DIA"));
  const auto& d = Bytes("T.DAT");
  EXPECT_EQ(Int32At(d, 0), 2);
  EXPECT_EQ(Int32At(d, 4), 1);
  EXPECT_EQ(d[20], 0);
  EXPECT_EQ(Int32At(d, 200), -1);
  // Three records handed out less one on the free chain.
  EXPECT_EQ(RecordsInUse(fb), 2);
  std::int32_t r = 0;
  std::string text;
  KeyRewind(fb, 1);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(text, "PPP");
  EXPECT_EQ(r, 40);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(text, "QQQ");
  KeyNext(fb, 1, r, text);
  // The page had five entries before the replay and holds two after it, so the third step runs
  // past the end.
  EXPECT_EQ(IsamError, 10250);
  ExpectSound(fb);
}

TEST_F(DialogTest, AJournalThatBreaksOffIsANormalEnd) {
  std::vector<unsigned char> dia = {0};
  // The tag promises three items, but the data stops after the key number. An incomplete last
  // record is dropped and the open succeeds, unlike an unknown tag, which fails it.
  Word(dia, 3);
  Word(dia, 1);  // a page record cut short: not applied
  Bytes("T.DIA") = dia;
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess) << IsamError;
  EXPECT_FALSE(fs->Has("T.DIA"));
  EXPECT_EQ(Bytes("T.IX"), ix);
}

TEST_F(DialogTest, HostileRecordsFailTheReplayWithoutWriting) {
  const struct {
    const char* What;
    std::vector<unsigned char> Record;
  } cases[] = {
      {"page of key 7", {1, 0, 7, 0, 0, 0}},
      {"header of key 9", {0xE8, 0x03, 9, 0}},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> dia = {0};
    dia.insert(dia.end(), c.Record.begin(), c.Record.end());
    // The padding makes the records long enough to be read whole: a page with one item needs 27
    // bytes after its first six, a header 30 after its first four. Without it they would count as
    // broken off, which is a normal end.
    dia.resize(dia.size() + 64, 0);
    Bytes("T.DIA") = dia;
    FileBlock* fb = nullptr;
    FileBlockOpen(fb, "T");
    EXPECT_EQ(IsamError, 10180) << c.What;
    EXPECT_EQ(Bytes("T.IX"), ix) << c.What;
    EXPECT_EQ(Bytes("T.DAT"), dat) << c.What;
  }
  // A record that is bad only together with what the file holds, after a good one: a page
  // number past the file behind a sound header record, and (a dialog file of 35 bytes) a header
  // of the data file claiming record 1,000,000 whose free chain starts at record 3. Nothing is
  // written, the dialog file is kept, and every open refuses it the same way.
  std::vector<unsigned char> page = {0};
  Word(page, 1000);
  Word(page, 1);
  Long(page, -1);
  Long(page, 0);
  Long(page, 1);
  Long(page, 62 * 10 + 564);
  Long(page, 1);
  page.push_back(1);
  page.push_back(0);
  Long(page, 5);
  Long(page, -2);
  Word(page, 1);
  Word(page, 1);
  Word(page, 0);
  // One item of zeros: 4 + 4 + 1 + 10 bytes. The page number 400 that follows is far past the
  // single index page of the fixture.
  page.resize(page.size() + 19, 0);
  Long(page, 400);
  Long(page, 0);
  std::vector<unsigned char> huge = {0};
  Word(huge, 1000);
  Word(huge, 0);
  Long(huge, 3);
  Long(huge, 1);
  Long(huge, 1000000);
  Long(huge, 100);
  Long(huge, 1);
  Word(huge, 0);
  Long(huge, 0);
  Long(huge, -1);
  ASSERT_EQ(huge.size(), 35u);
  for (const auto& [what, journal] : {std::pair{"page past the file", page}, std::pair{"record 1,000,000", huge}}) {
    Bytes("T.DIA") = journal;
    // The second open shows that the first refusal left no trace that would change the outcome.
    for (int attempt = 1; attempt <= 2; ++attempt) {
      FileBlock* fb = nullptr;
      FileBlockOpen(fb, "T");
      EXPECT_EQ(IsamError, 10180) << what << ", open " << attempt;
      EXPECT_EQ(Bytes("T.IX"), ix) << what;
      EXPECT_EQ(Bytes("T.DAT"), dat) << what;
      EXPECT_TRUE(fs->Has("T.DIA")) << what;
    }
  }
  // Without the dialog file the database opens as it was.
  fs->Erase("T.DIA");
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "T");
  EXPECT_TRUE(IsamSuccess) << IsamError;
  EXPECT_EQ(RecordsInUse(fb), 3);
  FileBlockClose(fb);
}

// A page record of key `key` for page `page` whose items have the key lengths `lengths`.
std::vector<unsigned char> PageRecord(int tag, int key, const std::vector<int>& lengths,
                                      std::int32_t page) {
  std::vector<unsigned char> out;
  auto word = [&](int v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto int32 = [&](std::int32_t v) {
    unsigned char b[4];
    PutInt32(b, v);
    out.insert(out.end(), b, b + 4);
  };
  word(tag);
  // Key number, then a zero word. The key is written as one byte with a zero above it, enough for
  // the small numbers used here.
  out.insert(out.end(), {static_cast<unsigned char>(key), 0, 0, 0});
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    int32(50 + static_cast<std::int32_t>(i));
    int32(0);
    out.push_back(static_cast<unsigned char>(lengths[i]));
    // Ten key bytes are written whatever the length byte says, so a length of 0, 11 or 255 does
    // not shift the fields behind it, and the length check is what decides.
    for (int c = 0; c < 10; ++c) out.push_back(static_cast<unsigned char>('K' + i));
  }
  int32(page);
  int32(0);
  return out;
}

// The defaults are a sound header for key 1 of the fixture: no free pages, one page handed out,
// which is the root, and five entries. A case changes just the fields it is about.
struct HeaderFields {
  int Key = 1;
  std::int32_t FreeHead = -1, FreeCount = 0, Allocated = 1, SlotSize = 62 * 10 + 564;
  std::int32_t RootOrKeys = 1;  // key 0: the number of keys
  std::int32_t Entries = 5, Link = -2;
};

std::vector<unsigned char> HeaderRecord(const HeaderFields& h) {
  std::vector<unsigned char> out = {0xE8, 0x03, static_cast<unsigned char>(h.Key), 0};
  auto int32 = [&](std::int32_t v) {
    unsigned char b[4];
    PutInt32(b, v);
    out.insert(out.end(), b, b + 4);
  };
  int32(h.FreeHead);
  int32(h.FreeCount);
  int32(h.Allocated);
  int32(h.SlotSize);
  int32(h.RootOrKeys);
  out.insert(out.end(), {1, 0});
  int32(h.Entries);
  int32(h.Link);
  return out;
}

TEST_F(DialogTest, EveryBoundOfARecordIsCheckedBeforeAnythingIsWritten) {
  // The fixture's database: one key of length 10, one index page (row 1), three records.
  ASSERT_EQ(ix.size(), 2u * (62 * 10 + 564));
  auto header = [](auto change) {
    HeaderFields h;
    change(h);
    return HeaderRecord(h);
  };
  // Limits are tried from both sides where possible: 62 and 63 items, key lengths 10 and 11, pages
  // 1 and 2. Where one field would trip another check first, it is moved along: with 2 pages
  // handed out the root is 2 as well, so what refuses the record is the file's size.
  const struct {
    const char* What;
    std::vector<unsigned char> Record;
    bool Replayed;
  } cases[] = {
      {"page record at every bound", PageRecord(2, 1, {0, 10}, 1), true},
      {"62 items", PageRecord(62, 1, std::vector<int>(62, 10), 1), true},
      {"no items", PageRecord(0, 1, {}, 1), false},
      {"63 items", PageRecord(63, 1, std::vector<int>(63, 10), 1), false},
      {"key 0", PageRecord(2, 0, {3, 3}, 1), false},
      {"key past the last", PageRecord(2, 2, {3, 3}, 1), false},
      {"page 0", PageRecord(2, 1, {3, 3}, 0), false},
      {"page past the last row", PageRecord(2, 1, {3, 3}, 2), false},
      {"last item's key one longer than the key", PageRecord(2, 1, {3, 11}, 1), false},
      {"first item's key of length 255", PageRecord(2, 1, {255, 3}, 1), false},
      {"header at every bound", header([](HeaderFields&) {}), true},
      {"header of the key past the last", header([](HeaderFields& h) { h.Key = 2; }), false},
      {"header with another page size", header([](HeaderFields& h) { h.SlotSize += 1; }), false},
      {"root past the pages handed out", header([](HeaderFields& h) { h.RootOrKeys = 2; }), false},
      {"negative root", header([](HeaderFields& h) { h.RootOrKeys = -1; }), false},
      {"pages handed out past the last row",
       header([](HeaderFields& h) { h.Allocated = 2; h.RootOrKeys = 2; }), false},
      {"free count above the pages handed out",
       header([](HeaderFields& h) { h.FreeHead = 1; h.FreeCount = 2; }), false},
      {"free head past the pages handed out",
       header([](HeaderFields& h) { h.FreeHead = 2; h.FreeCount = 1; }), false},
      {"a link to restore with no free head", header([](HeaderFields& h) { h.Link = -1; }), false},
      {"data header with another number of keys",
       header([](HeaderFields& h) {
         // Turns the defaults into a data header that fits the fixture, with record length 100 and
         // three records. The number of keys, 2 instead of 1, is then the one thing wrong.
         h.Key = 0;
         h.SlotSize = 100;
         h.Allocated = 3;
         h.RootOrKeys = 2;
       }),
       false},
      {"data header with another record length",
       header([](HeaderFields& h) { h.Key = 0; h.SlotSize = 101; h.Allocated = 3; }), false},
  };
  for (const auto& c : cases) {
    // A replayed case changes the files, so each case starts from the saved bytes.
    Bytes("T.DAT") = dat;
    Bytes("T.IX") = ix;
    std::vector<unsigned char> dia = {0};
    dia.insert(dia.end(), c.Record.begin(), c.Record.end());
    dia.insert(dia.end(), {0xD0, 0x07});  // the end tag
    Bytes("T.DIA") = dia;
    FileBlock* fb = nullptr;
    FileBlockOpen(fb, "T");
    if (c.Replayed) {
      EXPECT_TRUE(IsamSuccess) << c.What << ": " << IsamError;
      EXPECT_FALSE(fs->Has("T.DIA")) << c.What;
      FileBlockClose(fb);
    } else {
      EXPECT_EQ(IsamError, 10180) << c.What;
      EXPECT_EQ(fb, nullptr) << c.What;
      EXPECT_TRUE(fs->Has("T.DIA")) << c.What;
      EXPECT_EQ(Bytes("T.IX"), ix) << c.What;
      EXPECT_EQ(Bytes("T.DAT"), dat) << c.What;
    }
  }
  // What the page record at the bounds restored: an empty key, then ten characters.
  Bytes("T.DAT") = dat;
  Bytes("T.IX") = ix;
  // No end tag is added this time. The file ends right behind a complete record, which is still
  // applied before the end is taken as normal.
  Bytes("T.DIA") = std::vector<unsigned char>{0};
  auto& dia = Bytes("T.DIA");
  const auto record = PageRecord(2, 1, {0, 10}, 1);
  dia.insert(dia.end(), record.begin(), record.end());
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess) << IsamError;
  std::int32_t r = 0;
  std::string text;
  KeyRewind(fb, 1);
  KeyNext(fb, 1, r, text);
  // The first item carries ten characters K in its key field, but its length is 0, so none of them
  // belong to the key.
  EXPECT_EQ(text, "");
  EXPECT_EQ(r, 50);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(text, "LLLLLLLLLL");
  EXPECT_EQ(r, 51);
  KeyNext(fb, 1, r, text);
  EXPECT_EQ(IsamError, 10250);
}

// ---- the close at program end ----------------------------------------------------

using FileBlockDiskTest = DiskTest;

TEST_F(FileBlockDiskTest, ProgramEndClosesWhatIsStillOpen) {
  // The close at program end can be seen only from outside the ending process, so a child does the
  // work and the parent inspects the files.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileBlock* fb = nullptr;
    FileBlockCreate(fb, "KARD5", 1000, 5, ReferenceKeys());
    std::int32_t n = 0;
    auto record = Record(1000, 'z');
    RecordAdd(fb, n, record.data());
    KeyInsert(fb, 1, n, "SMITH");
    // std::exit runs the exit handlers, which _exit would skip. Had the close not run, the marker
    // would still be 1 and the parent's open would be refused with 10010.
    std::exit(IsamSuccess ? 0 : 1);  // no close: the engine closes at exit
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "kard5");  // names are found whatever their case
  ASSERT_TRUE(IsamSuccess) << IsamError;
  EXPECT_EQ(RecordsInUse(fb), 1);
  std::int32_t r = 0;
  std::string text = "SMITH";
  KeySearch(fb, 1, r, text);
  EXPECT_TRUE(IsamSuccess);
  EXPECT_EQ(r, 1);
  FileBlockClose(fb);
  EXPECT_TRUE(IsamSuccess);
}

TEST_F(FileBlockDiskTest, CloseAllClosesEveryFileblockAndLowerCaseCopiesOpen) {
  FileBlock* a = nullptr;
  FileBlock* b = nullptr;
  FileBlockCreate(a, "A", 50, 1, {{10, false}});
  FileBlockCreate(b, "B", 50, 1, {{10, false}});
  FileBlockCloseAll();
  EXPECT_TRUE(IsamSuccess);
  // A close sets the pointer it is given to null, so a copy is passed. The fileblock is no longer
  // on the open list after FileBlockCloseAll, and closing it again is reported with 10080.
  FileBlock* keep = a;
  FileBlockClose(keep);
  EXPECT_EQ(IsamError, 10080);
  // With both files renamed to lower case, the open by "A" has to find them, and the close has to
  // write to those same files rather than make a second A.DAT beside them.
  std::filesystem::rename("A.DAT", "a.dat");
  std::filesystem::rename("A.IX", "a.ix");
  FileBlockOpen(a, "A");
  EXPECT_TRUE(IsamSuccess) << IsamError;
  FileBlockClose(a);
  EXPECT_TRUE(std::filesystem::exists("a.dat"));
  EXPECT_FALSE(std::filesystem::exists("A.DAT"));
}

}  // namespace
}  // namespace recstore::testing
