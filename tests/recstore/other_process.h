// Test helpers for what another process does to the same files at the same time: a child that
// takes hold of something (a database open, a lock) and keeps it until it is told to let go or
// is killed, and a child that runs a step as an ordinary user (the tests run as root, for whom
// every file may be written).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testsupport {

// A forked child that runs `takeHold` (true: it holds what it should), tells the parent, and
// then waits until Release() or the destructor lets it go (it then runs `letGo`) or Kill()
// ends it with SIGKILL. Ready() tells whether the hold was taken.
class OtherProcess {
 public:
  explicit OtherProcess(const std::function<bool()>& takeHold,
                        const std::function<void()>& letGo = {}) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      const char answer = takeHold() ? 'Y' : 'N';
      if (write(ready[1], &answer, 1) != 1) _exit(3);
      char ignored;
      while (read(release[0], &ignored, 1) > 0) {
      }
      if (letGo) letGo();
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    releaseFd_ = release[1];
    char answer = 0;
    ready_ = read(ready[0], &answer, 1) == 1 && answer == 'Y';
    close(ready[0]);
  }
  ~OtherProcess() { Release(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  bool Ready() const { return ready_; }
  pid_t Pid() const { return pid_; }

  // Lets the child go and waits for its end; its exit code.
  int Release() {
    if (pid_ <= 0) return -1;
    if (releaseFd_ >= 0) close(releaseFd_);
    releaseFd_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Release();
  }

 private:
  pid_t pid_ = -1;
  int releaseFd_ = -1;
  bool ready_ = false;
};

// The user id of "nobody", for the permission cases.
inline constexpr uid_t NobodyId = 65534;

// Runs `step` in a forked child whose user is nobody; the child's standard output and error
// (and whatever `step` writes to fd 1) come back as the text, the return value of `step` as the
// exit code (128 + signal when it was killed). The current directory must be open to nobody.
struct StepResult {
  int ExitCode = -1;
  std::string Output;
};
inline StepResult RunAsNobody(const std::function<int()>& step) {
  StepResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[1]);
    if (setgid(NobodyId) != 0 || setuid(NobodyId) != 0) _exit(126);
    const int code = step();
    fflush(stdout);
    _exit(code);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    result.Output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace testsupport
