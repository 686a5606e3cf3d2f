// Running the real k5tool in the test's temporary directory, and a database made through the
// ADD path (refdb::AddRecord) to run it on.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "recstore/isam.h"
#include "refdb/database.h"
#include "tests/refdb/support.h"

namespace tooltest {

struct ToolRun {
  int Status = -1;  // exit status, or 128 + signal
  std::string Out;
  std::string Err;
};

// Runs k5tool with the arguments; its output goes to files, so nothing blocks. A file-size
// limit (bytes) makes every write past it fail, as on a full disk.
inline ToolRun K5tool(const std::vector<std::string>& args, long fileSizeLimit = 0) {
  ToolRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open(".k5tool.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(".k5tool.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(K5TOOL_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(K5TOOL_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Out = testsupport::ReadFile(".k5tool.out");
  run.Err = testsupport::ReadFile(".k5tool.err");
  return run;
}

using Fields = std::vector<std::pair<refdb::Field, std::string>>;

inline refdb::Record MakeRecord(const Fields& fields) {
  refdb::Record r;
  refdb::ClearRecord(r);
  for (const auto& [f, text] : fields) refdb::SetFieldText(r, f, text);
  return r;
}

// Creates the database in the current directory with the records, as ADD files them.
inline void MakeDatabase(const std::vector<Fields>& records) {
  recstore::PageStackCreate(64);
  refdb::BaseName = refdb::DefaultBaseName;
  refdb::CreateDatabase();
  for (const Fields& fields : records) {
    refdb::Record r = MakeRecord(fields);
    std::int32_t n = 0;
    refdb::AddRecord(r, n);
  }
  refdb::CloseDatabase();
  recstore::FileBlockCloseAll();
  recstore::PageStackRelease();
}

// The live records of the database in the current directory, in record-number order; an
// empty list when it cannot be opened.
inline std::vector<refdb::Record> ReadDatabase(bool* opened = nullptr) {
  std::vector<refdb::Record> records;
  recstore::PageStackCreate(64);
  refdb::BaseName = refdb::DefaultBaseName;
  const bool ok = refdb::OpenDatabase();
  if (opened) *opened = ok;
  if (ok) {
    const std::int32_t slots = recstore::RecordSlots(refdb::Database);
    for (std::int32_t n = 1; n < slots; ++n) {
      refdb::Record r;
      recstore::RecordGet(refdb::Database, n, r.data());
      if (recstore::IsamSuccess && refdb::RecordIsLive(r)) records.push_back(r);
    }
    refdb::CloseDatabase();
  }
  recstore::FileBlockCloseAll();
  recstore::PageStackRelease();
  return records;
}

}  // namespace tooltest
