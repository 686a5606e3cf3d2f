// kard5: the interactive program, on the terminal, in the current directory.
#include <cstdio>
#include <string>
#include <vector>

#include "program/program.h"
#include "ui/console.h"
#include "ui/terminal.h"

int main(int argc, char** argv) {
  std::string error;
  if (!ui::UseTerminal(&error)) {
    std::fprintf(stderr, "kard5: %s\n", error.c_str());
    return 1;
  }
  app::StartOptions options;
  options.terminal = true;
  int code = app::Kard5Main(std::vector<std::string>(argv + 1, argv + argc), options);
  // The last screen (the exit banners, or why the program could not start) stays readable.
  ui::EndConsole(true);
  return code;
}
