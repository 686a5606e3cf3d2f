// The fileblock rebuild over the real engine: the copy, the key building, the
// duplicate log, the file states, and failures injected at every file call.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "recstore/file_layer.h"
#include "recstore/isam.h"
#include "recstore/rebuild/rebuild.h"
#include "tests/refdb/support.h"

namespace recstore {
namespace {

using testsupport::Entries;
using testsupport::Exists;
using testsupport::KeyEntries;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr std::int32_t Len = 64;  // small records keep the files small

// A record of the test layout: status word, then a text at 4 (length byte + 30).
std::string Rec(std::int32_t status, const std::string& text) {
  std::string r(Len, '\0');
  std::memcpy(r.data(), &status, 4);
  r[4] = static_cast<char>(text.size());
  std::memcpy(r.data() + 5, text.data(), text.size());
  return r;
}

std::string TextOf(std::span<const std::uint8_t> rec) {
  return std::string(reinterpret_cast<const char*>(rec.data()) + 5, std::min<int>(rec[4], 30));
}

// A data file as the engine writes it: the header slot, then the records.
std::string DataFile(const std::vector<std::string>& records, std::int32_t allocated = -1) {
  std::string header(Len, '\0');
  std::int32_t fields[5] = {-1, 0, allocated < 0 ? static_cast<std::int32_t>(records.size()) : allocated,
                            Len, 2};
  std::memcpy(header.data(), fields, sizeof fields);
  header[20] = 1;  // unflushed: the last run did not end cleanly
  std::string out = header;
  for (const std::string& r : records) out += r;
  return out;
}

class RebuildTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(PageStackCreate(12), 6); }
  void TearDown() override {
    SetFileSystem(nullptr);
    FileBlockCloseAll();
    PageStackRelease();
  }

  // Takes over every live block; key 1 the text, key 2 its first letter.
  void Run(const KeyTable& keys = {{30, true}, {1, true}}) {
    converted = 0;
    RebuildFileblock(
        "DB", Len, static_cast<int>(keys.size()), keys, Len,
        [&](std::span<const std::uint8_t> rec, int key) {
          std::string t = TextOf(rec);
          return key == 1 ? t : t.substr(0, 1);
        },
        [&](std::span<const std::uint8_t> old, std::span<std::uint8_t> fresh) {
          for (std::uint8_t b : fresh)
            if (b != 0) ADD_FAILURE() << "new record buffer not cleared";
          if (old[0] || old[1] || old[2] || old[3]) return false;
          std::memcpy(fresh.data(), old.data(), Len);
          ++converted;
          return true;
        });
  }

  // The texts of the live records of DB, in record order; empty if it does not open.
  std::vector<std::string> LiveTexts() {
    std::vector<std::string> out;
    FileBlock* fb = nullptr;
    FileBlockOpen(fb, "DB");
    if (!IsamSuccess) return {"<open failed " + std::to_string(IsamError) + ">"};
    std::vector<std::uint8_t> rec(Len);
    for (std::int32_t r = 1; r < RecordSlots(fb); ++r) {
      RecordGet(fb, r, rec.data());
      if (IsamSuccess && !(rec[0] | rec[1] | rec[2] | rec[3])) out.push_back(TextOf(rec));
    }
    FileBlockClose(fb);
    return out;
  }

  int converted = 0;
  testsupport::TempDir dir_;
};

TEST_F(RebuildTest, CopiesLiveBlocksAndBuildsKeys) {
  WriteFile("DB.DAT", DataFile({Rec(0, "delta"), Rec(-1, "gone"), Rec(2, "gone too"),
                                Rec(0, "alpha"), Rec(0, "")},
                               2));  // the header claims two records
  WriteFile("DB.IX", "not an index file");
  Run();
  ASSERT_TRUE(IsamSuccess) << IsamError;
  EXPECT_EQ(converted, 3);
  EXPECT_FALSE(Exists("DB.SAV"));
  EXPECT_FALSE(Exists("DB.MSG"));
  EXPECT_EQ(ReadFile("DB.DAT").size(), 4u * Len);
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "DB");
  ASSERT_TRUE(IsamSuccess) << IsamError;
  EXPECT_EQ(RecordsInUse(fb), 3);
  EXPECT_EQ(KeyEntries(fb, 1), (Entries{{"", 3}, {"alpha", 2}, {"delta", 1}}));
  EXPECT_EQ(KeyEntries(fb, 2), (Entries{{"", 3}, {"a", 2}, {"d", 1}}));
  FileBlockClose(fb);
}

TEST_F(RebuildTest, FileStatesTable) {
  const std::string oldData = DataFile({Rec(0, "one"), Rec(0, "two")});
  const std::string partial = DataFile({Rec(0, "one")});
  const std::string torn = oldData + Rec(0, "torn").substr(0, Len / 2);
  const struct {
    const char* name;
    const std::string* dat;
    const std::string* sav;
    std::uint16_t error;
    std::vector<std::string> live;
  } cases[] = {
      {"data file only", &oldData, nullptr, 0, {"one", "two"}},
      {"save file only (stopped after the rename)", nullptr, &oldData, 0, {"one", "two"}},
      {"both (stopped during the copy)", &partial, &oldData, 0, {"one", "two"}},
      {"torn last block is dropped", &torn, nullptr, 0, {"one", "two"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove("DB.DAT");
    std::filesystem::remove("DB.SAV");
    if (c.dat) WriteFile("DB.DAT", *c.dat);
    if (c.sav) WriteFile("DB.SAV", *c.sav);
    Run();
    EXPECT_EQ(IsamError, c.error) << c.name;
    EXPECT_FALSE(Exists("DB.SAV")) << c.name;
    EXPECT_EQ(LiveTexts(), c.live) << c.name;
  }
}

TEST_F(RebuildTest, RefusalsTouchNoFile) {
  Run();
  EXPECT_FALSE(IsamSuccess);
  EXPECT_EQ(IsamError, 10410);
  EXPECT_FALSE(Exists("DB.DAT"));
  EXPECT_FALSE(Exists("DB.IX"));
  EXPECT_FALSE(Exists("DB.SAV"));

  WriteFile("DB.DAT", DataFile({Rec(0, "x")}));
  auto identity = [](std::span<const std::uint8_t>, std::span<std::uint8_t>) { return true; };
  auto noKey = [](std::span<const std::uint8_t>, int) { return std::string(); };
  for (auto [newLen, oldLen] : {std::pair{65536, Len}, {Len, 65536}, {Len, 0}}) {
    RebuildFileblock("DB", newLen, 1, {{10, true}}, oldLen, noKey, identity);
    EXPECT_EQ(IsamError, 10412) << newLen << " " << oldLen;
    EXPECT_TRUE(Exists("DB.DAT"));
    EXPECT_FALSE(Exists("DB.SAV"));
  }
}

TEST_F(RebuildTest, HeaderOnlyGivesAnEmptyFileblock) {
  WriteFile("DB.DAT", DataFile({}));
  Run();
  ASSERT_TRUE(IsamSuccess) << IsamError;
  EXPECT_FALSE(Exists("DB.SAV"));
  EXPECT_EQ(ReadFile("DB.DAT").size(), static_cast<std::size_t>(Len));
  EXPECT_TRUE(LiveTexts().empty());
}

TEST_F(RebuildTest, ShortHeaderFailsAndKeepsTheSaveFile) {
  WriteFile("DB.DAT", std::string(10, '\0'));
  Run();
  EXPECT_EQ(IsamError, 10070);
  EXPECT_EQ(ReadFile("DB.SAV"), std::string(10, '\0'));
  // The new, empty data file is not taken for a good one while DB.SAV exists.
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "DB");
  EXPECT_EQ(IsamError, 10010);
}

TEST_F(RebuildTest, DuplicateKeysAreLoggedAndTheRecordRemoved) {
  WriteFile("DB.DAT", DataFile({Rec(0, "same"), Rec(0, "other"), Rec(0, "same"),
                                Rec(0, "solo")}));
  // Key 1 allows equal texts, key 2 (the first letter) does not: "other"
  // keeps "o", the second "same" and "solo" collide with "s".
  Run({{30, true}, {1, false}});
  ASSERT_TRUE(IsamSuccess) << IsamError;
  const std::string dump3 = Rec(0, "same"), dump4 = Rec(0, "solo");
  EXPECT_EQ(ReadFile("DB.MSG"),
            "Key s\r\nwith the number 2 duplicate!\r\nData record - Dump follows\r\n\r\n" + dump3 +
                "\r\nKey s\r\nwith the number 2 duplicate!\r\nData record - Dump follows\r\n\r\n" +
                dump4 + "\r\n");
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "DB");
  ASSERT_TRUE(IsamSuccess);
  EXPECT_EQ(RecordsInUse(fb), 2);
  EXPECT_EQ(KeyEntries(fb, 1), (Entries{{"other", 2}, {"same", 1}}));
  EXPECT_EQ(KeyEntries(fb, 2), (Entries{{"o", 2}, {"s", 1}}));
  FileBlockClose(fb);
}

TEST_F(RebuildTest, WithDuplicatesAllowedNothingIsLogged) {
  WriteFile("DB.DAT", DataFile({Rec(0, "same"), Rec(0, "same"), Rec(0, "same")}));
  Run();
  ASSERT_TRUE(IsamSuccess);
  EXPECT_FALSE(Exists("DB.MSG"));
  EXPECT_EQ(LiveTexts(), (std::vector<std::string>{"same", "same", "same"}));
}

// Fails the nth file call (every n until a run sees no fault), then runs the
// rebuild again without faults: every live record is there, whatever was
// interrupted; while the save file exists the data file is refused at open.
TEST_F(RebuildTest, FailureAtEveryFileCallLosesNothing) {
  std::vector<std::string> records, want;
  for (int i = 0; i < 40; ++i) {
    std::string text = "record " + std::to_string(i);
    records.push_back(Rec(i % 5 == 3 ? -1 : 0, text));
    if (i % 5 != 3) want.push_back(text);
  }
  const std::string original = DataFile(records);
  FaultInjectingFileSystem faults(DefaultFileSystem());
  int failures = 0;
  enum Mode { Error, Sticky, ShortRead };
  for (Mode mode : {Error, Sticky, ShortRead}) {
    const bool sticky = mode == Sticky;
    for (long n = 1;; ++n) {
      std::filesystem::remove("DB.DAT");
      std::filesystem::remove("DB.IX");
      std::filesystem::remove("DB.SAV");
      WriteFile("DB.DAT", original);
      faults.Reset();
      if (mode == ShortRead) {
        // A read that stops early without an error, as a failing disk may.
        faults.CountOnly({FileOp::Read});
        faults.FailAt(n, 0, 10);
      } else {
        faults.CountOnly({});
        faults.FailAt(n, EIO, FaultInjectingFileSystem::npos, sticky);
      }
      faults.SetRecording(true);
      SetFileSystem(&faults);
      Run();
      SetFileSystem(nullptr);
      const bool fired = faults.Fired();
      std::string failedOp;
      for (const FileOpRecord& op : faults.Record())
        if (op.Failed && failedOp.empty()) failedOp = std::string(FileOpName(op.Op)) + " " + op.Path;
      if (!fired) {
        EXPECT_TRUE(IsamSuccess) << IsamError;
        break;
      }
      if (!IsamSuccess) {
        ++failures;
        // While the save file exists, the data file opens only when it is a
        // complete copy (a partial one stays marked unflushed).
        if (Exists("DB.SAV")) {
          std::vector<std::string> texts = LiveTexts();
          if (texts.size() != 1 || texts[0].rfind("<open failed", 0) != 0) {
            EXPECT_EQ(texts, want) << "partial copy opened, fault at call " << n
                                   << (sticky ? " (sticky)" : "") << " in " << failedOp;
          }
        } else {
          // The copy is complete and the old data gone: the keys may still be missing, so
          // the database opens only once every record has its keys.
          FileBlock* fb = nullptr;
          FileBlockOpen(fb, "DB");
          if (IsamSuccess) {
            EXPECT_EQ(KeyEntries(fb, 1).size(), want.size())
                << "opened with keys missing, fault at call " << n
                << (sticky ? " (sticky)" : "") << " in " << failedOp;
            FileBlockClose(fb);
          }
        }
      }
      Run();
      ASSERT_TRUE(IsamSuccess) << "rerun after fault at call " << n << ": " << IsamError;
      ASSERT_EQ(LiveTexts(), want) << "fault at call " << n << " mode " << mode << " in " << failedOp;
    }
  }
  EXPECT_GT(failures, 10);
}

}  // namespace
}  // namespace recstore
