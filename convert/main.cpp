// k5up: converts the old data file KARD.DAT of the current directory into a
// new database KARD5.DAT / KARD5.IX without keys. Plain lines, one key.
// Exit code 1 when KARD.DAT is missing; a read error of KARD.DAT ends the
// program with a run-time error report and its error number as exit code;
// 0 otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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
  recstore::FileBlockCreate(fb, "KARD5", refdb::RecordSize, refdb::KeyCount,
                            refdb::DatabaseKeyTable());

  int error = 0;
  const char* action = "opening";
  convert::ConversionResult result;
  const int fd = open(oldName.c_str(), O_RDONLY);
  if (fd < 0) {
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
          if (fb) recstore::RecordAdd(fb, r, record.data());
        });
    error = result.Error;
    close(fd);
  }
  if (fb) recstore::FileBlockClose(fb);
  Line("");

  if (error != 0) {
    // The records converted so far are in the closed database; the report
    // names the error and where the reading stopped.
    if (error == convert::DiskReadError && fd >= 0)
      std::printf("Run-time error %d reading KARD.DAT: the file ends inside record %lld; "
                  "conversion stopped.\n",
                  error, static_cast<long long>(result.FailedRecord));
    else
      std::printf("Run-time error %d %s KARD.DAT; conversion stopped.\n", error, action);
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
