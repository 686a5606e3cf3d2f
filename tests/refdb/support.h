// Test helpers shared by the refdb, repair and convert tests: a fresh
// temporary working directory per test, the key contents of an open
// fileblock as a list, raw file access, and running a program with its
// standard input fed from a string.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "recstore/isam.h"

namespace testsupport {

// Makes a fresh directory under the system temp folder and makes it the
// current directory; the destructor goes back and removes it.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kard5-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    char* made = mkdtemp(buf.data());
    if (made == nullptr) std::abort();
    path_ = made;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

using Entry = std::pair<std::string, std::int32_t>;
using Entries = std::vector<Entry>;

// Every entry of a key in order, walked with KeyRewind / KeyNext.
inline Entries KeyEntries(recstore::FileBlock* fb, int key) {
  Entries out;
  recstore::KeyRewind(fb, key);
  for (;;) {
    std::int32_t r = 0;
    std::string text;
    recstore::KeyNext(fb, key, r, text);
    if (!recstore::IsamSuccess) break;
    out.emplace_back(text, r);
  }
  return out;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }

struct ProgramResult {
  int ExitCode = -1;   // exit status, or 128 + signal
  std::string Output;  // standard output and standard error together
};

// Runs a program in the current directory with `input` on its standard input
// (a pipe, so the program reads one byte for its key).
inline ProgramResult RunProgram(const std::string& program, const std::string& input) {
  ProgramResult result;
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // A program that ends without reading its input (k5up without KARD.DAT)
  // may have closed the pipe before the write: that is EPIPE, not SIGPIPE.
  struct sigaction ignorePipe {}, previousPipe {};
  ignorePipe.sa_handler = SIG_IGN;
  sigemptyset(&ignorePipe.sa_mask);
  sigaction(SIGPIPE, &ignorePipe, &previousPipe);
  if (!input.empty()) {
    ssize_t ignored = write(in[1], input.data(), input.size());
    (void)ignored;
  }
  close(in[1]);
  sigaction(SIGPIPE, &previousPipe, nullptr);
  char buf[4096];
  for (;;) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    result.Output.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Starts a program in the current directory with `input` on its standard
// input and its output thrown away; returns its process id.
inline pid_t SpawnProgram(const std::string& program, const std::string& input) {
  int in[2];
  if (pipe(in) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  ssize_t ignored = write(in[1], input.data(), input.size());
  (void)ignored;
  close(in[1]);
  return pid;
}

}  // namespace testsupport
