// The global subject change on a real database: which records match, what is written into
// them and their subject key, and the slots that must never be rewritten.
#include "refdb/subject_change.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "refdb/database.h"
#include "recstore/file_layer.h"
#include "refdb/keys.h"
#include "support.h"

namespace refdb {
namespace {

using testsupport::Entries;

class SubjectChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(recstore::PageStackCreate(64), 6);
    BaseName = DefaultBaseName;
    FlushCounter = 0;
    ASSERT_TRUE(CreateDatabase()) << recstore::IsamError;
  }
  void TearDown() override {
    if (Database) CloseDatabase();
    recstore::FileBlockCloseAll();
    recstore::PageStackRelease();
  }
  std::int32_t Add(std::string_view author, std::string_view subject) {
    Record record{};
    SetFieldText(record, Field::A1, author);
    SetFieldText(record, Field::SU, subject);
    std::int32_t r = 0;
    EXPECT_TRUE(AddRecord(record, r)) << recstore::IsamError;
    return r;
  }
  Record Get(std::int32_t r) {
    Record record{};
    recstore::RecordGet(Database, r, record.data());
    EXPECT_TRUE(recstore::IsamSuccess) << recstore::IsamError;
    return record;
  }
  std::string Subject(std::int32_t r) { return std::string(FieldView(Get(r), Field::SU)); }

  testsupport::TempDir dir_;
  Record buffer_{};
};

TEST_F(SubjectChangeTest, WholeSubjectsMatchInAnyCaseAndTakeTheNewTextAsGiven) {
  Add("A", "Art");
  Add("B", "art history");
  Add("C", "ART");
  Add("D", "Music");
  const std::int32_t deleted = Add("E", "Art");
  Record gone{};
  recstore::RecordGet(Database, deleted, gone.data());
  DeleteRecord(deleted, gone);

  const SubjectCount count = CountSubject(Database, "aRT", buffer_);
  EXPECT_EQ(count.Examined, 5);
  EXPECT_EQ(count.Affected, 2);

  EXPECT_EQ(ChangeSubject(Database, "aRT", "Fine arts", buffer_), 2);
  EXPECT_EQ(Subject(1), "Fine arts");
  EXPECT_EQ(Subject(2), "art history");
  EXPECT_EQ(Subject(3), "Fine arts");
  EXPECT_EQ(Subject(4), "Music");
  EXPECT_EQ(testsupport::KeyEntries(Database, SubjectKeyNumber),
            (Entries{{"ART HISTORY", 2}, {"FINE ARTS", 1}, {"FINE ARTS", 3}, {"MUSIC", 4}}));
  // The deleted slot is still on the free chain: the next add reuses it.
  EXPECT_EQ(Add("F", "Dance"), deleted);

  EXPECT_EQ(CountSubject(Database, "art", buffer_).Affected, 0);
  EXPECT_EQ(ChangeSubject(Database, "art", "x", buffer_), 0);
}

// Runs `run` on the closed database twice: once to find the read of `slot` of the data file,
// then, on the files as they were, with that read failing.
template <typename Run>
void WithSlotUnreadable(std::int32_t slot, Run run) {
  const std::string dat = testsupport::ReadFile("KARD5.DAT");
  const std::string ix = testsupport::ReadFile("KARD5.IX");
  recstore::FaultInjectingFileSystem faults(recstore::DefaultFileSystem());
  faults.CountOnly({recstore::FileOp::Read});
  faults.SetRecording(true);
  recstore::SetFileSystem(&faults);
  ASSERT_TRUE(OpenDatabase()) << recstore::IsamError;
  run();
  recstore::SetFileSystem(nullptr);
  long n = 0, reads = 0;
  for (const recstore::FileOpRecord& op : faults.Record()) {
    if (op.Op != recstore::FileOp::Read) continue;
    ++reads;
    if (op.Path.find("KARD5.DAT") != std::string::npos && op.Offset == slot * RecordSize) {
      n = reads;
      break;
    }
  }
  ASSERT_GT(n, 0);
  ASSERT_TRUE(CloseDatabase());
  testsupport::WriteFile("KARD5.DAT", dat);
  testsupport::WriteFile("KARD5.IX", ix);
  faults.Reset();
  faults.FailAt(n, EIO);
  recstore::SetFileSystem(&faults);
  ASSERT_TRUE(OpenDatabase()) << recstore::IsamError;
  run();
  recstore::SetFileSystem(nullptr);
  EXPECT_TRUE(faults.Fired());
}

TEST_F(SubjectChangeTest, AnUnreadableSlotIsExaminedButNeverWritten) {
  Add("A", "Art");
  Add("B", "Art");
  ASSERT_TRUE(CloseDatabase());

  // Slot 2 cannot be read: the buffer still holds record 1, which must not land in slot 2.
  SubjectCount count;
  WithSlotUnreadable(2, [&] { count = CountSubject(Database, "art", buffer_); });
  EXPECT_EQ(count.Examined, 2);
  EXPECT_EQ(count.Affected, 1);
  ASSERT_TRUE(CloseDatabase());

  std::int32_t changed = 0;
  WithSlotUnreadable(2, [&] { changed = ChangeSubject(Database, "art", "Painting", buffer_); });
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(Subject(1), "Painting");
  EXPECT_EQ(Subject(2), "Art");
  EXPECT_EQ(FieldView(Get(2), Field::A1), "B");
  EXPECT_EQ(testsupport::KeyEntries(Database, SubjectKeyNumber),
            (Entries{{"ART", 2}, {"PAINTING", 1}}));
}

}  // namespace
}  // namespace refdb
