// The reference database over the real record store: key contents after
// adds, edits, deletes, rebuilds and sort-index fills, and the counted flush.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "recstore/checker.h"
#include "recstore/engine.h"
#include "recstore/file_layer.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/rebuild.h"
#include "tests/recstore/behind_file_system.h"
#include "tests/refdb/support.h"

namespace refdb {
namespace {

using testsupport::Entries;
using testsupport::KeyEntries;

// Runs the add, change, delete, rebuild, sort-index and flush operations on real files and
// compares the resulting keys, entry by entry, with lists written out by hand or kept by a model.
// The tests work on the global Database that the fixture creates: records are built from field
// texts, go in through Add and come back through Get and Key. They also share FlushCounter,
// IsamError and the installed file system, so a test that swaps the file system puts the default
// back before it ends.
Record MakeRecord(std::initializer_list<std::pair<Field, std::string>> fields) {
  Record r;
  ClearRecord(r);
  for (const auto& [f, text] : fields) SetFieldText(r, f, text);
  return r;
}

// Byte 20 of the data file: 1 while changes are not flushed.
int MarkerOnDisk() {
  std::string dat = testsupport::ReadFile("KARD5.DAT");
  // -1 stands for a file too short to have the byte, so an expectation of 0 or 1 fails. The
  // unsigned cast keeps a byte of 0xFF at 255, apart from that -1.
  return dat.size() > 20 ? static_cast<unsigned char>(dat[20]) : -1;
}

// The parameter is the number of page buffers. dir_ is a member, so it is constructed before SetUp
// runs and destroyed after TearDown, when the database files have been closed.
class DatabaseTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_GE(recstore::PageStackCreate(GetParam()), 6);
    BaseName = DefaultBaseName;
    FlushCounter = 0;
    ASSERT_TRUE(CreateDatabase()) << recstore::IsamError;
  }
  void TearDown() override {
    if (Database) CloseDatabase();
    recstore::FileBlockCloseAll();
    recstore::PageStackRelease();
  }
  // Takes the record by value because AddRecord writes to its argument: it clears the status word
  // and collapses the blanks of DE. Tests that look at those changes call AddRecord themselves.
  std::int32_t Add(Record record) {
    std::int32_t r = 0;
    EXPECT_TRUE(AddRecord(record, r)) << recstore::IsamError;
    return r;
  }
  Record Get(std::int32_t r) {
    Record rec;
    recstore::RecordGet(Database, r, rec.data());
    EXPECT_TRUE(recstore::IsamSuccess) << recstore::IsamError;
    return rec;
  }
  Entries Key(int k) { return KeyEntries(Database, k); }

  testsupport::TempDir dir_;
};

class Recorder : public ProgressObserver {
 public:
  void GaugeOpened(std::string_view a, std::string_view b) override {
    log.push_back("open " + std::string(a) + " " + std::string(b));
  }
  void PassProgress(int pass, int tenths) override { steps.emplace_back(pass, tenths); }
  void GaugeClosed() override { log.push_back("close"); }
  void RebuildCleanedUp() override { log.push_back("clean"); }
  void SortingStarted() override { log.push_back("sort"); }
  void SortingFinished() override { log.push_back("sorted"); }
  void IndexUpdateStarted() override { log.push_back("update"); }
  void IndexUpdateFinished() override { log.push_back("updated"); }
  std::vector<std::string> log;
  std::vector<std::pair<int, int>> steps;
};

// Expected entries are sorted by text, then by record number. Texts are upper-cased and cut to the
// key's length: 20 characters leave SMITH, JOHN ALEXANDE of the first author, and 25 leave A
// HISTORY OF PRINTING IN with its trailing blank.
TEST_P(DatabaseTest, AddFilesKeysOneToFour) {
  std::int32_t r1 = Add(MakeRecord({{Field::A1, "Smith, John Alexander Jr."},
                                    {Field::T1, "A history of printing in the West"},
                                    {Field::SU, "Printing"},
                                    {Field::DE, "Art, art;ARTS  history"}}));
  // Nine words, of which the first eight are looked at. The one-letter A takes up a place without
  // getting an entry, so record 2 has seven entries, from BB to SIX, and none for SEVEN.
  std::int32_t r2 = Add(MakeRecord({{Field::T1, "Anonymous work"},
                                    {Field::DE, "a bb one two three four five six seven"}}));
  std::int32_t r3 = Add(MakeRecord({{Field::A1, "smith, john"},
                                    {Field::DE, "abcdefghijklmnopqrstuvwxy   , , ;"}}));
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(r2, 2);
  EXPECT_EQ(r3, 3);

  // An add files an empty text too: record 2 has no author and still appears in key 1, ahead of
  // the others.
  EXPECT_EQ(Key(1), (Entries{{"", 2}, {"SMITH, JOHN", 3}, {"SMITH, JOHN ALEXANDE", 1}}));
  EXPECT_EQ(Key(2), (Entries{{"", 3}, {"A HISTORY OF PRINTING IN ", 1}, {"ANONYMOUS WORK", 2}}));
  EXPECT_EQ(Key(3), (Entries{{"", 2}, {"", 3}, {"PRINTING", 1}}));
  // ART once (the second pair is refused), the one-letter A none, the ninth word none.
  EXPECT_EQ(Key(4), (Entries{{"ABCDEFGHIJKLMNOPQRST", 3},
                             {"ART", 1},
                             {"ARTS", 1},
                             {"BB", 2},
                             {"FIVE", 2},
                             {"FOUR", 2},
                             {"HISTORY", 1},
                             {"ONE", 2},
                             {"SIX", 2},
                             {"THREE", 2},
                             {"TWO", 2}}));
  EXPECT_TRUE(Key(5).empty());
  // The stored DE has its runs of blanks collapsed; the caller's buffer too.
  EXPECT_EQ(FieldText(Get(1), Field::DE), "Art, art;ARTS history");
  EXPECT_EQ(FieldText(Get(3), Field::DE), "abcdefghijklmnopqrstuvwxy , , ;");
}

TEST_P(DatabaseTest, AddClearsTheStatusWordAndReusesTheLastDeletedSlot) {
  Record rec = MakeRecord({{Field::A1, "First"}});
  SetStatusWord(rec, 77);
  std::int32_t r = 0;
  ASSERT_TRUE(AddRecord(rec, r));
  EXPECT_EQ(StatusWord(rec), 0);
  EXPECT_TRUE(RecordIsLive(Get(r)));
  Add(MakeRecord({{Field::A1, "Second"}}));
  Add(MakeRecord({{Field::A1, "Third"}}));
  DeleteRecord(2, Get(2));
  EXPECT_EQ(Add(MakeRecord({{Field::A1, "Fourth"}})), 2);
  EXPECT_EQ(Key(1), (Entries{{"FIRST", 1}, {"FOURTH", 2}, {"THIRD", 3}}));
}

TEST_P(DatabaseTest, FailedAddTouchesNoKey) {
  Add(MakeRecord({{Field::A1, "First"}, {Field::DE, "aa bb"}}));
  recstore::FaultInjectingFileSystem faults(recstore::DefaultFileSystem());
  // Reads must not count, or FailAt(1) could hit a read instead of the first write of the add.
  faults.CountOnly({recstore::FileOp::Write});
  faults.FailAt(1, ENOSPC);
  recstore::SetFileSystem(&faults);
  Record rec = MakeRecord({{Field::A1, "Second"}, {Field::DE, "cc"}});
  std::int32_t r = 0;
  const bool added = AddRecord(rec, r);
  const std::uint16_t error = recstore::IsamError;
  recstore::SetFileSystem(nullptr);
  EXPECT_FALSE(added);
  EXPECT_NE(error, 0);
  EXPECT_EQ(Key(1), (Entries{{"FIRST", 1}}));
  EXPECT_EQ(Key(4), (Entries{{"AA", 1}, {"BB", 1}}));
}

// The record's write runs behind its key inserts; when it fails, the keys go again and the
// number is free for the next add.
TEST_P(DatabaseTest, AddWhoseWriteFailsBehindItsKeysLeavesNoKeyAndGivesTheNumberBack) {
  Add(MakeRecord({{Field::A1, "First"}, {Field::T1, "One"}, {Field::DE, "aa bb"}}));
  const std::vector<Entries> before = {Key(1), Key(2), Key(3), Key(4)};
  recstore::testing::BehindFileSystem behind;
  recstore::SetFileSystem(&behind);
  const int data = Database->DataFile.Handle;
  // The failure is tied to the data file's handle, so it falls on the record itself and not on a
  // write to the index file.
  behind.FailNextWrite(data);
  Record rec = MakeRecord(
      {{Field::A1, "Second"}, {Field::T1, "Two"}, {Field::SU, "Art"}, {Field::DE, "aa cc"}});
  std::int32_t r = 0;
  EXPECT_FALSE(AddRecord(rec, r));
  EXPECT_EQ(recstore::IsamError, 10075);
  EXPECT_NE(behind.WriterOf(data), std::this_thread::get_id());
  EXPECT_EQ((std::vector<Entries>{Key(1), Key(2), Key(3), Key(4)}), before);
  EXPECT_EQ(recstore::RecordsInUse(Database), 1);
  // Slot 0 and record 1 make two slots. The failed slot 2 is not left at the end of the file.
  EXPECT_EQ(std::filesystem::file_size("KARD5.DAT"), 2u * RecordSize);
  std::string problem;
  EXPECT_TRUE(recstore::CheckFileBlock(Database, problem)) << problem;

  EXPECT_EQ(Add(rec), 2);
  recstore::SetFileSystem(nullptr);
  EXPECT_EQ(Key(1), (Entries{{"FIRST", 1}, {"SECOND", 2}}));
  EXPECT_EQ(Key(4), (Entries{{"AA", 1}, {"AA", 2}, {"BB", 1}, {"CC", 2}}));
  EXPECT_TRUE(CloseDatabase());
  ASSERT_TRUE(OpenDatabase()) << recstore::IsamError;
  EXPECT_EQ(recstore::RecordsInUse(Database), 2);
  EXPECT_TRUE(recstore::CheckFileBlock(Database, problem)) << problem;
}

TEST_P(DatabaseTest, AddWithoutDatabaseFails) {
  CloseDatabase();
  Record rec = MakeRecord({{Field::A1, "x"}});
  std::int32_t r = 0;
  EXPECT_FALSE(AddRecord(rec, r));
}

// The cases build on one another: each edits record 1 as the case before left it, so their order
// and the final key lists belong together.
TEST_P(DatabaseTest, ChangeUpdatesOnlyTheKeysWhoseTextChanged) {
  Add(MakeRecord({{Field::A1, "Adams"}, {Field::T1, "Alpha"}, {Field::SU, "Sub"},
                  {Field::DE, "one two"}}));
  Add(MakeRecord({{Field::A1, "Baker"}, {Field::T1, "Beta"}, {Field::DE, "two three"}}));

  struct Case {
    const char* name;
    Field field;
    std::string text;
    bool keysChange;
    int flushTicks;  // CountedFlush calls made by the change
  };
  // Key texts decide, not field texts. ALPHA for Alpha gives the same upper-cased key, so nothing
  // is filed anew. ALPHA with 20 blanks and tail is cut to 25 characters, which keeps the blanks,
  // drops tail and so differs from the old key ALPHA. A change of author or title key costs two
  // counted flush calls, a change of descriptors one.
  const Case cases[] = {
      {"note only", Field::N3, "a new note", false, 0},
      {"case of T1 only", Field::T1, "ALPHA", false, 0},
      {"title beyond 25 characters", Field::T1, "ALPHA" + std::string(20, ' ') + "tail", true, 2},
      {"author", Field::A1, "Abbott", true, 2},
      {"descriptors", Field::DE, "two   four", true, 1},
      {"author emptied", Field::A1, "", true, 2},
  };
  for (const Case& c : cases) {
    Record rec = Get(1);
    // Must come before SetFieldText: ChangeRecord compares these old texts with the new ones, and
    // texts taken after the edit would show no difference, so the old entries would stay.
    KeyTexts before = RecordKeyTexts(rec);
    SetFieldText(rec, c.field, c.text);
    Recorder obs;
    // Without the reset the counts would run together: 2 for the title, 2 for the author and 1 for
    // the descriptors make 5, and the fifth call sets the counter back to 0.
    FlushCounter = 0;
    EXPECT_EQ(ChangeRecord(1, rec, before, &obs), c.keysChange) << c.name;
    EXPECT_EQ(FlushCounter, c.flushTicks) << c.name;
    const std::vector<std::string> announced =
        c.keysChange ? std::vector<std::string>{"update", "updated"} : std::vector<std::string>{};
    EXPECT_EQ(obs.log, announced) << c.name;
    const std::string stored = c.field == Field::DE ? CollapseBlanks(c.text) : c.text;
    EXPECT_EQ(FieldText(Get(1), c.field), stored) << c.name;
  }
  // The emptied author has no key-1 entry (an edit inserts no empty text).
  EXPECT_EQ(Key(1), (Entries{{"BAKER", 2}}));
  EXPECT_EQ(Key(2), (Entries{{"ALPHA" + std::string(20, ' '), 1}, {"BETA", 2}}));
  EXPECT_EQ(Key(3), (Entries{{"", 2}, {"SUB", 1}}));
  EXPECT_EQ(Key(4), (Entries{{"FOUR", 1}, {"THREE", 2}, {"TWO", 1}, {"TWO", 2}}));
  EXPECT_EQ(FieldText(Get(1), Field::DE), "two four");
}

TEST_P(DatabaseTest, DeleteRemovesEveryEntryOfTheRecord) {
  Add(MakeRecord({{Field::A1, "Adams"}, {Field::T1, "Alpha"}, {Field::DE, "shared own"}}));
  Add(MakeRecord({{Field::A1, "Adams"}, {Field::T1, "Alpha"}, {Field::DE, "shared"}}));
  DeleteRecord(1, Get(1));
  EXPECT_EQ(Key(1), (Entries{{"ADAMS", 2}}));
  EXPECT_EQ(Key(2), (Entries{{"ALPHA", 2}}));
  EXPECT_EQ(Key(3), (Entries{{"", 2}}));
  EXPECT_EQ(Key(4), (Entries{{"SHARED", 2}}));
  EXPECT_FALSE(RecordIsLive(Get(1)));
  EXPECT_EQ(recstore::RecordsInUse(Database), 1);
  std::int32_t r = 0;
  std::string text = "ADAMS";
  recstore::KeySearch(Database, 1, r, text);
  EXPECT_EQ(r, 2);
}

TEST_P(DatabaseTest, CountedFlushWritesOnTheFifthCall) {
  ASSERT_TRUE(CloseDatabase());
  ASSERT_TRUE(OpenDatabase());
  EXPECT_EQ(MarkerOnDisk(), 0);
  Add(MakeRecord({{Field::A1, "x"}}));
  EXPECT_EQ(MarkerOnDisk(), 1);
  FlushCounter = 0;
  for (int i = 1; i <= 4; ++i) {
    CountedFlush();
    EXPECT_EQ(FlushCounter, i);
    EXPECT_EQ(MarkerOnDisk(), 1) << "call " << i;
  }
  CountedFlush();
  EXPECT_EQ(FlushCounter, 0);
  EXPECT_EQ(MarkerOnDisk(), 0);

  Add(MakeRecord({{Field::A1, "y"}}));
  ASSERT_TRUE(ReopenDatabase());
  EXPECT_EQ(MarkerOnDisk(), 0);
  EXPECT_EQ(FlushCounter, 0);
  EXPECT_EQ(Key(1), (Entries{{"X", 1}, {"Y", 2}}));
  ASSERT_TRUE(CloseDatabase());
  EXPECT_EQ(Database, nullptr);
  EXPECT_FALSE(TryCloseDatabase());
}

TEST_P(DatabaseTest, UncleanEndIsRefusedAtOpen) {
  Add(MakeRecord({{Field::A1, "x"}}));
  recstore::FileBlockFlushAll();
  Add(MakeRecord({{Field::A1, "y"}}));
  // Leave the database as a killed process would: the files as they are now.
  std::string dat = testsupport::ReadFile("KARD5.DAT");
  std::string ix = testsupport::ReadFile("KARD5.IX");
  // The close comes before the saved files are written back; in the other order it would write its
  // own finished state over them.
  CloseDatabase();
  testsupport::WriteFile("KARD5.DAT", dat);
  testsupport::WriteFile("KARD5.IX", ix);
  EXPECT_FALSE(OpenDatabase());
  EXPECT_EQ(recstore::IsamError, 10010);
}

TEST_P(DatabaseTest, RebuildRestoresKeysAfterEditsAndDeletes) {
  Add(MakeRecord({{Field::A1, "Carter"}, {Field::T1, "Gamma"}, {Field::SU, "S"},
                  {Field::DE, "x yy zz"}}));
  Add(MakeRecord({{Field::A1, "Dunn"}, {Field::T1, "Delta"}, {Field::DE, "yy"}}));
  Add(MakeRecord({{Field::A1, "Evans"}, {Field::T1, "Epsilon"}}));
  Record rec = Get(1);
  KeyTexts before = RecordKeyTexts(rec);
  SetFieldText(rec, Field::A1, "");  // the edit leaves record 1 out of key 1
  ChangeRecord(1, rec, before, nullptr);
  DeleteRecord(3, Get(3));
  BuildSortIndex("CLASS", rec);
  ASSERT_EQ(Key(5).size(), 2u);

  Recorder obs;
  ASSERT_TRUE(RebuildIndexes(rec, &obs));
  EXPECT_TRUE(obs.log.empty());  // 3 slots: no progress display
  EXPECT_TRUE(obs.steps.empty());
  EXPECT_EQ(MarkerOnDisk(), 0);
  // The rebuild files by the rules of an add: record 1 gets the empty author entry that the edit
  // had left out. The slot of the deleted record 3 gets none.
  EXPECT_EQ(Key(1), (Entries{{"", 1}, {"DUNN", 2}}));
  EXPECT_EQ(Key(2), (Entries{{"DELTA", 2}, {"GAMMA", 1}}));
  EXPECT_EQ(Key(3), (Entries{{"", 2}, {"S", 1}}));
  EXPECT_EQ(Key(4), (Entries{{"YY", 1}, {"YY", 2}, {"ZZ", 1}}));
  EXPECT_TRUE(Key(5).empty());
}

// A slot whose read fails during the rebuild gets no entry (the buffer still
// holds the record read before it).
TEST_P(DatabaseTest, UnreadableSlotGetsNoKeys) {
  for (const char* a : {"One", "Two", "Three", "Four", "Five"}) Add(MakeRecord({{Field::A1, a}}));
  ASSERT_TRUE(CloseDatabase());
  const std::string dat = testsupport::ReadFile("KARD5.DAT");
  const std::string ix = testsupport::ReadFile("KARD5.IX");
  recstore::FaultInjectingFileSystem faults(recstore::DefaultFileSystem());
  faults.CountOnly({recstore::FileOp::Read});
  // Opening belongs to the run and reads through the same wrapper, so both runs count their reads
  // from the same point. The database stays open for the key checks.
  auto rebuild = [&] {
    recstore::SetFileSystem(&faults);
    EXPECT_TRUE(OpenDatabase());
    Record buffer;
    EXPECT_TRUE(RebuildIndexes(buffer));
    recstore::SetFileSystem(nullptr);
  };
  // A first run finds which read fetches slot 4 in the first pass.
  faults.SetRecording(true);
  rebuild();
  long n = 0, reads = 0;
  for (const recstore::FileOpRecord& op : faults.Record()) {
    // The ordinal must count reads alone, as FailAt does after CountOnly; other operations in the
    // recording would shift it.
    if (op.Op != recstore::FileOp::Read) continue;
    ++reads;
    // Slot 0 lies at offset 0, so slot 4 starts at 4 * RecordSize. Stopping at the first such read
    // picks the pass that fills key 1.
    if (op.Path.find("KARD5.DAT") != std::string::npos && op.Offset == 4 * RecordSize) {
      n = reads;
      break;
    }
  }
  ASSERT_GT(n, 0);
  ASSERT_TRUE(CloseDatabase());
  // The second run must start from the same bytes as the first, or its nth read might be a
  // different one.
  testsupport::WriteFile("KARD5.DAT", dat);
  testsupport::WriteFile("KARD5.IX", ix);
  faults.Reset();
  faults.FailAt(n, EIO);
  rebuild();
  ASSERT_TRUE(faults.Fired());
  EXPECT_EQ(Key(1), (Entries{{"FIVE", 5}, {"ONE", 1}, {"THREE", 3}, {"TWO", 2}}));
  // The pass for key 2 reads the slot again, and that read succeeds, so this key is complete.
  EXPECT_EQ(Key(2).size(), 5u);
}

TEST_P(DatabaseTest, RebuildGaugeSteps) {
  struct Case {
    int slots;
    int stepsPerPass;  // progress reports per pass
  };
  // The slot counts must rise, since the loop below only adds records to the one database. Ten
  // slots show no gauge; from 11 on each pass reports ten times, even where the count is no
  // multiple of ten, such as 19 or 105.
  const Case cases[] = {{10, 0}, {11, 10}, {19, 10}, {25, 10}, {99, 10}, {100, 10}, {105, 10}};
  for (const Case& c : cases) {
    // RecordSlots includes slot 0, hence the minus one. Read before the add, it is also the number
    // the new record gets.
    while (recstore::RecordSlots(Database) - 1 < c.slots)
      Add(MakeRecord({{Field::A1, "Author " + std::to_string(recstore::RecordSlots(Database))}}));
    Record buffer;
    Recorder obs;
    ASSERT_TRUE(RebuildIndexes(buffer, &obs));
    if (c.stepsPerPass == 0) {
      EXPECT_TRUE(obs.log.empty()) << c.slots;
      EXPECT_TRUE(obs.steps.empty()) << c.slots;
      continue;
    }
    EXPECT_EQ(obs.log, (std::vector<std::string>{"open AUTH TITL", "close", "clean"})) << c.slots;
    std::vector<std::pair<int, int>> want;
    for (int pass = 1; pass <= 4; ++pass)
      for (int tenths = 1; tenths <= c.stepsPerPass; ++tenths) want.emplace_back(pass, tenths);
    EXPECT_EQ(obs.steps, want) << c.slots;
    EXPECT_EQ(Key(1).size(), static_cast<std::size_t>(c.slots));
  }
}

TEST_P(DatabaseTest, SortIndexKinds) {
  Add(MakeRecord({{Field::A1, "Zeller, Anna"}, {Field::T1, "Omega"}, {Field::CL, "QA76"},
                  {Field::PB, "London: Penguin Books, 1991"}}));
  Add(MakeRecord({{Field::A1, "adams"}, {Field::T1, "Zeta study"}, {Field::CL, "qa76"},
                  {Field::PB, "Berlin"}}));
  Add(MakeRecord({{Field::A1, "Gone"}, {Field::CL, "AA"}}));
  DeleteRecord(3, Get(3));
  Add(MakeRecord({{Field::A1, "Brown"}, {Field::CL, "B1"}}));  // reuses slot 3

  // The packed keys: six bits a character, so 20 characters in 15 bytes.
  auto packed = [](const char* bytes) { return std::string(bytes, 15); };
  struct Case {
    const char* kind;
    Entries want;
  };
  // CLASS and PUBL keep plain text, cut to 15 characters. CA and AT are packed: each character
  // code less 32 goes into six bits, highest bit first. B, 1, B, R are 34, 17, 34, 50, or 100010
  // 010001 100010 110010, which makes the bytes 89 18 B2. A blank is 0, so a short text ends in
  // zero bytes, and the packed texts sort as their characters do.
  const Case cases[] = {
      {"CLASS", {{"B1", 3}, {"QA76", 1}, {"QA76", 2}}},
      {"PUBL", {{"", 3}, {"BERLIN", 2}, {"LONDON: PENGUIN", 1}}},
      // B1BROWN, QA76ADAMS, QA76ZELLE
      {"CA",
       {{packed("\x89\x18\xB2\xBF\x7B\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00"), 3},
        {packed("\xC6\x15\xD6\x86\x48\x6D\xCC\x00\x00\x00\x00\x00\x00\x00\x00"), 2},
        {packed("\xC6\x15\xD6\xEA\x5B\x2C\x94\x00\x00\x00\x00\x00\x00\x00\x00"), 1}}},
      // ADAMSZETA S, BROWN, ZELLER, ANNAOMEGA
      {"AT",
       {{packed("\x86\x48\x6D\xCF\xA9\x74\x84\x0C\xC0\x00\x00\x00\x00\x00\x00"), 2},
        {packed("\x8B\x2B\xF7\xB8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"), 3},
        {packed("\xEA\x5B\x2C\x97\x23\x00\x86\xEB\xA1\xBE\xD9\x67\x84\x00\x00"), 1}}},
  };
  for (const Case& c : cases) {
    Record buffer;
    Recorder obs;
    EXPECT_TRUE(BuildSortIndex(c.kind, buffer, &obs)) << c.kind;
    EXPECT_EQ(obs.log, (std::vector<std::string>{"sort", "sorted"})) << c.kind;
    EXPECT_EQ(Key(5), c.want) << c.kind;
  }
  Record buffer;
  // An unknown kind fails, yet the three entries of the last build are gone: key 5 is emptied all
  // the same.
  EXPECT_FALSE(BuildSortIndex("TITLE", buffer));
  EXPECT_TRUE(Key(5).empty());
}

TEST_P(DatabaseTest, SortKeyTextJoinsWithoutSeparator) {
  // CA takes up to 15 characters of the class and 5 of the author, AT up to 14 of the author and 6
  // of the title, 20 at most in either case. A short first part is not filled up: QA76 is followed
  // at once by SMITH.
  Record rec = MakeRecord({{Field::CL, "QA76"}, {Field::A1, "Smithson"}, {Field::T1, "Tables"}});
  // QA76SMITH
  EXPECT_EQ(SortKeyText("CA", rec),
            std::string("\xC6\x15\xD6\xCE\xDA\x74\xA0\x00\x00\x00\x00\x00\x00\x00\x00", 15));
  SetFieldText(rec, Field::CL, std::string(20, 'c'));
  // CCCCCCCCCCCCCCCSMITH
  EXPECT_EQ(SortKeyText("CA", rec),
            std::string("\x8E\x38\xE3\x8E\x38\xE3\x8E\x38\xE3\x8E\x38\xF3\xB6\x9D\x28", 15));
  SetFieldText(rec, Field::A1, std::string(16, 'a'));
  // AAAAAAAAAAAAAATABLES
  EXPECT_EQ(SortKeyText("AT", rec),
            std::string("\x86\x18\x61\x86\x18\x61\x86\x18\x61\x86\x1D\x21\x8A\xC9\x73", 15));
  EXPECT_EQ(SortKeyText("CA", rec)->size(), 15u);
  EXPECT_EQ(SortKeyText("CLASS", rec), std::string(15, 'C'));
  EXPECT_FALSE(SortKeyText("ca", rec).has_value());
}

TEST_P(DatabaseTest, EmptyDatabaseSortAndRebuild) {
  Record buffer;
  EXPECT_TRUE(BuildSortIndex("AT", buffer));
  EXPECT_TRUE(Key(5).empty());
  EXPECT_TRUE(RebuildIndexes(buffer));
  for (int k = 1; k <= 5; ++k) EXPECT_TRUE(Key(k).empty()) << k;
}

// A model of the keys, kept by the rules of add, change and delete, checked
// against the record store after a randomized run, then against a rebuild.
TEST_P(DatabaseTest, RandomizedRunMatchesModel) {
  using Model = std::array<std::set<testsupport::Entry>, 5>;
  // Elements 0 to 3 stand for keys 1 to 4. A set of text and number keeps the entries in key order
  // and refuses a second equal pair, as key 4 does for a repeated word.
  Model model;
  std::map<std::int32_t, Record> live;
  std::mt19937 rng(1234 + GetParam());
  // The words aim at the key rules: art and Art fold to one text, and b is too short for a term.
  // DE gets up to nine of them, one more than are looked at.
  const char* words[] = {"art", "Art", "history", "b", "bb", "science", "Maps", "\x98x", "code",
                         "data", "ink", "paper", "press", "type", "font", "lead"};
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto randomText = [&](int words_) {
    std::string s;
    for (int i = 0; i < words_; ++i) {
      if (i) s += pick(3) == 0 ? ", " : (pick(2) ? "  " : ";");
      s += words[pick(16)];
    }
    return s;
  };
  auto randomRecord = [&]() {
    Record r = MakeRecord({});
    if (pick(8)) SetFieldText(r, Field::A1, randomText(1 + pick(3)));
    SetFieldText(r, Field::T1, randomText(pick(4)));
    if (pick(2)) SetFieldText(r, Field::SU, randomText(pick(2)));
    SetFieldText(r, Field::DE, randomText(pick(10)));
    return r;
  };
  auto addTerms = [&](const std::string& d, std::int32_t r) {
    for (const std::string& t : SplitDescriptorText(d))
      if (t.size() >= 2) model[3].insert({t, r});
  };
  auto removeTerms = [&](const std::string& d, std::int32_t r) {
    for (const std::string& t : SplitDescriptorText(d)) model[3].erase({t, r});
  };

  for (int op = 0; op < 1500; ++op) {
    // Adds run alone until 20 records are live; after that half the operations add, a quarter
    // change and a quarter delete.
    int what = live.size() < 20 ? 0 : pick(4);
    if (what <= 1) {
      Record rec = randomRecord();
      std::int32_t r = 0;
      ASSERT_TRUE(AddRecord(rec, r));
      // Kept after the add because AddRecord has altered rec; the comparison with the stored
      // record further down relies on that.
      live[r] = rec;
      model[0].insert({AuthorKey(rec), r});
      model[1].insert({TitleKey(rec), r});
      model[2].insert({SubjectKey(rec), r});
      addTerms(FieldText(rec, Field::DE), r);
    } else {
      auto it = std::next(live.begin(), pick(static_cast<int>(live.size())));
      std::int32_t r = it->first;
      Record stored = Get(r);
      ASSERT_EQ(stored, it->second);
      KeyTexts before = RecordKeyTexts(stored);
      if (what == 2) {
        Record rec = randomRecord();
        ChangeRecord(r, rec, before, nullptr);
        KeyTexts after = RecordKeyTexts(rec);
        const std::string KeyTexts::*parts[] = {&KeyTexts::Author, &KeyTexts::Title,
                                                &KeyTexts::Subject};
        for (int k = 0; k < 3; ++k)
          if (before.*parts[k] != after.*parts[k]) {
            model[k].erase({before.*parts[k], r});
            // An edit files no empty text, unlike an add, so the record then has no entry in this
            // key.
            if (!(after.*parts[k]).empty()) model[k].insert({after.*parts[k], r});
          }
        if (before.Descriptors != after.Descriptors) {
          // Old terms go first. From art ink to art paper, ART is in both texts, and adding before
          // removing would lose it.
          removeTerms(before.Descriptors, r);
          addTerms(after.Descriptors, r);
        }
        it->second = rec;
      } else {
        DeleteRecord(r, stored);
        removeTerms(before.Descriptors, r);
        model[0].erase({before.Author, r});
        model[1].erase({before.Title, r});
        model[2].erase({before.Subject, r});
        live.erase(it);
      }
    }
  }
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(Key(k + 1), Entries(model[k].begin(), model[k].end())) << "key " << k + 1;
  std::string problem;
  EXPECT_TRUE(recstore::CheckFileBlock(Database, problem)) << problem;

  Record buffer;
  ASSERT_TRUE(RebuildIndexes(buffer));
  // The model of the run cannot serve here: a rebuild gives a record whose author was edited away
  // an empty entry again, so the expected keys are made afresh from the live records.
  Model rebuilt;
  for (const auto& [r, rec] : live) {
    rebuilt[0].insert({AuthorKey(rec), r});
    rebuilt[1].insert({TitleKey(rec), r});
    rebuilt[2].insert({SubjectKey(rec), r});
    for (const std::string& t : SplitDescriptorText(FieldText(rec, Field::DE)))
      if (t.size() >= 2) rebuilt[3].insert({t, r});
  }
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(Key(k + 1), Entries(rebuilt[k].begin(), rebuilt[k].end())) << "rebuilt key " << k + 1;
  EXPECT_EQ(recstore::RecordsInUse(Database), static_cast<std::int32_t>(live.size()));
  EXPECT_TRUE(recstore::CheckFileBlock(Database, problem)) << problem;
}

// Every test runs twice, with 6 buffers, the least that SetUp accepts, and with 64, so no result
// may depend on how many pages fit in memory.
INSTANTIATE_TEST_SUITE_P(PageBuffers, DatabaseTest, ::testing::Values(6, 64));

}  // namespace
}  // namespace refdb
