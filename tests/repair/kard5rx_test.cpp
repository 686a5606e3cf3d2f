// The real kard5rx binary, run in a fresh directory with its key on standard
// input: its text, its exit code and the files it leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "recstore/file_layer.h"
#include "recstore/isam.h"
#include "refdb/keys.h"
#include "refdb/database.h"
#include "tests/recstore/other_process.h"
#include "tests/refdb/support.h"

namespace {

using refdb::Field;
using refdb::Record;
using testsupport::Entries;
using testsupport::Exists;
using testsupport::KeyEntries;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WriteFile;

// RunProgram starts this with execl, which does no PATH search, from inside the test's temporary
// directory. A bare name or a path relative to the build tree would not be found there, and the
// run would end with exit code 127.
const std::string Program = KARD5RX_PATH;

// Appends in a loop because std::string's repeat constructor takes a single char, while U+2500 is
// several bytes: in UTF-8 three, so the 73 dashes come to 219 bytes.
std::string Rule() {
  std::string s;
  for (int i = 0; i < 73; ++i) s += "\u2500";
  return s;
}

// Compared byte for byte, so the blank at the end of "flagged for " and the missing newline after
// the question both count. RunProgram joins standard output and standard error, so a stray message
// on either breaks the match.
const std::string Banner =
    "KARD5Rx (KARD database repair/rebuild utility)     FOR KARD 5.0 OR LATER!\n" + Rule() +
    "\n"
    "\n"
    "KARD5Rx will rebuild/repair a KARD5 database.  You should run this program\n"
    "if you suspect your database has become corrupted (due to disk failure or\n"
    "other uncommon problems).  If you have many EMPTY records in your KARD5.DAT\n"
    "file, KARD5Rx will eliminate them for you.\n"
    "\n"
    "The program will rebuild your database (ignoring records flagged for \n"
    "deletion), then rebuild the index file structure.  You will need to run\n"
    "KARD5 when this process completes--selecting the 'REBUILD INDEXES' option\n"
    "on the Maintenance sub-menu.\n"
    "\n"
    "Do you want to continue (y/n)? ";

// Builds the text expected after the question. An error of 0 leaves out the failure line; with
// keysBuilt false and error 10410 the text runs on as "Working...Convert failed. IsamError =
// 10410", because the newline after "Working..." comes only with keysBuilt.
std::string Completion(int records, bool keysBuilt, int error = 0) {
  std::string s = "\nWorking...";
  if (keysBuilt) s += "\n";
  if (error) s += "Convert failed. IsamError = " + std::to_string(error) + "\n";
  return s + "\n\nRecords added to new copy of database: " + std::to_string(records) +
         "\n\n"
         "Repair/rebuild complete. Now run KARD5 and immediately rebuild the index\n"
         "(select option [M] on the Main Menu (for maintenance), then press [R] (to\n"
         "rebuild the indexes). \n";
}

Record MakeRecord(const std::string& a1, const std::string& t1, const std::string& su,
                  const std::string& de) {
  // Zeroed first, so bytes outside the four fields do not differ between calls. The interrupted
  // repair test builds "One" twice and expects the two to count as one record.
  Record r{};
  refdb::SetFieldText(r, Field::A1, a1);
  refdb::SetFieldText(r, Field::T1, t1);
  refdb::SetFieldText(r, Field::SU, su);
  refdb::SetFieldText(r, Field::DE, de);
  return r;
}

class Kard5rxTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without its page stack.
  void SetUp() override { ASSERT_GE(recstore::PageStackCreate(12), 6); }
  // Closes whatever an assertion that returned early left open, and does so before the page stack
  // is released.
  void TearDown() override {
    recstore::FileBlockCloseAll();
    recstore::PageStackRelease();
  }

  // A database left as a killed program leaves it: records added, nothing
  // flushed (the unflushed marker set).
  void MakeDatabase(const std::vector<Record>& records, const std::vector<int>& deleted = {}) {
    ASSERT_TRUE(refdb::CreateDatabase());
    for (Record r : records) {
      std::int32_t n = 0;
      ASSERT_TRUE(refdb::AddRecord(r, n));
    }
    // The numbers are slots, counted from 1 in the order of adding, since the database is new. The
    // record is read back first because DeleteRecord takes its contents as well as its number.
    for (int n : deleted) {
      Record r{};
      recstore::RecordGet(refdb::Database, n, r.data());
      refdb::DeleteRecord(n, r);
    }
    // The bytes must be taken while the database is still open. CloseDatabase would leave a
    // properly closed pair of files, so the earlier bytes are written back over them afterwards.
    std::string dat = ReadFile("KARD5.DAT"), ix = ReadFile("KARD5.IX");
    refdb::CloseDatabase();
    WriteFile("KARD5.DAT", dat);
    WriteFile("KARD5.IX", ix);
  }

  // Returns the live records in slot order. Slot 0 is the header, and RecordSlots is an exclusive
  // bound that counts it: a file of 4000 bytes gives slots 1 to 3.
  std::vector<Record> LiveRecords() {
    std::vector<Record> out;
    recstore::FileBlock* fb = nullptr;
    recstore::FileBlockOpen(fb, "KARD5");
    EXPECT_TRUE(recstore::IsamSuccess) << recstore::IsamError;
    // The EXPECT above records a failure but does not stop, so a block that did not open has to be
    // caught here.
    if (!fb) return out;
    for (std::int32_t r = 1; r < recstore::RecordSlots(fb); ++r) {
      Record rec{};
      recstore::RecordGet(fb, r, rec.data());
      if (refdb::RecordIsLive(rec)) out.push_back(rec);
    }
    recstore::FileBlockClose(fb);
    return out;
  }

  // As a member it is made before SetUp and destroyed after TearDown, so the files are closed
  // before their directory is removed.
  testsupport::TempDir dir_;
};

TEST_F(Kard5rxTest, AnyKeyButYChangesNoFile) {
  MakeDatabase({MakeRecord("Smith", "Title", "", "")});
  const std::string dat = ReadFile("KARD5.DAT"), ix = ReadFile("KARD5.IX");
  // Includes a lone escape byte and an escape sequence of several bytes. With the empty string
  // RunProgram writes nothing and closes the pipe, so the program meets end of input instead of a
  // key.
  for (std::string key : {"n", "N", "\x1b", "q", "\x1b[A", ""}) {
    auto run = RunProgram(Program, key);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, Banner) << "key " << key;
    EXPECT_EQ(ReadFile("KARD5.DAT"), dat);
    EXPECT_EQ(ReadFile("KARD5.IX"), ix);
    EXPECT_FALSE(Exists("KARD5.SAV"));
  }
}

TEST_F(Kard5rxTest, RepairsAnUnflushedDatabase) {
  // Slot 2 is deleted below, so the blank record moves from slot 3 to 2 and the last from 4 to 3.
  // The literal "\x9A" "ber alles" is split because a hex escape would otherwise take in the
  // letters b and e as further digits.
  MakeDatabase({MakeRecord("Smith, John", "Printing in the West", "History", "art; maps"),
                MakeRecord("Jones", "Gone", "", ""),
                MakeRecord("", "", "", ""),  // blank but live: stays
                MakeRecord("m\x81ller, anna maria theresa", "\x9A" "ber alles", "Art",
                           ",  lead;word")},
               {2});
  // Checks the starting point: the files from MakeDatabase really are refused as unflushed.
  EXPECT_FALSE(refdb::OpenDatabase());
  EXPECT_EQ(recstore::IsamError, 10010);

  // The second pass repairs the result of the first, so it also shows that a sound database comes
  // through with the same three records.
  for (const char* key : {"y", "Y"}) {
    auto run = RunProgram(Program, key);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, Banner + Completion(3, true)) << key;
    EXPECT_FALSE(Exists("KARD5.SAV"));
    EXPECT_FALSE(Exists("KARD5.MSG"));
    ASSERT_EQ(LiveRecords().size(), 3u);
  }
  std::vector<Record> live = LiveRecords();
  EXPECT_EQ(refdb::FieldText(live[0], Field::A1), "Smith, John");
  EXPECT_TRUE(refdb::RecordIsBlank(live[1]));
  // One header block and three records of 1000 bytes; the deleted slot takes no space.
  EXPECT_EQ(ReadFile("KARD5.DAT").size(), 4000u);

  // The provisional keys: key 4 the first descriptor word, key 5 a prefix of A1.
  recstore::FileBlock* fb = nullptr;
  recstore::FileBlockOpen(fb, "KARD5");
  ASSERT_TRUE(recstore::IsamSuccess);
  // Keys are upper-cased, \x81 becoming \x9A, and key 1 is cut at 20 characters, so "maria
  // theresa" ends at "MARIA T". The blank record has an empty key, which sorts first.
  EXPECT_EQ(KeyEntries(fb, 1),
            (Entries{{"", 2}, {"M\x9ALLER, ANNA MARIA T", 3}, {"SMITH, JOHN", 1}}));
  // \x9A coming after P shows that key bytes are ordered as unsigned values.
  EXPECT_EQ(KeyEntries(fb, 2), (Entries{{"", 2}, {"PRINTING IN THE WEST", 1}, {"\x9A" "BER ALLES", 3}}));
  EXPECT_EQ(KeyEntries(fb, 3), (Entries{{"", 2}, {"ART", 3}, {"HISTORY", 1}}));
  // Leading commas and blanks are skipped and a semicolon ends the word: ",  lead;word" gives
  // LEAD, and "art; maps" gives ART without MAPS.
  EXPECT_EQ(KeyEntries(fb, 4), (Entries{{"", 2}, {"ART", 1}, {"LEAD", 3}}));
  // The same author text as key 1, but cut at 15 characters.
  EXPECT_EQ(KeyEntries(fb, 5), (Entries{{"", 2}, {"M\x9ALLER, ANNA MA", 3}, {"SMITH, JOHN", 1}}));
  recstore::FileBlockClose(fb);
}

// No records is a success, not a failure: no "Convert failed" line, a data file of just the header
// block, and an index file that is still made.
TEST_F(Kard5rxTest, AllDeletedLeavesAnEmptyDatabase) {
  MakeDatabase({MakeRecord("a", "", "", ""), MakeRecord("b", "", "", "")}, {1, 2});
  auto run = RunProgram(Program, "y");
  EXPECT_EQ(run.Output, Banner + Completion(0, false));
  EXPECT_EQ(ReadFile("KARD5.DAT").size(), 1000u);
  EXPECT_TRUE(Exists("KARD5.IX"));
  EXPECT_TRUE(LiveRecords().empty());
}

TEST_F(Kard5rxTest, NoDataFile) {
  auto run = RunProgram(Program, "y");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Output, Banner + Completion(0, false, 10410));
  EXPECT_FALSE(Exists("KARD5.DAT"));
  EXPECT_FALSE(Exists("KARD5.IX"));
}

TEST_F(Kard5rxTest, DamagedDataFiles) {
  Record good = MakeRecord("Good", "Record", "", "one two");
  std::string goodBytes(reinterpret_cast<const char*>(good.data()), 1000);
  std::string garbageLive(1000, '\xFF');  // every length byte 255
  // Four zero bytes at the start make the slot count as live despite the garbage behind them. The
  // \x7F block keeps its first four bytes nonzero and is dropped as deleted.
  std::memset(garbageLive.data(), 0, 4);
  std::string garbageDeleted(1000, '\x7F');
  std::string lyingHeader(1000, '\0');
  lyingHeader[8] = 1;  // claims one record
  lyingHeader[12] = 0x10;  // and a record length of 16
  lyingHeader[20] = 0;     // and a clean close
  struct Case {
    const char* name;
    std::string dat;
    int records;
  };
  // The expected counts follow from the file's length and not from the header, which claims one
  // record. The first case keeps good, garbageLive and good, so 3; in the second the last block is
  // one byte short and is dropped, leaving 1.
  const Case cases[] = {
      {"garbage slots", lyingHeader + goodBytes + garbageDeleted + garbageLive + goodBytes, 3},
      {"torn last block", lyingHeader + goodBytes + goodBytes.substr(0, 999), 1},
      {"header that lies", lyingHeader + goodBytes + goodBytes + goodBytes, 3},
      {"no whole header", std::string(500, '\0'), 0},
  };
  for (const Case& c : cases) {
    // A save file left from an earlier case would be taken as the source in place of the data
    // written here.
    std::filesystem::remove("KARD5.SAV");
    std::filesystem::remove("KARD5.IX");
    WriteFile("KARD5.DAT", c.dat);
    auto run = RunProgram(Program, "y");
    // A repair that failed says so in its exit code too.
    EXPECT_EQ(run.ExitCode, c.records == 0 ? 1 : 0) << c.name;
    // In this table 0 stands for a repair that fails, here with error 10070, and not for an empty
    // result.
    if (c.records == 0) {
      EXPECT_EQ(run.Output, Banner + Completion(0, false, 10070)) << c.name;
      continue;
    }
    EXPECT_EQ(run.Output, Banner + Completion(c.records, true)) << c.name;
    std::vector<Record> live = LiveRecords();
    ASSERT_EQ(live.size(), static_cast<std::size_t>(c.records)) << c.name;
  }
}

// The save file is the source. The partial copy is a header and one zeroed slot, and that slot
// must not add a third record.
TEST_F(Kard5rxTest, StartsAgainFromTheSaveFile) {
  MakeDatabase({MakeRecord("One", "", "", ""), MakeRecord("Two", "", "", "")});
  std::filesystem::rename("KARD5.DAT", "KARD5.SAV");
  WriteFile("KARD5.DAT", std::string(1000, '\0') + std::string(1000, '\0'));  // a partial copy
  auto run = RunProgram(Program, "y");
  EXPECT_EQ(run.Output, Banner + Completion(2, true));
  EXPECT_FALSE(Exists("KARD5.SAV"));
  ASSERT_EQ(LiveRecords().size(), 2u);
  EXPECT_EQ(refdb::FieldText(LiveRecords()[1], Field::A1), "Two");
}

TEST_F(Kard5rxTest, AnInterruptedRepairKeepsWhatEitherFileHolds) {
  // The old data in KARD5.SAV; beside it a KARD5.DAT that is the stopped run's copy of one of
  // its records, with one record more added later (by a program that did not know).
  MakeDatabase({MakeRecord("One", "", "", ""), MakeRecord("Two", "", "", "")});
  std::filesystem::rename("KARD5.DAT", "KARD5.SAV");
  recstore::FileBlock* fb = nullptr;
  recstore::FileBlockCreate(fb, "KARD5", refdb::RecordSize, refdb::KeyCount, refdb::DatabaseKeyTable());
  ASSERT_TRUE(recstore::IsamSuccess);
  // Added straight to this block with RecordAdd and without any key calls; the repair builds the
  // indexes anew.
  for (Record r : {MakeRecord("One", "", "", ""), MakeRecord("Three", "", "", "")}) {
    std::int32_t n = 0;
    recstore::RecordAdd(fb, n, r.data());
  }
  recstore::FileBlockClose(fb);
  // A multiset ignores the order of the slots but still counts repeats, so a second "One" would
  // fail the comparison.
  auto authors = [&] {
    std::multiset<std::string> out;
    for (const Record& r : LiveRecords()) out.insert(refdb::FieldText(r, Field::A1));
    return out;
  };
  auto run = RunProgram(Program, "y");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(authors(), (std::multiset<std::string>{"One", "Three", "Two"}));
  EXPECT_FALSE(Exists("KARD5.SAV"));

  // A copy that holds nothing more adds nothing: no record comes twice.
  const std::string data = ReadFile("KARD5.DAT");
  // Both files now hold the same three records; joining them blindly would give six.
  std::filesystem::copy_file("KARD5.DAT", "KARD5.SAV");
  run = RunProgram(Program, "y");
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(authors(), (std::multiset<std::string>{"One", "Three", "Two"}));
}

TEST_F(Kard5rxTest, ChangesNothingWhenItCouldNotFinish) {
  MakeDatabase({MakeRecord("One", "", "", "")});
  const std::string data = ReadFile("KARD5.DAT"), index = ReadFile("KARD5.IX");
  auto unchanged = [&](const std::string& what) {
    EXPECT_EQ(ReadFile("KARD5.DAT"), data) << what;
    EXPECT_EQ(ReadFile("KARD5.IX"), index) << what;
    EXPECT_FALSE(Exists("KARD5.SAV")) << what;
  };
  // A database another program has open.
  {
    testsupport::OtherProcess other([] {
      std::string identity;  // even a reader keeps the repair out
      return recstore::DatabaseLockTake("KARD5.DAT", true, false, identity);
    });
    // The run may start only once the other process holds its lock, otherwise the repair could get
    // in first.
    ASSERT_TRUE(other.Ready());
    auto run = RunProgram(Program, "y");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("KARD5.DAT is in use by another program ("), std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("End that program first. Nothing has been changed.\n"),
              std::string::npos);
    unchanged("in use");
  }
  // Files and a directory the user may not change (as an ordinary user: the tests run as root).
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    fs::path path;
    fs::perms perms;
    std::string line;
  };
  // The run under another user falls under the "others" bits. The directory case adds the execute
  // bits, so files inside can still be reached and only creating, renaming and deleting are
  // refused.
  const fs::perms readable = fs::perms::owner_read | fs::perms::others_read;
  const Case cases[] = {
      {"read-only data file", "KARD5.DAT", readable,
       "KARD5Rx cannot repair the database: KARD5.DAT cannot be written (permission denied)."},
      {"read-only index file", "KARD5.IX", readable,
       "KARD5Rx cannot repair the database: KARD5.IX cannot be written (permission denied)."},
      {"read-only directory", ".", readable | fs::perms::owner_exec | fs::perms::others_exec,
       "KARD5Rx cannot repair the database: the current directory does not let files be "
       "created, renamed or deleted (permission denied)."},
  };
  for (const Case& c : cases) {
    // Lifts the previous case's restriction, so that just one is in force per pass.
    fs::permissions(".", fs::perms::all);
    fs::permissions("KARD5.DAT", fs::perms::all);
    fs::permissions("KARD5.IX", fs::perms::all);
    fs::permissions(c.path, c.perms);
    // The inner run's output is captured in the child process, so it is printed again there for
    // the outer result to carry it, along with the exit code.
    auto run = testsupport::RunAsNobody([] {
      auto inner = RunProgram(Program, "y");
      std::fputs(inner.Output.c_str(), stdout);
      return inner.ExitCode;
    });
    EXPECT_EQ(run.ExitCode, 1) << c.name;
    EXPECT_NE(run.Output.find(c.line + "\nNothing has been changed.\n"), std::string::npos)
        << c.name << ":\n" << run.Output;
    // The refusal has to come before the question is asked.
    EXPECT_EQ(run.Output.find("Do you want"), std::string::npos) << c.name;
    fs::permissions(".", fs::perms::all);
    unchanged(c.name);
  }
}

}  // namespace
