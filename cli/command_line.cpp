/*
 * Walks the arguments once from left to right, answers help and version on the spot, takes out the
 * directory option and passes the rest on unchanged. The directory is created or entered only
 * after the whole line has been accepted, so a refused line changes nothing on disk. Entering it
 * changes the working directory of the process, which is how the program's relative file names
 * come to mean the chosen database. The caller has to test exit before using the other results.
 */
#include "cli/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef KARD5_VERSION
#define KARD5_VERSION "5.0"
#endif

namespace cli {
namespace {

constexpr std::string_view kShared =
    "  --dir DIR    work on the database in DIR, as if started there\n"
    "  -h, --help   show this text and end\n"
    "  --version    show the version and end\n"
    "\n"
    "Settings (environment):\n"
    "  KARD5_DIR      the data directory when --dir is not given\n"
    "  KARD5_TEXT     utf8: text files are written as UTF-8 with LF line ends\n"
    "                 (default: code page 437 with CR LF, as the DOS programs wrote them)\n"
    "  KARD5_PRINTER  the print command (default lp)\n";

// An existing directory is no error for mkdir here; if the name belongs to a plain file, chdir
// then reports it. Only the last level is made, so a/b fails while a is missing.
bool EnterDirectory(const Program& program, const std::string& directory, std::FILE* err) {
  if (program.createDirectory && mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(err, "%.*s: cannot create the directory %s: %s\n",
                 static_cast<int>(program.name.size()), program.name.data(), directory.c_str(),
                 std::strerror(errno));
    return false;
  }
  if (chdir(directory.c_str()) != 0) {
    std::fprintf(err, "%.*s: cannot enter the directory %s: %s\n",
                 static_cast<int>(program.name.size()), program.name.data(), directory.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

std::string_view Version() { return KARD5_VERSION; }

std::string UsageText(const Program& program) {
  std::string name(program.name);
  std::string text = "Usage: " + name + " [--dir DIR]";
  if (!program.synopsis.empty()) text += " " + std::string(program.synopsis);
  text += "\n       " + name + " --help | -h | --version\n\n";
  text += program.summary;
  if (!program.switches.empty()) text += "\nSwitches, as the DOS program had them:\n" + std::string(program.switches);
  text += "\nOptions:\n";
  text += kShared;
  text += "\nSee " + name + "(1).\n";
  return text;
}

CommandLine HandleCommandLine(const Program& program, int argc, char** argv, std::FILE* out,
                              std::FILE* err) {
  CommandLine result;
  std::string directory;
  bool haveDirectory = false;
  auto refuse = [&](const std::string& why) {
    std::fprintf(err, "%.*s: %s\n\n%s", static_cast<int>(program.name.size()),
                 program.name.data(), why.c_str(), UsageText(program).c_str());
    result.exit = true;
    result.exitCode = 2;
    return result;
  };
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // Answered when reached, so "--help --bogus" prints the help with code 0, while "--bogus
    // --help" is refused with code 2.
    if (argument == "--help" || argument == "-h") {
      std::fputs(UsageText(program).c_str(), out);
      result.exit = true;
      return result;
    }
    if (argument == "--version") {
      std::fprintf(out, "%.*s %.*s\n", static_cast<int>(program.name.size()), program.name.data(),
                   static_cast<int>(Version().size()), Version().data());
      result.exit = true;
      return result;
    }
    // The equals sign is part of the test, so "--directory" is not taken for this option and ends
    // as unknown.
    if (argument == "--dir" || argument.rfind("--dir=", 0) == 0) {
      if (argument == "--dir") {
        // The next argument is taken as it stands, even if it begins with dashes: "--dir --help"
        // names a directory. When the option is repeated, the last one counts.
        if (i + 1 >= argc || argv[i + 1][0] == '\0') return refuse("--dir needs a directory");
        directory = argv[++i];
      } else {
        directory = argument.substr(6);
        if (directory.empty()) return refuse("--dir needs a directory");
      }
      haveDirectory = true;
      continue;
    }
    if (argument.rfind("--", 0) == 0) return refuse("unknown option " + argument);
    result.arguments.push_back(argument);
  }
  if (!haveDirectory) {
    const char* setting = std::getenv("KARD5_DIR");
    if (setting != nullptr && *setting != '\0') {
      directory = setting;
      haveDirectory = true;
    }
  }
  if (haveDirectory) {
    if (!EnterDirectory(program, directory, err)) {
      result.exit = true;
      result.exitCode = 2;
      return result;
    }
    // Kept as given, so a relative name here still refers to the directory the program was started
    // in, not to the one now entered.
    result.directory = directory;
  }
  return result;
}

}  // namespace cli
