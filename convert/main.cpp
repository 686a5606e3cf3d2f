// k5up: converts the old data file KARD.DAT of the current directory into a
// new database KARD5.DAT / KARD5.IX without keys. Plain lines, one key.
//
// Nothing is replaced until the new database is complete: it is built beside
// the old one as KARD5NEW.DAT / KARD5NEW.IX and renamed into place (the index
// file first, so that a run stopped between the two renames leaves the old
// records with an empty index, which the index rebuild fills). Before the
// question the program checks that KARD.DAT is a regular file it can read,
// that no repair was interrupted (KARD5.SAV), that the database's files and
// directory may be changed and that no other program has the database open.
//
// Exit code 1 when KARD.DAT is missing or one of those checks fails, or when
// the new database could not be written (the old one is then as it was); a
// read error of KARD.DAT ends the program with a run-time error report and
// its error number as exit code, also leaving the old database alone; 0
// otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "cli/command_line.h"
#include "convert/old_format.h"
#include "recstore/file_layer.h"
#include "recstore/isam.h"
#include "refdb/keys.h"
#include "repair/plain_terminal.h"

namespace {

// About 24000 bytes of page buffers: the conversion adds no keys.
constexpr int PageBuffers = 9;
constexpr const char* OldFileName = "KARD.DAT";
constexpr const char* NewName = "KARD5";
// The new database while it is being built.
constexpr const char* BuildName = "KARD5NEW";

void Line(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

// KARD.DAT under that name or, copied from a DOS disk, under the same name in
// other letter case; empty when there is none (a directory does not count).
std::string FindOldDataFile() {
  return recstore::FileExists(OldFileName) ? recstore::ResolveFileName(OldFileName) : std::string();
}

// KARD.DAT read strictly in sequence, opened for reading only.
class FileSource final : public convert::OldDataSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  bool AtEnd() override {
    struct stat st {};
    return fstat(fd_, &st) != 0 || position_ >= st.st_size;
  }
  int Read(std::span<std::uint8_t, convert::OldRecordSize> block) override {
    std::size_t done = 0;
    while (done < block.size()) {
      ssize_t n = read(fd_, block.data() + done, block.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return recstore::DosErrorFromErrno(errno);
      if (n == 0) return convert::DiskReadError;
      done += static_cast<std::size_t>(n);
      position_ += n;
    }
    return 0;
  }

 private:
  int fd_;
  off_t position_ = 0;
};

const cli::Program kK5up = {
    "k5up",
    "",
    "The converter of the old data file: reads KARD.DAT in the current directory\n"
    "and writes its records into a new KARD5.DAT and KARD5.IX, after one question.\n"
    "KARD.DAT is kept. Rebuild the indexes in kard5 afterwards (MAINTENANCE,\n"
    "REBUILD Indexes).\n",
    "",
    false,
};

// The program's last words when it changes nothing: the lines, and exit code 1.
int Refuse(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) Line(line.c_str());
  std::fflush(stdout);
  recstore::PageStackRelease();
  return 1;
}

// What stands in the way of reading KARD.DAT or of replacing the database; empty when nothing.
std::string Obstacle(const std::string& oldName) {
  const recstore::FileTrouble oldTrouble = recstore::ExamineFile(oldName);
  if (oldTrouble != recstore::FileTrouble::None && oldTrouble != recstore::FileTrouble::NotWritable)
    return oldName + " " + recstore::FileTroubleText(oldTrouble) + ".";
  for (const std::string& file :
       {recstore::DataFileName(NewName), recstore::IndexFileName(NewName),
        recstore::DataFileName(BuildName), recstore::IndexFileName(BuildName)}) {
    const recstore::FileTrouble trouble = recstore::ExamineFile(file);
    if (trouble != recstore::FileTrouble::None && trouble != recstore::FileTrouble::Missing)
      return recstore::ResolveFileName(file) + " " + recstore::FileTroubleText(trouble) + ".";
  }
  if (!recstore::DirectoryWritable(recstore::DataFileName(NewName)))
    return "This directory does not let files be created, renamed or deleted (permission denied).";
  return {};
}

// Replaces the database by the one built beside it; false (status set) when a step failed.
bool PutInPlace() {
  for (const auto& [built, final] :
       {std::pair{recstore::IndexFileName(BuildName), recstore::IndexFileName(NewName)},
        std::pair{recstore::DataFileName(BuildName), recstore::DataFileName(NewName)}}) {
    recstore::IsamFile old;
    recstore::FileAssign(old, final);
    if (recstore::FileExists(final) && !recstore::FileErase(old)) return false;
    if (!recstore::FileRename(built, final)) return false;
  }
  return true;
}

void RemoveBuild() {
  for (const std::string& file : {recstore::DataFileName(BuildName), recstore::IndexFileName(BuildName)}) {
    recstore::IsamFile built;
    recstore::FileAssign(built, file);
    if (recstore::FileExists(file)) recstore::FileErase(built);
  }
}

}  // namespace

int main(int argc, char** argv) {
  cli::CommandLine line = cli::HandleCommandLine(kK5up, argc, argv);
  if (line.exit) return line.exitCode;
  if (recstore::PageStackCreate(PageBuffers) < recstore::MaxHeight || !recstore::IsamSuccess) {
    utility::ClearScreen();
    Line("Insufficient memory to run this application");
    Line("Minimum RAM: 334 K");
    return 0;
  }
  utility::ClearScreen();
  Line("K5UP.EXE - This utility converts a KARD.DAT file created by any version of");
  Line("KARD earlier than 5.00.");
  Line("");
  Line("You run this ONCE...after making a backup copy of your existing KARD.DAT ");
  Line("file.  It will read the records from your KARD.DAT file and create new ");
  Line("records with the proper structure for KARD5.DAT.");
  Line("");
  const std::string oldName = FindOldDataFile();
  if (oldName.empty()) {
    Line("");
    Line("KARD.DAT not in this sub-directory.");
    Line("Please move it here and try again. Halting.");
    std::fflush(stdout);
    recstore::PageStackRelease();
    return 1;
  }
  if (const std::string obstacle = Obstacle(oldName); !obstacle.empty())
    return Refuse({"", obstacle, "Nothing has been changed. Halting."});
  if (recstore::FileExists(recstore::FileNameWithExtension(recstore::DataFileName(NewName), "SAV")))
    return Refuse({"", "KARD5.SAV was found: a repair by KARD5Rx was interrupted.",
                   "Run KARD5Rx to finish it first. Nothing has been changed. Halting."});
  // Held from here to the end, so that no other program opens the database meanwhile.
  recstore::DatabaseLockHold hold(NewName);
  if (!hold.Held() && recstore::IsamError == recstore::DatabaseInUse) {
    return Refuse({"", recstore::DatabaseInUseText(),
                   "End that program first. Nothing has been changed. Halting."});
  }
  Line("");
  Line("KARD.DAT found.  You will need as much space on your disk as");
  Line("KARD.DAT now occupies to continue...actually a bit more since");
  Line("KARD5.DAT records have two additional 70 character fields.");
  Line("");
  std::fputs("Do you want to begin conversion now (y/n)? ", stdout);
  if (utility::UpperKey(utility::ReadOneKey()) != 'Y') {
    std::fflush(stdout);
    recstore::PageStackRelease();
    return 0;
  }
  Line("");
  utility::ClearScreen();
  Line("A * will appear as each record is processed.  When done, you will");
  Line("still have your KARD.DAT file, but a new KARD5.DAT file will also");
  Line("exist.   After you are satisfied with KARD 5.0, you may delete your");
  Line("KARD.DAT file.");
  Line("");
  Line("");
  std::fflush(stdout);

  recstore::FileBlock* fb = nullptr;
  recstore::FileBlockCreate(fb, BuildName, refdb::RecordSize, refdb::KeyCount,
                            refdb::DatabaseKeyTable());
  // The first failure of the new database: creating it, adding a record, closing it.
  std::uint16_t writeError = fb ? 0 : recstore::IsamError;

  int error = 0;
  const char* action = "opening";
  convert::ConversionResult result;
  // Not waiting for a writer if KARD.DAT has become a FIFO since the check.
  const int fd = open(oldName.c_str(), O_RDONLY | O_NONBLOCK);
  struct stat oldStat {};
  if (fd >= 0 && (fstat(fd, &oldStat) != 0 || !S_ISREG(oldStat.st_mode))) {
    close(fd);
    error = recstore::DosErrorFromErrno(EACCES);
  } else if (fd < 0) {
    error = recstore::DosErrorFromErrno(errno);
  } else {
    action = "reading";
    const bool toTerminal = isatty(STDOUT_FILENO);
    FileSource source(fd);
    result = convert::ConvertOldData(
        source,
        [&] {
          std::fputc('*', stdout);
          if (toTerminal) std::fflush(stdout);
        },
        [&](const refdb::Record& record) {
          std::int32_t r = 0;
          if (!fb || writeError != 0) return;
          recstore::RecordAdd(fb, r, record.data());
          if (!recstore::IsamSuccess) writeError = recstore::IsamError;
        });
    error = result.Error;
    close(fd);
  }
  if (fb) {
    recstore::FileBlockClose(fb);
    if (!recstore::IsamSuccess && writeError == 0) writeError = recstore::IsamError;
  }
  if (error == 0 && writeError == 0 && !PutInPlace()) writeError = recstore::IsamError;
  if (error != 0 || writeError != 0) RemoveBuild();
  Line("");

  if (error == 0 && writeError != 0) {
    std::printf("Error %u writing the new database: %s; conversion failed.\n",
                static_cast<unsigned>(writeError), recstore::IsamErrorText(writeError).c_str());
    Line("KARD5.DAT and KARD5.IX have not been replaced.");
    std::fflush(stdout);
    recstore::PageStackRelease();
    return 1;
  }
  if (error != 0) {
    // Nothing has been replaced; the report names the error and where the
    // reading stopped.
    if (error == convert::DiskReadError && fd >= 0)
      std::printf("Run-time error %d reading KARD.DAT: the file ends inside record %lld; "
                  "conversion stopped.\n",
                  error, static_cast<long long>(result.FailedRecord));
    else
      std::printf("Run-time error %d %s KARD.DAT; conversion stopped.\n", error, action);
    Line("KARD5.DAT and KARD5.IX have not been replaced.");
    std::fflush(stdout);
    recstore::PageStackRelease();
    return error > 255 ? 255 : error;
  }
  Line("Done. Conversion complete.  When you activate KARD5, please run the");
  Line("rebuild indexes option immediately...your index file (KARD5.IX) has");
  Line("been created but the records were not indexed by this conversion");
  Line("utility.");
  std::fflush(stdout);
  recstore::PageStackRelease();
  return 0;
}
