// k5tool: references in and out of the KARD5 database from the shell.
//
//   k5tool [--dir DIR] import [--format F] [--dry-run] [--skip-duplicates] FILE...
//   k5tool [--dir DIR] export [--format F] [--query Q] [-o FILE]
//   k5tool [--dir DIR] find [--format F] QUERY...
//   k5tool [--dir DIR] dupes
//   k5tool [--dir DIR] check
//
// The database is KARD5.DAT and KARD5.IX in the current directory, DIR, or the directory of
// the setting KARD5_DIR when --dir is not given; it is opened
// through refdb as every program opens it (and so under its lock). Records are added as ADD
// adds them. Data goes to standard output (or -o), messages and the progress bar to standard
// error, the summary of an import to standard output.
//
// Exit status: 0 done; 1 something was refused (import), nothing matched (find), the database
// needs a rebuild of its indexes (check); 2 a mistake in the command, a file that cannot be
// read or written, a database that cannot be opened or that needs kard5rx (check).
#pragma once

namespace tool {

int Main(int argc, char** argv);

}  // namespace tool
