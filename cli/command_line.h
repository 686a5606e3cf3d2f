// The command-line manners the programs share: --help, -h and --version answered before the DOS
// switch rule, other "--" options refused, and --dir DIR (or the setting KARD5_DIR) choosing the
// directory whose database the program works on.
//
// Each program's main calls HandleCommandLine first, before it touches any file; what comes back
// in `arguments` is the command line as the DOS programs saw it (the --dir option and its value
// taken out), for the program's own switch rule. Nothing here knows about screens or records.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Program {
  std::string_view name;       // "kard5"
  std::string_view synopsis;   // what follows the name in the usage line: "[M] [P] [V]"
  std::string_view summary;    // a few lines on what the program does
  std::string_view switches;   // lines on the program's own switches; may be empty
  bool createDirectory = false;  // --dir creates a missing directory (one level)
};

struct CommandLine {
  bool exit = false;  // the program ends at once with exitCode: help, version, or a refusal
  int exitCode = 0;
  std::vector<std::string> arguments;  // what is left for the DOS switch rule
  std::string directory;               // the data directory entered, empty for the current one
};

// The version of the programs, "5.0".
std::string_view Version();

// The usage text: usage lines, summary, switches, the shared options and the settings.
std::string UsageText(const Program& program);

// Looks at argv[1..argc-1]: --help or -h prints the usage on `out` and --version the version
// (exit 0); an unknown "--" option, or --dir without a directory, prints the reason and the
// usage on `err` (exit 2). Otherwise enters the data directory (--dir DIR, --dir=DIR, else
// KARD5_DIR when set and not empty); a directory that cannot be entered is reported on `err`
// (exit 2). Touches no file but the directory it may create.
CommandLine HandleCommandLine(const Program& program, int argc, char** argv,
                              std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace cli
