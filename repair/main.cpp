// kard5rx: rebuilds KARD5.DAT and KARD5.IX in the current directory from the
// live records of KARD5.DAT. Plain lines, one key. Exit code 0 after a
// repair, 1 when it failed or was refused (files it may not change, a
// database in use by another program) and nothing was changed.
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "recstore/isam.h"
#include "recstore/rebuild/rebuild.h"
#include "repair/plain_terminal.h"
#include "repair/repair.h"

namespace {

// The repair takes all the page buffers the programs use: far more than the
// six a key operation needs, so the tree of the key being built stays cached.
constexpr int PageBuffers = recstore::DefaultPageBuffers;

void Line(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

const cli::Program kKard5rx = {
    "kard5rx",
    "",
    "The repair utility: copies every live record of a damaged KARD5.DAT in the\n"
    "current directory into a fresh database (the old data file is kept as\n"
    "KARD5.SAV meanwhile), after one question. Rebuild the indexes in kard5\n"
    "afterwards (MAINTENANCE, REBUILD Indexes).\n",
    "",
    false,
};

}  // namespace

int main(int argc, char** argv) {
  cli::CommandLine line = cli::HandleCommandLine(kKard5rx, argc, argv);
  if (line.exit) return line.exitCode;
  if (recstore::PageStackCreate(PageBuffers) < recstore::MaxHeight || !recstore::IsamSuccess) {
    Line("GetPageStack failed. Not enough memory available");
    return 0;
  }
  utility::ClearScreen();
  Line("KARD5Rx (KARD database repair/rebuild utility)     FOR KARD 5.0 OR LATER!");
  std::string rule;
  for (int i = 0; i < 73; ++i) rule += "\u2500";
  Line(rule.c_str());
  Line("");
  Line("KARD5Rx will rebuild/repair a KARD5 database.  You should run this program");
  Line("if you suspect your database has become corrupted (due to disk failure or");
  Line("other uncommon problems).  If you have many EMPTY records in your KARD5.DAT");
  Line("file, KARD5Rx will eliminate them for you.");
  Line("");
  Line("The program will rebuild your database (ignoring records flagged for ");
  Line("deletion), then rebuild the index file structure.  You will need to run");
  Line("KARD5 when this process completes--selecting the 'REBUILD INDEXES' option");
  Line("on the Maintenance sub-menu.");
  Line("");
  // Before the question: what would make the repair fail half-way is found while nothing has
  // been changed yet.
  const std::string obstacle = recstore::RebuildObstacle("KARD5");
  if (!obstacle.empty()) {
    Line(("KARD5Rx cannot repair the database: " + obstacle + ".").c_str());
    Line("Nothing has been changed.");
    std::fflush(stdout);
    recstore::PageStackRelease();
    return 1;
  }
  recstore::DatabaseLockHold hold("KARD5");
  if (!hold.Held() && recstore::IsamError == recstore::DatabaseInUse) {
    Line(recstore::DatabaseInUseText().c_str());
    Line("End that program first. Nothing has been changed.");
    std::fflush(stdout);
    recstore::PageStackRelease();
    return 1;
  }
  std::fputs("Do you want to continue (y/n)? ", stdout);
  if (utility::UpperKey(utility::ReadOneKey()) != 'Y') {
    std::fflush(stdout);
    recstore::PageStackRelease();
    return 0;
  }
  std::fputs("\nWorking...", stdout);
  std::fflush(stdout);

  repair::RepairCallbacks callbacks([] {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  recstore::RebuildFileblock(
      "KARD5", repair::RecordLength, 5, repair::RepairKeyTable(), repair::RecordLength,
      [&](std::span<const std::uint8_t> record, int key) { return callbacks.BuildKey(record, key); },
      [&](std::span<const std::uint8_t> oldRecord, std::span<std::uint8_t> newRecord) {
        return callbacks.ConvertRecord(oldRecord, newRecord);
      });
  const bool failed = !recstore::IsamSuccess;
  if (failed)
    std::printf("Convert failed. IsamError = %u\n", static_cast<unsigned>(recstore::IsamError));
  std::printf("\n\nRecords added to new copy of database: %d\n\n",
              static_cast<int>(callbacks.RecordsTakenOver()));
  Line("Repair/rebuild complete. Now run KARD5 and immediately rebuild the index");
  Line("(select option [M] on the Main Menu (for maintenance), then press [R] (to");
  Line("rebuild the indexes). ");
  std::fflush(stdout);
  recstore::PageStackRelease();
  return failed ? 1 : 0;
}
