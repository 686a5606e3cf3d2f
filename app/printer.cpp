#include "app/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/ending.h"
#include "app/text_file.h"
#include "ui/console.h"
#include "ui/cp437.h"
#include "ui/keys.h"

namespace app {

namespace {

// How long the loop waits for the command before it looks at the keyboard again.
constexpr int kPollMs = 50;
// How long an ended command gets to go after SIGTERM before SIGKILL.
constexpr int kTermGraceMs = 500;
// Output kept for the report of a failure.
constexpr std::size_t kKeptOutput = 4096;

// The process group of the command while it runs (its leader's pid), for the end of the
// program: a termination signal ends kard5 through std::exit, which runs EndRunningCommand.
pid_t runningCommand = 0;

std::vector<std::string> PrintCommand() {
  std::vector<std::string> words;
  const char* setting = std::getenv("KARD5_PRINTER");
  std::string text = setting != nullptr ? setting : "";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    std::size_t end = text.find_first_of(" \t", start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  if (words.empty()) words.push_back("lp");
  return words;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file that would run for a program name: itself when it holds a "/", else the first
// executable of that name in the PATH entries (an empty entry is the current directory).
std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
  const char* pathSetting = std::getenv("PATH");
  std::string path = pathSetting != nullptr ? pathSetting : "/usr/local/bin:/usr/bin:/bin";
  std::size_t at = 0;
  for (;;) {
    std::size_t colon = path.find(':', at);
    std::string dir = path.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string::npos) return "";
    at = colon + 1;
  }
}

// Ends the command's process group, SIGTERM first, and reaps the command.
void EndCommand(pid_t child) {
  kill(-child, SIGTERM);
  for (int waited = 0; waited < kTermGraceMs; waited += 10) {
    const pid_t done = waitpid(child, nullptr, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) {
      kill(-child, SIGKILL);  // what the command started and left behind
      return;
    }
    usleep(10 * 1000);
  }
  kill(-child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void EndRunningCommand() {
  if (runningCommand <= 0) return;
  const pid_t child = runningCommand;
  runningCommand = 0;
  EndCommand(child);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The first line of the output with something on it, code page 437, cut to fit the box.
std::string FirstLine(const std::string& output) {
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    std::string text = ui::Utf8ToCp437(line.substr(start));
    for (char& ch : text)
      if (static_cast<unsigned char>(ch) < 32) ch = ' ';
    return text.substr(0, MaxPrintMessage);
  }
  return "";
}

// Keeps SIGPIPE from ending the program while it writes to a command that stopped reading.
class IgnoreBrokenPipe {
 public:
  IgnoreBrokenPipe() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~IgnoreBrokenPipe() { sigaction(SIGPIPE, &previous_, nullptr); }
  IgnoreBrokenPipe(const IgnoreBrokenPipe&) = delete;
  IgnoreBrokenPipe& operator=(const IgnoreBrokenPipe&) = delete;

 private:
  struct sigaction previous_;
};

}  // namespace

bool PrinterReady(int printer) {
  if (printer != 0) return false;  // one printer only
  return !FindProgram(PrintCommand().front()).empty();
}

PrintResult PrintLines(const std::vector<std::string>& lines) {
  PrintResult result;
  std::vector<std::string> command = PrintCommand();
  std::string program = FindProgram(command.front());
  if (program.empty()) return result;

  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int report[2] = {-1, -1};  // closed by a successful exec; carries errno when exec fails
  auto closeAll = [&] {
    for (int* pair : {input, output, report}) {
      CloseFd(pair[0]);
      CloseFd(pair[1]);
    }
  };
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
      pipe2(report, O_CLOEXEC) != 0) {
    closeAll();
    return result;
  }
  std::vector<char*> argv;
  // The program gets its name as the setting gives it, as a shell would pass it: its messages
  // then read "lp: ..." rather than carry the directory it was found in.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  static bool cleanupRegistered = false;
  if (!cleanupRegistered) cleanupRegistered = std::atexit(EndRunningCommand) == 0;

  pid_t child = fork();
  if (child < 0) {
    closeAll();
    return result;
  }
  if (child == 0) {
    // A process group of its own: the command and whatever it starts end together, and a
    // Ctrl-C typed at the terminal reaches kard5 alone.
    setpgid(0, 0);
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ}) std::signal(signal, SIG_DFL);
    execv(program.c_str(), argv.data());
    int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  setpgid(child, child);  // also here, so that it holds before the first kill
  CloseFd(input[0]);
  CloseFd(output[1]);
  CloseFd(report[1]);
  int execError = 0;
  ssize_t got;
  do got = read(report[0], &execError, sizeof execError);
  while (got < 0 && errno == EINTR);
  CloseFd(report[0]);
  if (got > 0) {
    closeAll();
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return result;
  }
  runningCommand = child;

  std::string lineText;
  for (const std::string& line : lines) lineText += line + "\r\n";
  const std::string text = TextInFileForm(lineText);
  std::size_t written = 0;
  std::string kept;
  IgnoreBrokenPipe brokenPipe;
  fcntl(input[1], F_SETFL, fcntl(input[1], F_GETFL) | O_NONBLOCK);
  fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
  if (text.empty()) CloseFd(input[1]);

  ui::Console& console = ui::TheConsole();
  int status = 0;
  bool ended = false;
  for (;;) {
    pollfd fds[2];
    nfds_t count = 0;
    if (input[1] >= 0) fds[count++] = {input[1], POLLOUT, 0};
    if (output[0] >= 0) fds[count++] = {output[0], POLLIN, 0};
    const int ready = poll(fds, count, ended ? 0 : kPollMs);
    bool busy = false;
    if (ready > 0) {
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0) continue;
        busy = true;
        if (fds[i].fd == input[1]) {
          const ssize_t n = write(input[1], text.data() + written, text.size() - written);
          if (n > 0) written += static_cast<std::size_t>(n);
          // A command that stopped taking text is judged by how it ends.
          if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == text.size())
            CloseFd(input[1]);
        } else {
          char buffer[1024];
          const ssize_t n = read(output[0], buffer, sizeof buffer);
          if (n > 0 && kept.size() < kKeptOutput) kept.append(buffer, static_cast<std::size_t>(n));
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) CloseFd(output[0]);
        }
      }
    }
    if (!ended) {
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) {
        ended = true;
        runningCommand = 0;
      }
    }
    // Once the command has ended, what it wrote is read to the end, but no longer than that.
    if (ended && (output[0] < 0 || !busy)) break;
    if (busy) continue;
    if (!console.KeyPressed()) continue;
    const ui::KeyCode key = console.ReadKey();
    if (key == ui::KeyCtrlC) EndOnInterruptKey();
    if (key == ui::KeyEsc || key == ui::KeyTerminate) {
      closeAll();
      EndRunningCommand();
      result.Result = PrintResult::Outcome::Abandoned;
      return result;
    }
  }
  closeAll();

  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.Result = PrintResult::Outcome::Printed;
    return result;
  }
  result.Result = PrintResult::Outcome::Failed;
  result.Message = FirstLine(kept);
  if (result.Message.empty()) {
    const std::string how = WIFEXITED(status)
                                ? "ended with exit code " + NumberText(WEXITSTATUS(status))
                                : "was ended by signal " + NumberText(WTERMSIG(status));
    const std::string& name = command.front();
    const std::string shortName = name.substr(name.rfind('/') + 1);  // npos + 1 is 0
    result.Message = (ui::Utf8ToCp437(shortName) + " " + how).substr(0, MaxPrintMessage);
  }
  return result;
}

}  // namespace app
