// Record I/O: numbering, the free chain, the counters and the row rules.
#include "test_support.h"

namespace recstore::testing {
namespace {

// Each test starts with an empty fileblock of 50-byte records and no keys, so record n lies at
// bytes 50n to 50n+49 of T.DAT, behind the header in slot 0.
class RecordTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FileBlockCreate(fb, "T", 50, 0, {});
    ASSERT_TRUE(IsamSuccess);
  }
  // Record() zeroes the first four bytes, so the fill shows only from byte 4 on.
  std::int32_t Add(unsigned char fill) {
    auto r = Record(50, fill);
    std::int32_t n = 0;
    RecordAdd(fb, n, r.data());
    EXPECT_TRUE(IsamSuccess);
    return n;
  }
  FileBlock* fb = nullptr;
};

TEST_F(RecordTest, NumbersCountersAndTheFreeChainLastInFirstOut) {
  EXPECT_EQ(RecordsInUse(fb), 0);
  // The header slot counts too: slots are the records in use, plus the deleted ones, plus one.
  EXPECT_EQ(RecordSlots(fb), 1);
  EXPECT_EQ(Add('a'), 1);
  EXPECT_EQ(Add('b'), 2);
  EXPECT_EQ(Add('c'), 3);
  EXPECT_EQ(RecordsInUse(fb), 3);
  EXPECT_EQ(RecordSlots(fb), 4);
  // Each deleted record becomes the head of the chain and links to the head before it, here 3 -> 2
  // -> end.
  RecordDelete(fb, 2);
  RecordDelete(fb, 3);
  const auto& dat = Bytes("T.DAT");
  // Record 2 starts at 2 * 50 = 100 and holds the end mark -1; record 3 starts at 150 and links to
  // 2.
  EXPECT_EQ(Int32At(dat, 100), -1);
  EXPECT_EQ(Int32At(dat, 150), 2);
  EXPECT_EQ(dat[155], 'c');  // the rest of a deleted record stays
  EXPECT_EQ(RecordsInUse(fb), 1);
  EXPECT_EQ(RecordSlots(fb), 4);
  // Adds take 3, then 2, from the chain; only when it is empty does the file grow, by record 4.
  EXPECT_EQ(Add('d'), 3);
  // Entry 0 of Keys holds the data file's own state, so it exists even in a fileblock without
  // keys.
  EXPECT_TRUE(fb->Keys[0].TookFromFreeList);
  EXPECT_EQ(Add('e'), 2);
  EXPECT_EQ(Add('f'), 4);
  EXPECT_FALSE(fb->Keys[0].TookFromFreeList);
  RecordDelete(fb, 1);
  EXPECT_EQ(RecordsInUse(fb), 3);
  EXPECT_EQ(RecordSlots(fb), 5);
  std::vector<unsigned char> got(50);
  RecordGet(fb, 3, got.data());
  EXPECT_EQ(got, Record(50, 'd'));
  // The chain has to survive closing: after the reopen the add takes deleted record 1, not a new
  // number 5.
  FileBlockClose(fb);
  FileBlockOpen(fb, "T");
  ASSERT_TRUE(IsamSuccess);
  EXPECT_EQ(RecordsInUse(fb), 3);
  EXPECT_EQ(Add('g'), 1);
  ExpectSound(fb);
}

TEST_F(RecordTest, RecordZeroAndNumbersPastTheEnd) {
  Add('a');
  // Flushed first, so that Changed is clear and a write by the refused calls would show against
  // the copy.
  FileBlockFlushAll();
  const std::vector<unsigned char> before = Bytes("T.DAT");
  auto r = Record(50, 'x');
  RecordPut(fb, 0, r.data());
  EXPECT_EQ(IsamError, 10130);
  RecordDelete(fb, 0);
  EXPECT_EQ(IsamError, 10135);
  EXPECT_EQ(Bytes("T.DAT"), before);
  EXPECT_FALSE(fb->Changed);
  std::vector<unsigned char> got(50);
  RecordGet(fb, 0, got.data());
  EXPECT_TRUE(IsamSuccess);
  EXPECT_EQ(Int32At(got, 12), 50);  // the header slot
  // One record makes two slots, 0 and 1, so 2 is the first number past the end.
  RecordGet(fb, 2, got.data());
  EXPECT_EQ(IsamError, 10070);
  RecordGet(fb, -1, got.data());
  EXPECT_EQ(IsamError, 10070);
  RecordPut(fb, 1, r.data());
  EXPECT_TRUE(IsamSuccess);
  RecordGet(fb, 1, got.data());
  EXPECT_EQ(got, r);
}

TEST_F(RecordTest, APartReadCopiesOnlyItsBytesToTheirOwnPlaces) {
  auto r = Record(50, 'x');
  // Letters fill the status word as well, and none is '.', so a copied byte always differs from an
  // untouched one.
  for (int i = 0; i < 50; ++i) r[static_cast<std::size_t>(i)] = static_cast<unsigned char>('A' + i % 26);
  std::int32_t n = 0;
  RecordAdd(fb, n, r.data());
  ASSERT_TRUE(IsamSuccess);
  struct Case {
    std::uint32_t offset, length;
    int from, to;  // the bytes that change
  };
  // A length is cut at the record's end: offset 45 with length 100 gives bytes 45 to 49, and
  // offset 50 gives none, yet both succeed.
  for (const Case& c : {Case{0, 4, 0, 4}, Case{10, 7, 10, 17}, Case{45, 100, 45, 50},
                        Case{50, 5, 0, 0}, Case{0, UINT32_MAX, 0, 50}}) {
    std::vector<unsigned char> got(50, '.');
    RecordGetPart(fb, n, c.offset, c.length, got.data());
    EXPECT_TRUE(IsamSuccess) << c.offset;
    for (int i = 0; i < 50; ++i)
      EXPECT_EQ(got[static_cast<std::size_t>(i)], i >= c.from && i < c.to ? r[static_cast<std::size_t>(i)] : '.')
          << c.offset << " " << i;
  }
  std::vector<unsigned char> got(50);
  RecordGetPart(fb, n + 1, 0, 4, got.data());
  EXPECT_EQ(IsamError, 10070);  // past the end, as RecordGet
  RecordGetPart(fb, -1, 0, 4, got.data());
  EXPECT_EQ(IsamError, 10070);
}

TEST_F(RecordTest, TheFirstChangeAfterOpenSetsTheMarkerBeforeTheRecord) {
  FileBlockClose(fb);
  FaultInjectingFileSystem recorder(*fs);
  SetFileSystem(&recorder);
  FileBlockOpen(fb, "T");
  // Switched on after the open, so that the list holds only the calls made by the add.
  recorder.SetRecording(true);
  Add('a');
  SetFileSystem(fs.get());
  ASSERT_EQ(recorder.Record().size(), 3u);
  // The marker is byte 20 of the header. The sync between the two writes puts it on disk before
  // record 1 at offset 50, so a cut cannot leave a changed record under an unset marker.
  EXPECT_EQ(recorder.Record()[0].Offset, 20);
  EXPECT_EQ(recorder.Record()[0].FirstByte, 1);
  EXPECT_EQ(recorder.Record()[1].Op, FileOp::Sync);
  EXPECT_EQ(recorder.Record()[2].Offset, 50);
  EXPECT_EQ(recorder.Record()[2].Length, 50u);
}

TEST_F(RecordTest, AnAppendThatFailsHalfWayLeavesNoPartOfItsSlot) {
  // A full disk or a file-size limit lets part of the slot reach the file before the write
  // fails; the file ends at the last whole record again and the next add takes that number.
  // The file-size limit is a full disk to the user: both are the short write's 10075.
  struct Case {
    int error;
    std::size_t written;
    int code;
  };
  for (Case c : {Case{ENOSPC, 17, 10075}, Case{EFBIG, 49, 10075}, Case{EIO, 0, 10140}}) {
    SCOPED_TRACE(c.error);
    // This add gets the marker written beforehand; otherwise the first write counted below would
    // be the marker's and not the record's.
    Add('a');
    const std::int32_t before = RecordsInUse(fb);
    const std::size_t size = Bytes("T.DAT").size();
    FaultInjectingFileSystem faults(*fs);
    faults.CountOnly({FileOp::Write});
    faults.FailAt(1, c.error, c.written);
    SetFileSystem(&faults);
    auto r = Record(50, 'z');
    std::int32_t n = 0;
    RecordAdd(fb, n, r.data());
    SetFileSystem(fs.get());
    ASSERT_TRUE(faults.Fired());
    EXPECT_FALSE(IsamSuccess);
    EXPECT_EQ(IsamError, c.code);
    EXPECT_EQ(Bytes("T.DAT").size(), size);
    // Reopened, so that the count is checked after a fresh open too.
    FileBlockClose(fb);
    FileBlockOpen(fb, "T");
    ASSERT_TRUE(IsamSuccess) << IsamError;
    EXPECT_EQ(RecordsInUse(fb), before);
    // Nothing is deleted here, so the next number is the count plus one: in the first round record
    // 2, growing the file from 100 to 150 bytes.
    EXPECT_EQ(Add('b'), before + 1);
    EXPECT_EQ(Bytes("T.DAT").size(), size + 50);
  }
}

TEST_F(RecordTest, ADamagedFreeChainIsAReadErrorAndHandsOutNothing) {
  Add('a');
  Add('b');
  RecordDelete(fb, 1);
  RecordDelete(fb, 2);  // chain 2 -> 1
  // A live record's status word (0) where the link of record 2 should be.
  PutInt32(Bytes("T.DAT").data() + 100, 0);
  std::int32_t n = 77;
  auto r = Record(50, 'c');
  RecordAdd(fb, n, r.data());
  // The bad link is noticed before record 2 leaves the chain, so head and count stay as the two
  // deletes left them.
  EXPECT_EQ(IsamError, 10070);
  EXPECT_EQ(fb->Keys[0].FreeHead, 2);
  EXPECT_EQ(fb->Keys[0].FreeCount, 2);
}

}  // namespace
}  // namespace recstore::testing
