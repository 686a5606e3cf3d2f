/*
 * Guards the program's own files against being overwritten by a text file. A list of protected
 * paths is built afresh for each question, and the typed name is compared with each path by file
 * identity, not spelling. The first match supplies the name shown in the refusal.
 */
#include "app/own_files.h"

#include <algorithm>
#include <vector>

#include "app/dialogs.h"
#include "app/state.h"
#include "app/window.h"
#include "recstore/file_identity.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "ui/cp437.h"
#include "ui/window.h"

#ifndef KARD5_SHARE_FROM_BIN
// Relative to the program's directory: /usr/bin leads to /usr/bin/../share/kard5.
#define KARD5_SHARE_FROM_BIN "../share/kard5"
#endif

namespace app {

namespace {

struct OwnFile {
  std::string Shown;  // how the refusal names it
  std::string Path;
};

// With no home directory set, the bare name refers to the current directory.
std::string InHome(const std::string& name) {
  return HomeDirectory.empty() ? name : HomeDirectory + "/" + name;
}

std::vector<OwnFile> OwnFiles(bool configFileAllowed) {
  std::vector<OwnFile> files;
  const std::string data = recstore::DataFileName(refdb::BaseName);
  for (const std::string& name :
       {data, recstore::IndexFileName(refdb::BaseName), recstore::DialogFileName(refdb::BaseName),
        recstore::FileNameWithExtension(data, "SAV"), recstore::FileNameWithExtension(data, "MSG")})
    files.push_back({name, InHome(name)});
  if (!configFileAllowed) files.push_back({"KARD.CFG", InHome("KARD.CFG")});
  files.push_back({"KARD5.DOC", "KARD5.DOC"});
  files.push_back({"KARD5.DOC", InHome("KARD5.DOC")});
  // For /opt/bin/kard5 the directory is /opt/bin and the shown name kard5. Without a slash, npos +
  // 1 wraps to 0, so the whole path is the name and "." the directory. The running program is
  // listed under its actual name, which covers a renamed copy.
  if (!ProgramPath.empty()) {
    const std::size_t slash = ProgramPath.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : ProgramPath.substr(0, slash);
    files.push_back({ProgramPath.substr(slash + 1), ProgramPath});
    for (const char* program : {"kard5", "kard5rx", "k5up", "k5tool"})
      files.push_back({program, directory + "/" + program});
    files.push_back({"KARD5.DOC", directory + "/" KARD5_SHARE_FROM_BIN "/KARD5.DOC"});
    files.push_back({"KARD5.DOC", directory + "/share/kard5/KARD5.DOC"});
  }
  return files;
}

}  // namespace

std::string OwnFileBehind(std::string_view name, bool configFileAllowed) {
  // Only the comparison uses UTF-8; the box shows the name as typed.
  const std::string typed = ui::Cp437ToUtf8(name);
  for (const OwnFile& file : OwnFiles(configFileAllowed))
    if (recstore::ReachesSameFile(typed, file.Path)) return file.Shown;
  return "";
}

bool RefuseOwnFile(std::string_view name, bool configFileAllowed) {
  const std::string own = OwnFileBehind(name, configFileAllowed);
  if (own.empty()) return false;
  const std::string first = "Error!  " + std::string(name) + " leads to " + own + ".";
  // 34 is the length of the second line. QUERY.TXT leading to KARD5.DAT gives 37 characters, so a
  // width of 41.
  const int width = static_cast<int>(std::max<std::size_t>(first.size(), 34)) + 4;
  Window box(5, 5, 4, std::min(width, 74), RedBox);
  AlertChirp();
  ui::WriteWindow(1, 2, first);
  ui::WriteWindow(2, 2, "Nothing was written. Press any key");
  WaitForKey();
  return true;
}

}  // namespace app
