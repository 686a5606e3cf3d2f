/*
 * Runs another program as a child process and waits for it. Pointers turns string lists into the
 * arrays exec takes, and a pipe tells the parent whether the exec worked. The parent reads that
 * pipe first and calls waitpid second. RunChildOnTerminal puts the same run between suspending and
 * resuming the console. The two environment functions work on copies, so the process's own
 * environment stays unchanged until a caller passes a list to a run.
 */
#include "maint/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/ending.h"
#include "recstore/file_layer.h"
#include "ui/console.h"

extern char** environ;

namespace maint {

namespace {

// The result points into the strings of `texts`, so that vector must stay alive and unchanged
// until exec has run. Two texts give three elements, the last one null, which is how exec finds
// the end.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// SIGINT and SIGQUIT ignored for the lifetime of the object, as system() does while it waits.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  // A copy would restore the saved signal actions a second time, possibly after someone else had
  // set new ones.
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction interrupt_;
  struct sigaction quit_;
};

}  // namespace

bool ProcessEnvironment(std::vector<std::string>& entries) {
  entries.clear();
  if (environ == nullptr) return false;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return true;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& environment,
                                         const std::string& name, const std::string& value) {
  std::vector<std::string> result;
  result.reserve(environment.size() + 1);
  const std::string prefix = name + "=";
  bool replaced = false;
  for (const std::string& entry : environment) {
    // The "=" is part of the comparison, so PROMPT does not match an entry "PROMPTX=1".
    if (entry.compare(0, prefix.size(), prefix) == 0) {
      // Only the first match is replaced and later ones are dropped: A=1, B=2, A=3 with A set to 9
      // becomes A=9, B=2.
      if (!replaced) result.push_back(prefix + value);
      replaced = true;
    } else {
      result.push_back(entry);
    }
  }
  if (!replaced) result.push_back(prefix + value);
  return result;
}

int RunChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>* environment) {
  // Everything the child needs is prepared before the fork: after it, the child calls only
  // functions that are safe there.
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp;
  if (environment != nullptr) envp = Pointers(*environment);

  // The child reports a failed exec through this pipe; a successful exec closes it unseen.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return recstore::DosErrorFromErrno(errno);

  IgnoreInterrupts ignoring;
  // Pending output goes out now, ahead of anything the child writes.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Ignored signals and the signal mask survive exec, so the child has to undo them itself
    // before starting the program.
    struct sigaction standard;
    std::memset(&standard, 0, sizeof standard);
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGINT, &standard, nullptr);
    sigaction(SIGQUIT, &standard, nullptr);
    sigaction(SIGPIPE, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(report[0]);
    if (environment != nullptr)
      execve(program.c_str(), argv.data(), envp.data());
    else
      execv(program.c_str(), argv.data());
    // Reached only when exec failed; errno is saved before write can change it.
    int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    // Unlike exit, this runs no exit handlers and flushes no stdio buffers inherited from the
    // parent.
    _exit(127);
  }
  const int forkError = errno;
  // The parent's write end must be closed before the read below, or that read would never see the
  // end of the pipe after a successful exec.
  close(report[1]);
  int result = 0;
  if (pid < 0) {
    result = recstore::DosErrorFromErrno(forkError);
  } else {
    int execError = 0;
    ssize_t n;
    do {
      // Zero bytes mean the exec succeeded; a full int is the child's errno, for example ENOENT,
      // which becomes result 2.
      n = read(report[0], &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    int status = 0;
    // A child whose exec failed is collected here too, so it does not remain as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof execError)) result = recstore::DosErrorFromErrno(execError);
  }
  close(report[0]);
  return result;
}

int RunChildOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>* environment,
                       const std::string& announce) {
  ui::SuspendConsole();
  if (!announce.empty()) {
    std::fputs(announce.c_str(), stdout);
    std::fflush(stdout);
  }
  const int result = RunChildProgram(program, arguments, environment);
  ui::ResumeConsole();
  app::InstallInterruptKey(app::InterruptEndsProgram());
  return result;
}

}  // namespace maint
