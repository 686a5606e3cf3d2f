// The printer: a print command that receives the text on its standard input.
//
// The command is the setting KARD5_PRINTER split on blanks (the program and its arguments, run
// directly, never through a shell, so nothing in the setting is interpreted beyond the split),
// or `lp` when KARD5_PRINTER is unset or blank and `lp` is on PATH. "Ready" means that the
// program can be started: it is an executable file, named by a path or found on PATH.
#include <fcntl.h>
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
#include "app/text_file.h"

namespace app {

namespace {

// The DOS programs' run-time error number for a failed write to a device.
constexpr int kDeviceWriteFault = 160;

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

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool PrinterReady(int printer) {
  if (printer != 0) return false;  // one printer only
  return !FindProgram(PrintCommand().front()).empty();
}

bool PrintLines(const std::vector<std::string>& lines) {
  std::vector<std::string> command = PrintCommand();
  std::string program = FindProgram(command.front());
  if (program.empty()) return false;

  int input[2];
  int report[2];  // closed by a successful exec; carries errno when exec fails
  if (pipe2(input, O_CLOEXEC) != 0) return false;
  if (pipe2(report, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return false;
  }
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv[0] = program.data();
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) {
    close(input[0]);
    close(input[1]);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // Standard output and error go nowhere: the screen belongs to the program.
    int null = open("/dev/null", O_RDWR);
    dup2(input[0], STDIN_FILENO);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    std::signal(SIGPIPE, SIG_DFL);
    execv(program.c_str(), argv.data());
    int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(input[0]);
  close(report[1]);
  int execError = 0;
  ssize_t got;
  do got = read(report[0], &execError, sizeof execError);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got > 0) {
    close(input[1]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return false;
  }

  std::string lineText;
  for (const std::string& line : lines) lineText += line + "\r\n";
  const std::string text = TextInFileForm(lineText);
  struct sigaction ignore, previous;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);
  bool written = WriteAll(input[1], text);
  int writeError = errno;
  close(input[1]);
  sigaction(SIGPIPE, &previous, nullptr);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!written)
    RunTimeError(kDeviceWriteFault, "device write fault: the print command " + command.front() +
                                        " stopped taking text (" + std::strerror(writeError) + ")");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string how = WIFEXITED(status) ? "ended with exit code " + NumberText(WEXITSTATUS(status))
                                        : "was ended by signal " + NumberText(WTERMSIG(status));
    RunTimeError(kDeviceWriteFault, "device write fault: the print command " + command.front() + " " + how);
  }
  return true;
}

}  // namespace app
