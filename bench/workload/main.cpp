// kard5_workload: the shared benchmark workload (phases W1..W6) done with this project's
// reference database and record store engine.
//
//   kard5_workload [--buffers N] [--w1-flush none|counted] REFS.TXT QUERIES.TXT [WORKDIR]
//
// REFS.TXT and QUERIES.TXT are the generator's files. WORKDIR (default ".") receives
// KARD5.DAT, KARD5.IX, AUTHLIST.TXT (W5) and KEYWORD.TXT (W6), replacing any from an
// earlier run. Prints "# ..." comment lines (settings, sizes) and one line per phase,
// phase<TAB>seconds<TAB>detail, in the form of the SQLite baseline, so that the two
// outputs can be set side by side. The counts in the details are taken after a phase's
// clock has stopped where the phase itself does not count them (the key entries of W1 and
// W2, the lines and bytes of W5).
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/record_text.h"
#include "app/state.h"
#include "app/text_file.h"
#include "bench/workload/felt_scan.h"
#include "bench/workload/workload.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/rebuild.h"
#include "report/listings.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kard5_workload: %s\n", what.c_str());
  std::exit(1);
}

// The processor time of this process (user and system), in seconds.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A phase's clock. The line shows the elapsed seconds, as the baseline's; the detail ends with
// the processor seconds (cpu=), which tell a loaded machine's waiting from the work.
class Phase {
 public:
  explicit Phase(const char* name) : name_(name) {}
  // Stops the clock; the detail may be computed afterwards.
  void Stop() {
    seconds_ = std::chrono::duration<double>(Clock::now() - start_).count();
    cpu_ = CpuSeconds() - cpuStart_;
  }
  void Print(const std::string& detail) const {
    std::printf("%s\t%.3f\t%s cpu=%.3f\n", name_, seconds_, detail.c_str(), cpu_);
    std::fflush(stdout);
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
  double cpuStart_ = CpuSeconds();
  const char* name_;
  double seconds_ = 0;
  double cpu_ = 0;
};

long long FileBytes(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Lines of a written text file: its line feeds.
long CountLines(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  long lines = 0;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    for (std::size_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
  std::fclose(f);
  return lines;
}

std::string KeyDetail(const workload::KeyCount& c) { return std::to_string(c.Entries); }

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", s);
  return text;
}

// A text no generated reference holds.
constexpr const char* kNoMatchQuery = "QXZJ QXZJ";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  int buffers = recstore::DefaultPageBuffers;
  workload::AddFlush flush = workload::AddFlush::None;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--buffers" && i + 1 < argc) {
      buffers = std::atoi(argv[++i]);
    } else if (a == "--w1-flush" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v == "none") flush = workload::AddFlush::None;
      else if (v == "counted") flush = workload::AddFlush::Counted;
      else Fail("--w1-flush takes none or counted");
    } else {
      args.push_back(a);
    }
  }
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr,
                 "usage: %s [--buffers N] [--w1-flush none|counted] REFS.TXT QUERIES.TXT "
                 "[WORKDIR]\n",
                 argv[0]);
    return 2;
  }
  const std::string dir = args.size() > 2 ? args[2] + "/" : "";

  Phase load("load");
  std::vector<workload::InputRecord> references;
  workload::QuerySet queries;
  std::string error;
  if (!workload::LoadReferences(args[0], references, error)) Fail(error);
  if (!workload::LoadQueries(args[1], queries, error)) Fail(error);
  load.Stop();
  load.Print("records=" + std::to_string(references.size()) +
             " w3_queries=" + std::to_string(queries.AuthorPrefixes.size()) +
             " w4_queries=" + std::to_string(queries.Texts.size()) +
             " (parsing only, not a workload phase)");

  const int made = recstore::PageStackCreate(buffers);
  if (!recstore::IsamSuccess) Fail("no page stack of " + std::to_string(buffers) + " buffers");
  refdb::BaseName = dir + refdb::DefaultBaseName;
  const std::string dataFile = recstore::DataFileName(refdb::BaseName);
  const std::string indexFile = recstore::IndexFileName(refdb::BaseName);
  std::remove(recstore::DialogFileName(refdb::BaseName).c_str());
  if (!refdb::CreateDatabase())
    Fail("cannot create " + dataFile + ": " + recstore::IsamErrorText(recstore::IsamError));

  std::printf("# kard5 record store: page stack of %d buffers (one index page of any key each; "
              "pages of %d..%d bytes on disk); records %d bytes; files %s, %s\n",
              made, recstore::PageSize * refdb::SortKeyLength + 564,
              recstore::PageSize * refdb::SubjectKeyLength + 564, refdb::RecordSize,
              dataFile.c_str(), indexFile.c_str());
  std::printf("# W1 flush policy: %s; then one flush of everything (as on closing), inside W1; "
              "every flush commits (fsync) both files\n",
              flush == workload::AddFlush::None
                  ? "none between adds (the ADD screen flushes nothing)"
                  : "CountedFlush after every add (every fifth flushes everything)");
  std::printf("# build: %s, %s; reads of records and index pages are copies from a shared "
              "read-only mapping of each file (read calls where it cannot serve); a record is "
              "one pwrite when it is written, index pages written back and new index rows "
              "(their disk space reserved at once) wait in memory for the next flush, and "
              "go to the file on a thread whenever 256 MiB wait; no cache of "
              "records of its own\n",
              KARD5_BUILD_TYPE, KARD5_COMPILER);

  {
    Phase ph("W1");
    const workload::AddResult added = workload::AddReferences(references, flush);
    ph.Stop();
    if (added.Error != 0)
      Fail("RecordAdd failed after " + std::to_string(added.Added) + " records: " +
           recstore::IsamErrorText(added.Error));
    const workload::KeyCount terms = workload::CountKeyEntries(refdb::TermKeyNumber);
    ph.Print("records=" + std::to_string(added.Added) + " key4_entries=" + KeyDetail(terms) +
             (added.OutOfOrder ? " out_of_order=" + std::to_string(added.OutOfOrder) : "") +
             " (refdb::AddRecord per record; flush at the end " + Seconds(added.FlushSeconds) + " s)");
  }

  {
    Phase ph("W2");
    const bool rebuilt = refdb::RebuildIndexes(app::RecordBuffer);
    ph.Stop();
    if (!rebuilt) Fail("the rebuild could not open the database again");
    const long n = static_cast<long>(references.size());
    const workload::KeyCount k1 = workload::CountKeyEntries(refdb::AuthorKeyNumber);
    const workload::KeyCount k2 = workload::CountKeyEntries(refdb::TitleKeyNumber);
    const workload::KeyCount k3 = workload::CountKeyEntries(refdb::SubjectKeyNumber);
    const workload::KeyCount k4 = workload::CountKeyEntries(refdb::TermKeyNumber);
    const std::string keys13 =
        k1.Entries == n && k2.Entries == n && k3.Entries == n
            ? "3x" + std::to_string(n)
            : KeyDetail(k1) + "+" + KeyDetail(k2) + "+" + KeyDetail(k3);
    ph.Print("key1-3_entries=" + keys13 + " key4_entries=" + KeyDetail(k4) +
             " (refdb::RebuildIndexes)");
  }

  {
    Phase ph("W3");
    const workload::PrefixSearchResult res = workload::SearchAuthorPrefixes(queries.AuthorPrefixes);
    ph.Stop();
    ph.Print("queries=" + std::to_string(queries.AuthorPrefixes.size()) +
             " matches=" + std::to_string(res.Matches) +
             " field_bytes_read=" + std::to_string(res.FieldBytes) +
             " mismatches=" + std::to_string(res.Mismatches));
  }

  {
    Phase ph("W4");
    const workload::TextScanResult res = workload::CountRecordsContaining(queries.Texts);
    ph.Stop();
    long matches = 0;
    std::string counts;
    for (long c : res.Counts) {
      matches += c;
      counts += (counts.empty() ? "" : ",") + std::to_string(c);
    }
    ph.Print("queries=" + std::to_string(queries.Texts.size()) +
             " matches=" + std::to_string(matches) +
             " mismatches=" + std::to_string(res.Mismatches) + " counts=" + counts);
  }

  {
    // The felt scan beside the engine's plain read (no SQLite counterpart): a full search with
    // no match, its screen loop on the headless console, should cost little more than reading.
    Phase read("R0");
    const long live = workload::ReadEveryRecord();
    read.Stop();
    read.Print("records=" + std::to_string(live) + " (RecordGet of every slot)");
    Phase scan("S0");
    const workload::FeltScanResult res = workload::FeltFullScan(kNoMatchQuery);
    scan.Stop();
    if (!res.Error.empty()) Fail("felt scan: " + res.Error);
    scan.Print("examined=" + std::to_string(res.Examined) +
               " end_of_file=" + (res.Ended ? "yes" : "no") +
               " frames=" + std::to_string(res.Frames) +
               " (search::FieldSearch FULL, no match, headless console)");
  }

  {
    const std::string path = dir + "AUTHLIST.TXT";
    Phase ph("W5");
    long records = 0;
    {
      // The export menu's author listing: key 5 refilled in author-and-title order, then
      // walked.
      app::TextFileWriter out(path, app::TextFileWriter::Mode::Create);
      records = report::WriteListing(exports::Reports(), refdb::SortKeyNumber, "NONE", out);
      out.Close();
    }
    ph.Stop();
    ph.Print("records=" + std::to_string(records) +
             " lines=" + std::to_string(CountLines(path)) +
             " bytes=" + std::to_string(FileBytes(path)) + " file=AUTHLIST.TXT");
  }

  {
    const std::string path = dir + "KEYWORD.TXT";
    Phase ph("W6");
    report::TermListCounts res;
    {
      app::TextFileWriter out(path, app::TextFileWriter::Mode::Create);
      res = report::WriteTermList(out);
      out.Close();
    }
    ph.Stop();
    ph.Print("terms=" + std::to_string(res.Terms) + " entries=" + std::to_string(res.Entries) +
             " bytes=" + std::to_string(FileBytes(path)) + " file=KEYWORD.TXT");
  }

  if (!refdb::CloseDatabase()) Fail("close: " + recstore::IsamErrorText(recstore::IsamError));
  recstore::PageStackRelease();
  std::printf("# database size after W6: %lld bytes (%s %lld, %s %lld)\n",
              FileBytes(dataFile) + FileBytes(indexFile), dataFile.c_str(), FileBytes(dataFile),
              indexFile.c_str(), FileBytes(indexFile));
  return 0;
}
