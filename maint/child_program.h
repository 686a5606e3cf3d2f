// Running another program from kard5: the command interpreter of the maintenance menu's shell
// and the external viewer/editor of file viewing.
//
// The program is started directly with fork and exec, never through a shell, so no text the
// user typed can become part of a command line; each argument reaches the program as it is.
// RunChildOnTerminal hands the terminal over for the run (ui::SuspendConsole) and takes it back
// afterwards (ui::ResumeConsole). While the program
// runs, kard5 ignores SIGINT and SIGQUIT, as a terminal delivers Ctrl-C and Ctrl-\ to every
// process of the foreground group and they are meant for the child; the child starts with
// those two at their defaults and no signal blocked. Nothing here keeps state between calls.
#pragma once

#include <string>
#include <vector>

namespace maint {

// Runs `program` (a file system path; one without a directory part is taken relative to the
// current directory, as exec does) with `arguments` as its argument vector (argument 0
// included) and waits until it ends. With `environment` the program gets exactly those
// "NAME=value" entries, otherwise kard5's own environment. Returns 0 when the program ran
// (whatever its exit status), else the DOS error number of why it could not be started
// (2 for a program that does not exist, 5 for one that may not be run, ...).
int RunChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>* environment = nullptr);

// RunChildProgram with the terminal handed over: the console is suspended for the program's run
// (`announce` is printed on the plain terminal just before the program starts) and resumed
// afterwards, and the typed Ctrl-C is made to end kard5 again where it did before (resuming
// puts the terminal back into the console's own raw modes).
int RunChildOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>* environment = nullptr,
                       const std::string& announce = {});

// The process environment as "NAME=value" entries, with `name` set to `value` (replacing an
// entry of that name, or added at the end).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& environment,
                                         const std::string& name, const std::string& value);

// kard5's own environment; false when the process has none at all.
bool ProcessEnvironment(std::vector<std::string>& entries);

}  // namespace maint
