// A private tmux server running one program in an 80 x 25 pane, for the end-to-end tests.
//
// Each session has its own socket name (tmux -L), its own working directory and no user
// configuration, so tests neither see nor disturb another tmux. The pane is read with
// capture-pane and typed at with send-keys; WaitFor polls the pane until a text shows up, so no
// test depends on fixed sleeps. The destructor kills the server.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace e2e {

// Runs a command line through the shell and returns what it printed.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int result = pclose(pipe);
  if (status != nullptr) *status = result;
  return output;
}

inline bool HaveTmux() {
  int status = -1;
  Shell("tmux -V", &status);
  return status == 0;
}

// Single quotes for the shell.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

class TmuxSession {
 public:
  explicit TmuxSession(std::string directory) : directory_(std::move(directory)) {
    static int counter = 0;
    socket_ = "kard5-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  }
  ~TmuxSession() { KillServer(); }

  // Starts `command` (run by sh in the session's directory) in a fresh pane, 80 x 25 unless
  // another size is given. A data directory or text form set for the user's own work does not
  // reach the program (the command may set them).
  bool Start(const std::string& command, int columns = 80, int rows = 25) {
    int status = -1;
    std::string output = Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
                                  std::to_string(rows) + " -c " + Quote(directory_) + " " +
                                  Quote("TERM=xterm-256color; export TERM; unset KARD5_DIR KARD5_TEXT; " + command),
                              &status);
    if (status == 0) Tmux("set-option -g window-size manual");
    if (status != 0) ADD_FAILURE() << "tmux new-session failed: " << output;
    return status == 0;
  }

  std::string Capture() { return Tmux("capture-pane -p -t 0"); }

  // From now on every byte the program writes to the terminal is appended to `file` as well
  // (before tmux interprets it): escapes that leave no trace in the pane's text can be seen.
  void CopyOutputTo(const std::string& file) {
    Tmux("pipe-pane -O -t 0 " + Quote("cat >> " + Quote(file)));
  }

  // Polls the pane until it shows `text`; on a timeout the test fails with the last screen.
  bool WaitFor(const std::string& text, int timeoutMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string screen;
    for (;;) {
      screen = Capture();
      if (screen.find(text) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ADD_FAILURE() << "the pane did not show \"" << text << "\" within " << timeoutMs
                  << " ms; it showed:\n" << screen;
    return false;
  }

  // Keys by tmux name (Enter, Escape, Down, C-c ...), several separated by blanks.
  void Keys(const std::string& keys) { Tmux("send-keys -t 0 " + keys); }
  // Text typed literally.
  void Type(const std::string& text) { Tmux("send-keys -t 0 -l " + Quote(text)); }

  // Process id of the program in the pane (started with exec, the pane's own process).
  int PanePid() { return std::atoi(Tmux("display-message -p -t 0 '#{pane_pid}'").c_str()); }

  // Gives the pane another size, as a user dragging the terminal window does.
  void Resize(int columns, int rows) {
    Tmux("resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

  void KillPane() { Tmux("kill-pane -t 0"); }
  void KillServer() { Tmux("kill-server"); }

 private:
  std::string Tmux(const std::string& arguments, int* status = nullptr) {
    return Shell("tmux -L " + socket_ + " " + arguments, status);
  }

  std::string directory_;
  std::string socket_;
};

// Waits until process pid has ended (gone, or a zombie nobody has reaped yet).
inline bool WaitForProcessEnd(int pid, int timeoutMs = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    std::size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace e2e
