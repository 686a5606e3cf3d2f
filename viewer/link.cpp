#include "viewer/link.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recstore/file_layer.h"
#include "refdb/charset.h"

namespace viewer {

namespace {

// The DOS programs' run-time error numbers for text files.
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;

std::string ErrnoText(int error) { return error == 0 ? "short write" : std::strerror(error); }

bool Fail(FileFailure* failure, int code, const std::string& what, int error) {
  failure->Code = code;
  failure->What = what + " " + ConfigFileName + " (" + ErrnoText(error) + ")";
  return false;
}

std::string ConfigPath() { return recstore::ResolveFileName(ConfigFileName); }

// True when a file of that code page 437 name exists and is not a directory.
bool Exists(std::string_view name) { return recstore::FileExists(refdb::Cp437ToUtf8(name)); }

// The directory of the running program file (code page 437), empty when it cannot be read.
std::string ProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return refdb::Utf8NameToCp437(slash == 0 ? std::string("/") : path.substr(0, slash));
}

// A directory and a name with one separator between them.
std::string JoinName(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
  joined += name;
  return joined;
}

}  // namespace

std::string ConfigText(std::string_view editorPath, bool utf8) {
  const std::string line = std::string(editorPath) + "\r\n";
  if (!utf8) return line;
  std::string text;
  bool pendingCr = false;
  refdb::AppendUtf8Text(line, &pendingCr, text);
  return text;
}

std::string EditorPathInConfig(std::string_view bytes) {
  // Room for EditorPathLength characters of four UTF-8 bytes each; cut once converted.
  const std::size_t maxBytes = EditorPathLength * 4;
  std::size_t end = 0;
  while (end < bytes.size() && end < maxBytes) {
    const char c = bytes[end];
    // A text line ends at CR or LF; Ctrl-Z marks the end of a DOS text file.
    if (c == '\r' || c == '\n' || c == '\x1A') break;
    ++end;
  }
  std::string line(bytes.substr(0, end));
  if (refdb::LooksLikeUtf8(line)) line = refdb::Utf8ToCp437(line).text;
  if (line.size() > EditorPathLength) line.resize(EditorPathLength);
  return line;
}

bool ConfigExists() { return Exists(ConfigFileName); }

bool ReadConfig(std::string* editorPath, FileFailure* failure) {
  const std::string path = ConfigPath();
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    const int error = errno;
    return Fail(failure, recstore::DosErrorFromErrno(error), "cannot open", error);
  }
  // The first line is all that counts; a longer one is cut where the name must end anyway.
  std::string bytes;
  for (;;) {
    const int ch = std::fgetc(file);
    if (ch == EOF || ch == '\r' || ch == '\n' || ch == 0x1A) break;
    if (bytes.size() >= EditorPathLength * 4) break;
    bytes.push_back(static_cast<char>(ch));
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) return Fail(failure, kDiskReadError, "disk read error on", error);
  *editorPath = EditorPathInConfig(bytes);
  return true;
}

bool EraseConfig(FileFailure* failure) {
  const std::string path = ConfigPath();
  if (unlink(path.c_str()) == 0) return true;
  const int error = errno;
  return Fail(failure, recstore::DosErrorFromErrno(error), "cannot erase", error);
}

bool StoreLink(std::string_view editorPath, bool utf8, FileFailure* failure) {
  // Erased first, so that a KARD.CFG that is a link to some other file is not written through.
  if (ConfigExists() && !EraseConfig(failure)) return false;
  if (editorPath.empty()) return true;
  const std::string path = ConfigPath();
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    const int error = errno;
    return Fail(failure, recstore::DosErrorFromErrno(error), "cannot create", error);
  }
  const std::string text = ConfigText(editorPath, utf8);
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  int error = errno;
  const bool flushed = written && std::fflush(file) == 0;
  if (written && !flushed) error = errno;
  const bool closed = std::fclose(file) == 0;
  if (flushed && !closed) error = errno;
  if (!written || !flushed || !closed)
    return Fail(failure, kDiskWriteError, "disk write error on", error);
  return true;
}

ProgramSearch ProgramOnPath(std::string_view name) {
  ProgramSearch search;
  search.Name = std::string(name);
  if (name.empty()) return search;
  auto found = [&](const std::string& candidate) {
    if (!Exists(candidate)) return false;
    search.Found = true;
    search.Name = candidate;
    return true;
  };
  if (found(std::string(name))) return search;
  const std::string own = ProgramDirectory();
  if (!own.empty() && found(JoinName(own, name))) return search;
  const char* path = std::getenv("PATH");
  if (path != nullptr) {
    std::string_view entries(path);
    while (!entries.empty()) {
      std::size_t colon = entries.find(':');
      std::string_view entry = entries.substr(0, colon);
      entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
      if (!entry.empty() && found(JoinName(refdb::Utf8NameToCp437(entry), name))) return search;
    }
  }
  return search;
}

std::string EditorPathFor(std::string_view entered, const ProgramSearch& search) {
  if (!search.Found) return "";
  // A longer name would be cut when start-up reads KARD.CFG back.
  return search.Name.size() <= EditorPathLength ? search.Name : std::string(entered);
}

std::vector<std::string> ViewerCommand(std::string_view editorPath, const std::string& fileName) {
  const std::string program(editorPath.substr(0, editorPath.find(' ')));
  const ProgramSearch search = ProgramOnPath(program);
  const std::string path =
      recstore::ResolveFileName(refdb::Cp437ToUtf8(search.Found ? search.Name : program));
  return {path, fileName};
}

}  // namespace viewer
