// The printer: a print command that receives the text on its standard input.
//
// The command is the setting KARD5_PRINTER split on blanks (the program and its arguments, run
// directly, never through a shell), or `lp` when the setting is unset or blank and `lp` is on
// PATH. PrinterReady (app/dialogs.h) says whether it can be started.
//
// The command runs in a process group of its own while the program goes on reading keys: Esc
// abandons the print and ends the command (with whatever it started); a termination signal or
// Ctrl-C that ends the program ends the command too. Whatever it writes on its standard output
// and error is kept, so that a command that fails can be reported in its own words; the screen
// stays the program's. A failed print never ends the program.
#pragma once

#include <string>
#include <vector>

namespace app {

struct PrintResult {
  enum class Outcome {
    Printed,     // the command took the text and ended with exit code 0
    NotStarted,  // the command could not be started
    Failed,      // it ended otherwise; Message says how
    Abandoned,   // the user pressed Esc; the command was ended
  };
  Outcome Result = Outcome::NotStarted;
  // For Failed: the command's first line of output that is not blank (code page 437, at most
  // MaxPrintMessage characters), or, when it wrote none, how it ended ("lp ended with exit
  // code 1", the program's name without its directory).
  std::string Message;
};

inline constexpr std::size_t MaxPrintMessage = 68;

// Sends the lines, each followed by CR LF, to the print command and waits until it ends or the
// user abandons it.
PrintResult PrintLines(const std::vector<std::string>& lines);

}  // namespace app
