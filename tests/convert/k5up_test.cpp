// The real k5up binary in a fresh directory: its text, exit codes and the
// database it leaves.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "convert/old_format.h"
#include "recstore/isam.h"
#include "refdb/keys.h"
#include "refdb/record.h"
#include "refdb/database.h"
#include "tests/recstore/other_process.h"
#include "tests/refdb/support.h"

namespace {

using testsupport::Exists;
using testsupport::KeyEntries;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WriteFile;

const std::string Program = K5UP_PATH;

// The tests compare the output as a whole, so the trailing spaces inside these texts count. A full
// run prints Intro, Found, Starting, the stars with a newline, then Done.
const std::string Intro =
    "K5UP.EXE - This utility converts a KARD.DAT file created by any version of\n"
    "KARD earlier than 5.00.\n"
    "\n"
    "You run this ONCE...after making a backup copy of your existing KARD.DAT \n"
    "file.  It will read the records from your KARD.DAT file and create new \n"
    "records with the proper structure for KARD5.DAT.\n"
    "\n";

const std::string Found =
    "\n"
    "KARD.DAT found.  You will need as much space on your disk as\n"
    "KARD.DAT now occupies to continue...actually a bit more since\n"
    "KARD5.DAT records have two additional 70 character fields.\n"
    "\n"
    "Do you want to begin conversion now (y/n)? ";

const std::string Starting =
    "\n"
    "A * will appear as each record is processed.  When done, you will\n"
    "still have your KARD.DAT file, but a new KARD5.DAT file will also\n"
    "exist.   After you are satisfied with KARD 5.0, you may delete your\n"
    "KARD.DAT file.\n"
    "\n"
    "\n";

const std::string Done =
    "Done. Conversion complete.  When you activate KARD5, please run the\n"
    "rebuild indexes option immediately...your index file (KARD5.IX) has\n"
    "been created but the records were not indexed by this conversion\n"
    "utility.\n";

// Builds a text field of width + 1 bytes: a length byte, the text, then filler. Text("Smith", 70)
// gives 71 bytes, with 5 in byte 0, the letters in bytes 1 to 5 and 0x5A in bytes 6 to 70. A text
// longer than width would lengthen the string and shift the fields after it.
std::string Text(const std::string& s, int width) {
  std::string f(static_cast<std::size_t>(width) + 1, '\x5A');  // leftovers behind the text
  f[0] = static_cast<char>(s.size());
  f.replace(1, s.size(), s);
  return f;
}

// Lays the fields end to end without gaps: 4 + 4 * 71 + 41 + 31 + 61 + 6 * 71 = 847 bytes. That
// has to equal convert::OldRecordSize, or the second and later records of a file would be read
// from the wrong offset. A status of 0 marks a live record; the tests use -1 and 5 for records the
// conversion must leave out.
std::string OldRecord(std::int32_t status, const std::string& author, const std::string& title) {
  std::string r(4, '\0');
  std::memcpy(r.data(), &status, 4);
  r += Text(author, 70) + Text(title, 70) + Text("Second line", 70) + Text("Pub", 70) +
       Text("QA76", 40) + Text("Subject", 30) + Text("art history", 60);
  for (int i = 1; i <= 6; ++i) r += Text("Note " + std::to_string(i), 70);
  return r;
}

// A header as long as one record comes first, so record n starts at n * OldRecordSize.
std::string OldFile(const std::vector<std::string>& records) {
  std::string f(convert::OldRecordSize, '\x11');
  for (const std::string& r : records) f += r;
  return f;
}

class K5upTest : public ::testing::Test {
 protected:
  // NewRecords opens the converted database inside the test process, and that needs a page stack;
  // k5up runs as a separate process and does not share it.
  void SetUp() override { ASSERT_GE(recstore::PageStackCreate(12), 6); }
  void TearDown() override {
    // Closes what a failed test may have left open before the page buffers are released.
    recstore::FileBlockCloseAll();
    recstore::PageStackRelease();
  }
  // The live records of the new database, which must open cleanly.
  std::vector<refdb::Record> NewRecords() {
    std::vector<refdb::Record> out;
    recstore::FileBlock* fb = nullptr;
    recstore::FileBlockOpen(fb, "KARD5");
    EXPECT_TRUE(recstore::IsamSuccess) << recstore::IsamError;
    // EXPECT_TRUE does not stop the function, so a failed open has to leave here before fb is
    // used.
    if (!fb) return out;
    // The conversion leaves indexing to a later rebuild, so each of the five keys must exist and
    // be empty.
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(KeyEntries(fb, k).empty()) << "key " << k;
    // Slot 0 holds no record, so equality means no slot is free or deleted: three records give
    // four slots with three in use.
    EXPECT_EQ(recstore::RecordsInUse(fb), recstore::RecordSlots(fb) - 1);
    for (std::int32_t r = 1; r < recstore::RecordSlots(fb); ++r) {
      refdb::Record rec{};
      recstore::RecordGet(fb, r, rec.data());
      out.push_back(rec);
    }
    recstore::FileBlockClose(fb);
    return out;
  }
  testsupport::TempDir dir_;
};

TEST_F(K5upTest, MissingOldFile) {
  mkdir("KARD.DAT", 0755);  // a directory of that name does not count
  // The program reads no key here: keys typed ahead, more than a pipe holds, stay unread.
  for (const std::string& typed : {std::string("y"), std::string(1 << 20, 'y')}) {
    auto run = RunProgram(Program, typed);
    // A missing input file is a failure, unlike answering no to the question, which exits with 0.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Output, Intro + "\nKARD.DAT not in this sub-directory.\n"
                                  "Please move it here and try again. Halting.\n");
    EXPECT_FALSE(Exists("KARD5.DAT"));
    EXPECT_FALSE(Exists("KARD5.IX"));
  }
}

TEST_F(K5upTest, AnyKeyButYEndsWithoutAFile) {
  WriteFile("KARD.DAT", OldFile({OldRecord(0, "a", "b")}));
  // A plain no, the Escape key, and input that ends without a key.
  for (std::string key : {"n", "\x1b", ""}) {
    auto run = RunProgram(Program, key);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, Intro + Found);
    EXPECT_FALSE(Exists("KARD5.DAT"));
  }
}

TEST_F(K5upTest, ConvertsLiveRecordsInOrder) {
  // The statuses are 0, -1, 0, 5 and 0, so records 1, 3 and 5 are live and must arrive in that
  // order as recs[0] to recs[2].
  const std::string old = OldFile({OldRecord(0, "Smith", "First"), OldRecord(-1, "Gone", "x"),
                                   OldRecord(0, "", ""), OldRecord(5, "Gone", "y"),
                                   OldRecord(0, "Jones", "Third")});
  WriteFile("kard.dat", old);  // copied from a DOS disk in lower case
  for (const char* key : {"y", "Y"}) {  // a second run replaces the first run's database
    auto run = RunProgram(Program, key);
    EXPECT_EQ(run.ExitCode, 0);
    // A star is printed for each record read, not each one converted: five stars for three new
    // records.
    EXPECT_EQ(run.Output, Intro + Found + Starting + "*****\n" + Done);
    std::vector<refdb::Record> recs = NewRecords();
    // Must be an ASSERT, because the lines below index recs[0] to recs[2].
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(refdb::FieldText(recs[0], refdb::Field::A1), "Smith");
    EXPECT_EQ(refdb::FieldText(recs[0], refdb::Field::T2), "Second line");
    EXPECT_EQ(refdb::FieldText(recs[0], refdb::Field::N6), "Note 6");
    // The old record has no such field, so the conversion has to supply an empty one.
    EXPECT_EQ(refdb::FieldText(recs[0], refdb::Field::A2), "");
    EXPECT_EQ(recs[0][563], ' ');
    EXPECT_EQ(recs[0][566], 0);
    // Four status bytes, the length byte and the five letters of Smith put the first leftover byte
    // at index 10.
    EXPECT_EQ(recs[0][4 + 1 + 5], 0x5A);  // leftovers behind A1 come along
    EXPECT_EQ(refdb::FieldText(recs[1], refdb::Field::A1), "");  // empty texts convert too
    EXPECT_EQ(refdb::FieldText(recs[2], refdb::Field::T1), "Third");
    // The source must be unchanged byte for byte, which also lets the second pass of the loop
    // convert it again.
    EXPECT_EQ(ReadFile("kard.dat"), old);
  }
}

TEST_F(K5upTest, HeaderOnly) {
  WriteFile("KARD.DAT", OldFile({}));
  auto run = RunProgram(Program, "y");
  EXPECT_EQ(run.ExitCode, 0);
  // With no records there are no stars, but their line is still ended.
  EXPECT_EQ(run.Output, Intro + Found + Starting + "\n" + Done);
  EXPECT_TRUE(NewRecords().empty());
}

TEST_F(K5upTest, FileCutShortStopsWithARunTimeError) {
  std::string old = OldFile({OldRecord(0, "Kept", "x"), OldRecord(0, "Cut", "y")});
  // Removes 400 of the second record's 847 bytes, so record 1 is whole and record 2 stops after
  // 447.
  old.resize(old.size() - 400);
  WriteFile("KARD.DAT", old);
  auto run = RunProgram(Program, "y");
  // The exit code is the run-time error number. Two stars appear because the star for record 2 is
  // printed although its read fails.
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_EQ(run.Output, Intro + Found + Starting + "**\n" +
                            "Run-time error 100 reading KARD.DAT: the file ends inside record 2; "
                            "conversion stopped.\n"
                            "KARD5.DAT and KARD5.IX have not been replaced.\n");
  // An incomplete conversion replaces nothing: there was no database, and there is none.
  EXPECT_FALSE(Exists("KARD5.DAT"));
  EXPECT_FALSE(Exists("KARD5.IX"));
  // The new database must not be left under this name either.
  EXPECT_FALSE(Exists("KARD5NEW.DAT"));

  // A database from an earlier run stays as it was.
  WriteFile("KARD.DAT", OldFile({OldRecord(0, "Earlier", "x")}));
  // A complete run first, so that there is a database whose bytes can be compared after the
  // failure.
  ASSERT_EQ(RunProgram(Program, "y").ExitCode, 0);
  const std::string data = ReadFile("KARD5.DAT"), index = ReadFile("KARD5.IX");
  WriteFile("KARD.DAT", std::string(100, '\0'));  // not even a header
  run = RunProgram(Program, "y");
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_NE(run.Output.find("Run-time error 100 reading KARD.DAT"), std::string::npos);
  EXPECT_EQ(ReadFile("KARD5.DAT"), data);
  EXPECT_EQ(ReadFile("KARD5.IX"), index);
}

// Runs k5up answering Y with a limit on the size of the files it writes: a full disk.
testsupport::ProgramResult RunWithFileSizeLimit(rlim_t bytes) {
  testsupport::ProgramResult result;
  int out[2];
  // A failed pipe returns the default result, which the caller's expectations then judge.
  if (pipe(out) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    int in[2];
    // One byte fits in the pipe's buffer, so the write does not block although nobody reads yet.
    // Closing the write end next makes the program see end of input after the y.
    if (pipe(in) != 0 || write(in[1], "y", 1) != 1) _exit(126);
    close(in[1]);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    // An ignored signal stays ignored across exec; with the default action the signal would kill
    // k5up before it could report anything.
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails as on a full disk
    // The limit is inherited through exec too. It applies to regular files, so the output sent
    // through the pipe is not cut.
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    execl(Program.c_str(), Program.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails.
    _exit(127);
  }
  // While the parent holds its own copy of the write end, the read loop would never see end of
  // file.
  close(out[1]);
  char buffer[4096];
  // The output is drained before waitpid; a child blocked on a full pipe would otherwise never
  // exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    result.Output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is reported as 128 plus the signal number, as shells do.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST_F(K5upTest, AFullDiskReportsFailureAndKeepsTheOldDatabase) {
  WriteFile("KARD.DAT", OldFile({OldRecord(0, "Earlier", "x")}));
  ASSERT_EQ(RunProgram(Program, "y").ExitCode, 0);
  const std::string data = ReadFile("KARD5.DAT"), index = ReadFile("KARD5.IX");
  // Forty new records of at least 1000 bytes each need 40000 bytes or more, well past the 20000
  // allowed below, so the limit strikes partway through the writing.
  std::vector<std::string> many(40, OldRecord(0, "Many", "y"));
  WriteFile("KARD.DAT", OldFile(many));
  auto run = RunWithFileSizeLimit(20000);
  // A write failure exits with 1; 100 is the code for a source that cannot be read to its end.
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Output.find("writing the new database"), std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find("Conversion complete"), std::string::npos);
  EXPECT_EQ(ReadFile("KARD5.DAT"), data);
  EXPECT_EQ(ReadFile("KARD5.IX"), index);
  // The partly written files must be removed, not just left unused.
  EXPECT_FALSE(Exists("KARD5NEW.DAT"));
  EXPECT_FALSE(Exists("KARD5NEW.IX"));
}

TEST_F(K5upTest, RefusesBeforeTheQuestionWhenItCouldNotFinish) {
  WriteFile("KARD.DAT", OldFile({OldRecord(0, "Earlier", "x")}));
  ASSERT_EQ(RunProgram(Program, "y").ExitCode, 0);
  const std::string data = ReadFile("KARD5.DAT");
  // make puts the obstacle in place and undo takes it away. The cases share one directory, so undo
  // has to restore it fully for the next case to meet only its own obstacle.
  struct Case {
    const char* name;
    std::function<void()> make, undo;
    const char* line;
  };
  const Case cases[] = {
      {"a FIFO as KARD.DAT",
       [] {
         std::filesystem::rename("KARD.DAT", "KARD.OLD");
         // Inside a lambda, ASSERT_EQ returns from the lambda only; the loop below still runs the
         // program.
         ASSERT_EQ(mkfifo("KARD.DAT", 0666), 0);
       },
       [] {
         std::filesystem::remove("KARD.DAT");
         std::filesystem::rename("KARD.OLD", "KARD.DAT");
       },
       "KARD.DAT is a named pipe (FIFO), not a file."},
      {"an interrupted repair", [] { WriteFile("KARD5.SAV", ""); },
       [] { std::filesystem::remove("KARD5.SAV"); },
       "KARD5.SAV was found: a repair by KARD5Rx was interrupted."},
      {"an index file that is a directory",
       [] {
         std::filesystem::rename("KARD5.IX", "KARD5.OLD");
         std::filesystem::create_directory("KARD5.IX");
       },
       [] {
         std::filesystem::remove("KARD5.IX");
         std::filesystem::rename("KARD5.OLD", "KARD5.IX");
       },
       "KARD5.IX is a directory, not a file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    auto run = RunProgram(Program, "y");
    EXPECT_EQ(run.ExitCode, 1);
    // The newlines on both sides require the message to be a line of its own.
    EXPECT_NE(run.Output.find(std::string("\n") + c.line + "\n"), std::string::npos) << run.Output;
    // The y was already waiting in the input, so a missing question shows that the refusal came
    // first.
    EXPECT_EQ(run.Output.find("Do you want"), std::string::npos);
    EXPECT_EQ(ReadFile("KARD5.DAT"), data);
    c.undo();
  }

  // A database that another program has open.
  testsupport::OtherProcess other([] { return refdb::OpenDatabase(); });
  // Without waiting until the other process has the database open, k5up might run first and find
  // it free.
  ASSERT_TRUE(other.Ready());
  auto run = RunProgram(Program, "y");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Output.find("KARD5.DAT is in use by another program ("), std::string::npos)
      << run.Output;
  EXPECT_NE(run.Output.find("process " + std::to_string(other.Pid()) + ")."), std::string::npos);
  // The database must be free again, or the next run could be refused as in use and never get to
  // the permissions.
  other.Release();
  EXPECT_EQ(ReadFile("KARD5.DAT"), data);

  // Files the user may not change (as an ordinary user: the tests run as root).
  std::filesystem::permissions(".", std::filesystem::perms::all);
  // The directory is open to all and the file readable, so only the missing write permission
  // stands in the way. Root would pass over these bits, hence the run as another user.
  std::filesystem::permissions("KARD5.DAT", std::filesystem::perms::owner_read |
                                                std::filesystem::perms::others_read);
  auto asUser = testsupport::RunAsNobody([] {
    auto inner = RunProgram(Program, "y");
    // Passes the inner program's output and exit code on, so that asUser carries them.
    std::fputs(inner.Output.c_str(), stdout);
    return inner.ExitCode;
  });
  EXPECT_EQ(asUser.ExitCode, 1);
  EXPECT_NE(asUser.Output.find("KARD5.DAT cannot be written (permission denied)."), std::string::npos)
      << asUser.Output;
  EXPECT_EQ(ReadFile("KARD5.DAT"), data);
}

}  // namespace
