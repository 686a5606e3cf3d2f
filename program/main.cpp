// kard5: the interactive program, on the terminal, in the current directory (or --dir DIR).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "program/program.h"
#include "ui/console.h"
#include "ui/terminal.h"

namespace {

const cli::Program kKard5 = {
    "kard5",
    "[M] [P] [V]",
    "The literature reference manager, full screen in the terminal. Its database is\n"
    "KARD5.DAT and KARD5.IX in the current directory; an empty one is created when\n"
    "there is none.\n",
    "  M            monochrome status colours\n"
    "  P            read-only: LIST, ADD and VIEW disabled, edit and delete refused,\n"
    "               Ctrl-C ignored\n"
    "  V            43/50-line mode when the terminal has the rows\n"
    "               (the letters count anywhere in the first five characters of one\n"
    "               parameter: kard5 /p, kard5 -mv)\n",
    true,
};

}  // namespace

int main(int argc, char** argv) {
  cli::CommandLine line = cli::HandleCommandLine(kKard5, argc, argv);
  if (line.exit) return line.exitCode;
  std::string error;
  if (!ui::UseTerminal(&error)) {
    std::fprintf(stderr, "kard5: %s\n", error.c_str());
    return 1;
  }
  app::StartOptions options;
  options.terminal = true;
  int code = app::Kard5Main(line.arguments, options);
  // The last screen (the exit banners, or why the program could not start) stays readable.
  ui::EndConsole(true);
  return code;
}
