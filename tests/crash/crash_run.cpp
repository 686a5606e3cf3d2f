// The crash program: kills the programs at random moments while they change the database and,
// after each kill, does what the user is told to do, then checks every acknowledged record.
//
// Each round runs one of four kinds of work in a child process and kills it with SIGKILL at a
// random moment: adding records (the add path of kard5: refdb::AddRecord and the counted flush),
// the index rebuild of MAINTENANCE (refdb::RebuildIndexes), the global subject change (the real
// screen, driven by keys on the headless console) and the real kard5rx. The recovery is the
// user's: while KARD5.SAV exists, run kard5rx again; a database refused as an interrupted
// rebuild is finished as kard5 offers; any other refused database goes to kard5rx, and after a
// repair the indexes are rebuilt. Then the database must open, pass the structure checker, hold
// every acknowledged record exactly once with its contents (its subject changed or not, as the
// global changes acknowledged so far say), no record that was never added, and a complete
// author key.
//
//   kard5_crash_run [seconds] [seed]     seconds default 4, or KARD5_CRASH_SECONDS
//
// Prints the kill points, the records acknowledged, lost, duplicated and damaged; exits 1 when
// any record was lost, duplicated or damaged or a recovery failed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/state.h"
#include "maint/global_change.h"
#include "recstore/checker.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/rebuild.h"
#include "refdb/record.h"
#include "tests/refdb/support.h"
#include "ui/headless.h"
#include "ui/window.h"

namespace {

namespace fs = std::filesystem;
using refdb::Field;
using refdb::Record;

const std::string Repair = KARD5RX_PATH;
constexpr const char* Subjects[2] = {"History", "Historia"};

// Record i as it is added; its subject is one of Subjects (or "Art").
Record Numbered(int i, const char* subject) {
  Record r{};
  char text[32];
  std::snprintf(text, sizeof text, "Author %07d", i);
  refdb::SetFieldText(r, Field::A1, text);
  refdb::SetFieldText(r, Field::T1, std::string("Title of ") + text);
  refdb::SetFieldText(r, Field::SU, i % 3 ? subject : "Art");
  refdb::SetFieldText(r, Field::DE, "term" + std::to_string(i % 97) + " w" + std::to_string(i));
  refdb::SetFieldText(r, Field::N1, std::string(60, static_cast<char>('a' + i % 26)));
  return r;
}

// What the records must be: those acknowledged, and the subject the acknowledged global
// changes left (unknown while a change was cut short).
struct Model {
  std::set<int> acknowledged;
  std::set<int> inFlight;  // adds that were under way at a kill: there or not
  int nextNumber = 0;
  int subject = 0;  // index into Subjects
  bool subjectKnown = true;
};

struct Figures {
  int kills = 0;
  std::map<std::string, int> killsByWork;
  long acknowledged = 0, lost = 0, duplicated = 0, damaged = 0, failedRecoveries = 0;
  long repairsRun = 0, rebuildsFinished = 0;
  long changesCompleted = 0, rebuildsCompleted = 0;  // acknowledged before the kill
};

// Runs kard5rx with Y; its exit code.
int RunRepair() {
  const pid_t pid = testsupport::SpawnProgram(Repair, "y");
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- the work of a round, in the child ---------------------------------------------------

void Ack(int fd, int value) {
  if (write(fd, &value, sizeof value) != sizeof value) _exit(5);
}

[[noreturn]] void AddWork(int fd, int first, const char* subject) {
  recstore::PageStackCreate(64);
  if (!refdb::OpenDatabase() && !refdb::CreateDatabase()) _exit(2);
  Ack(fd, -1);
  for (int i = first;; ++i) {
    Record r = Numbered(i, subject);
    std::int32_t n = 0;
    if (!refdb::AddRecord(r, n)) _exit(4);
    refdb::CountedFlush();
    Ack(fd, i);
  }
}

[[noreturn]] void RebuildWork(int fd) {
  recstore::PageStackCreate(recstore::DefaultPageBuffers);
  if (!refdb::OpenDatabase()) _exit(2);
  Ack(fd, -1);
  for (;;) {
    if (!refdb::RebuildIndexes(app::RecordBuffer)) _exit(4);
    Ack(fd, -2);
  }
}

// Changes the subject back and forth for ever: acknowledges -10 - to when a change to
// Subjects[to] begins and -20 - to when it is done and flushed.
[[noreturn]] void GlobalWork(int fd, int from) {
  recstore::PageStackCreate(recstore::DefaultPageBuffers);
  if (!refdb::OpenDatabase()) _exit(2);
  ui::HeadlessBackend& keys = ui::UseHeadless();
  Ack(fd, -1);
  for (int to = 1 - from;; from = to, to = 1 - to) {
    keys.PushKey('y');
    keys.PushText(Subjects[from]);
    keys.PushKey(13);
    keys.PushText(Subjects[to]);
    keys.PushKey(13);
    keys.PushKeys({'y', 'n'});
    keys.PushAction([fd, to] { Ack(fd, -10 - to); });
    keys.PushKey('y');
    keys.PushAction([fd, to] { Ack(fd, -20 - to); });
    keys.PushKey(' ');
    maint::GlobalSubjectChange(refdb::Database);
    for (; app::WindowCount > 0; --app::WindowCount) ui::CloseWindow();
  }
}

// ---- a round --------------------------------------------------------------------------------

enum class Work { Add, Rebuild, Global, Repair };
const char* WorkName(Work w) {
  switch (w) {
    case Work::Add: return "add";
    case Work::Rebuild: return "rebuild";
    case Work::Global: return "global change";
    case Work::Repair: return "kard5rx";
  }
  return "?";
}

// Runs the work and kills it after delayMs; the acknowledgements it sent.
std::vector<int> RunAndKill(Work work, Model& model, int delayMs) {
  std::vector<int> acks;
  if (work == Work::Repair) {
    const pid_t pid = testsupport::SpawnProgram(Repair, "y");
    if (pid < 0) return acks;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return acks;
  }
  int fds[2];
  if (pipe(fds) != 0) return acks;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (work == Work::Add) AddWork(fds[1], model.nextNumber, Subjects[model.subject]);
    if (work == Work::Rebuild) RebuildWork(fds[1]);
    GlobalWork(fds[1], model.subject);
  }
  close(fds[1]);
  std::string bytes;
  char buffer[4096];
  // The clock starts when the child has the database open.
  for (bool started = false; !started;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    started = bytes.size() >= sizeof(int);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 1) > 0) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  for (std::size_t at = 0; at + sizeof(int) <= bytes.size(); at += sizeof(int)) {
    int value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    acks.push_back(value);
  }
  // The model learns what was acknowledged; the change in flight at the kill may or may not be
  // there.
  if (work == Work::Add) {
    for (int i : acks)
      if (i >= 0) model.acknowledged.insert(i);
    int last = model.nextNumber - 1;
    for (int i : acks) last = std::max(last, i);
    model.nextNumber = last + 2;  // the add in flight keeps its number out of later adds
    model.inFlight.insert(last + 1);
  } else if (work == Work::Global) {
    for (int v : acks) {
      if (v <= -20) {
        model.subject = -20 - v;
        model.subjectKnown = true;
      } else if (v <= -10) {
        model.subjectKnown = false;  // a change under way: each record has either subject
      }
    }
  }
  return acks;
}

// ---- recovery and checking --------------------------------------------------------------------

bool Recover(Figures& figures) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (fs::exists("KARD5.SAV")) {
      ++figures.repairsRun;
      if (RunRepair() != 0) return false;
      recstore::PageStackCreate(recstore::DefaultPageBuffers);
      const bool rebuilt = refdb::OpenDatabase() && refdb::RebuildIndexes(app::RecordBuffer) &&
                           refdb::CloseDatabase();
      recstore::PageStackRelease();
      if (!rebuilt) return false;
      continue;
    }
    recstore::PageStackCreate(recstore::DefaultPageBuffers);
    if (refdb::OpenDatabase()) {
      refdb::CloseDatabase();
      recstore::PageStackRelease();
      return true;
    }
    const bool refusedAsUnclean = recstore::IsamError == 10010;
    if (refusedAsUnclean && recstore::IndexRebuildInterrupted(refdb::BaseName)) {
      ++figures.rebuildsFinished;
      const bool finished = refdb::FinishIndexRebuild(app::RecordBuffer);
      if (refdb::Database != nullptr) refdb::CloseDatabase();
      recstore::PageStackRelease();
      if (!finished) return false;
      continue;
    }
    recstore::PageStackRelease();
    if (!refusedAsUnclean && fs::exists("KARD5.DAT")) return false;
    // "Run KARD5Rx utility to rebuild the file", then the index rebuild it asks for.
    ++figures.repairsRun;
    if (RunRepair() != 0) return false;
    recstore::PageStackCreate(recstore::DefaultPageBuffers);
    const bool rebuilt = refdb::OpenDatabase() && refdb::RebuildIndexes(app::RecordBuffer) &&
                         refdb::CloseDatabase();
    recstore::PageStackRelease();
    if (!rebuilt) return false;
  }
  return false;
}

// Checks the database against the model; counts into the figures. Returns false when it could
// not be opened or its structure is unsound.
bool Check(const Model& model, Figures& figures, std::string& problem) {
  recstore::PageStackCreate(recstore::DefaultPageBuffers);
  if (!refdb::OpenDatabase()) {
    problem = "the recovered database is refused: " + std::to_string(recstore::IsamError);
    recstore::PageStackRelease();
    return false;
  }
  std::map<int, int> seen;
  long live = 0;
  for (std::int32_t r = 1; r < recstore::RecordSlots(refdb::Database); ++r) {
    Record rec{};
    recstore::RecordGet(refdb::Database, r, rec.data());
    if (!recstore::IsamSuccess || !refdb::RecordIsLive(rec)) continue;
    ++live;
    int i = -1;
    if (std::sscanf(refdb::FieldText(rec, Field::A1).c_str(), "Author %d", &i) != 1) {
      ++figures.damaged;
      problem = "slot " + std::to_string(r) + " holds no record that was added";
      continue;
    }
    bool matches = false;
    for (int s = 0; s < 2; ++s) {
      if (model.subjectKnown && s != model.subject && i % 3) continue;
      matches = matches || rec == Numbered(i, Subjects[s]);
    }
    if (!matches) {
      ++figures.damaged;
      problem = "record " + std::to_string(i) + " differs from what was added";
    }
    if (!model.acknowledged.count(i) && !model.inFlight.count(i)) {
      ++figures.damaged;
      problem = "record " + std::to_string(i) + " was never added";
    }
    ++seen[i];
  }
  for (int i : model.acknowledged) {
    if (!seen.count(i)) ++figures.lost;
  }
  for (const auto& [i, count] : seen) {
    if (count > 1) figures.duplicated += count - 1;
  }
  std::string structure;
  bool sound = recstore::CheckFileBlock(refdb::Database, structure);
  if (!sound) problem = "structure: " + structure;
  // Every live record has its author key.
  long authorEntries = 0;
  recstore::KeyRewind(refdb::Database, refdb::AuthorKeyNumber);
  for (;;) {
    std::int32_t r = 0;
    std::string text;
    recstore::KeyNext(refdb::Database, refdb::AuthorKeyNumber, r, text);
    if (!recstore::IsamSuccess) break;
    ++authorEntries;
  }
  if (authorEntries != live) {
    sound = false;
    problem = "key 1 holds " + std::to_string(authorEntries) + " entries for " +
              std::to_string(live) + " records";
  }
  refdb::CloseDatabase();
  recstore::PageStackRelease();
  return sound;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 4;
  if (const char* env = std::getenv("KARD5_CRASH_SECONDS")) seconds = std::atof(env);
  if (argc > 1) seconds = std::atof(argv[1]);
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 20261221u;
  std::mt19937 rng(seed);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };

  char pattern[] = "/tmp/kard5-crash-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const fs::path dir = pattern;
  const fs::path previous = fs::current_path();

  Figures figures;
  bool failed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  Model model;
  int roundInDatabase = 0;
  fs::current_path(dir);
  while (std::chrono::steady_clock::now() < end && !failed) {
    // A fresh database every twelve rounds keeps the rounds short.
    if (roundInDatabase == 12) {
      fs::current_path(previous);
      fs::remove_all(dir);
      fs::create_directory(dir);
      fs::current_path(dir);
      figures.acknowledged += static_cast<long>(model.acknowledged.size());
      model = Model{};
      roundInDatabase = 0;
    }
    ++roundInDatabase;
    const bool empty = model.acknowledged.empty();
    const Work work = empty ? Work::Add : static_cast<Work>(pick(0, 3));
    const int delay = work == Work::Add ? pick(1, 60) : pick(0, work == Work::Repair ? 120 : 250);
    const std::vector<int> acks = RunAndKill(work, model, delay);
    for (int v : acks) {
      if (v == -2) ++figures.rebuildsCompleted;
      if (v <= -20) ++figures.changesCompleted;
    }
    ++figures.kills;
    ++figures.killsByWork[WorkName(work)];
    if (!Recover(figures)) {
      ++figures.failedRecoveries;
      std::fprintf(stderr, "round %d (%s, killed after %d ms): the recovery failed\n", figures.kills,
                   WorkName(work), delay);
      failed = true;
      break;
    }
    std::string problem;
    const long before = figures.lost + figures.duplicated + figures.damaged;
    if (!Check(model, figures, problem) || figures.lost + figures.duplicated + figures.damaged > before) {
      std::fprintf(stderr, "round %d (%s, killed after %d ms): %s\n", figures.kills, WorkName(work),
                   delay, problem.empty() ? "records lost or duplicated" : problem.c_str());
      failed = true;
    }
  }
  figures.acknowledged += static_cast<long>(model.acknowledged.size());
  fs::current_path(previous);
  fs::remove_all(dir);

  std::printf("crash run: %d kill points (", figures.kills);
  bool first = true;
  for (const auto& [work, count] : figures.killsByWork) {
    std::printf("%s%s %d", first ? "" : ", ", work.c_str(), count);
    first = false;
  }
  std::printf("), %ld records acknowledged, %ld lost, %ld duplicated, %ld damaged; "
              "%ld repairs run, %ld interrupted rebuilds finished; before their kill %ld rebuilds "
              "and %ld global changes had completed\n",
              figures.acknowledged, figures.lost, figures.duplicated, figures.damaged,
              figures.repairsRun, figures.rebuildsFinished, figures.rebuildsCompleted,
              figures.changesCompleted);
  return failed || figures.lost + figures.duplicated + figures.damaged + figures.failedRecoveries > 0
             ? 1
             : 0;
}
