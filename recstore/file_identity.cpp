/*
 * Reduces a name to the absolute path that a write would reach, and compares two names by that
 * path. WriteTarget resolves the name, follows links one hop at a time, then makes the directory
 * part absolute. ReachesSameFile runs both names through it and compares the text first, which
 * also works for files that do not exist yet, then device and inode.
 */
#include "recstore/file_identity.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "recstore/file_layer.h"

namespace recstore {

namespace {

// More links than this in a chain is a loop; the kernel gives up at 40 as well.
constexpr int kMaxLinkHops = 40;

// "/a" gives "/" and "a", "a" gives "." and "a", and "dir/" gives "dir" with an empty last part.
std::pair<std::string, std::string> DirectoryAndLast(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string AbsoluteDirectory(const std::string& directory) {
  char resolved[PATH_MAX];
  // realpath fails for a directory that does not exist; the fallbacks then leave its "." and ".."
  // parts in place.
  if (::realpath(directory.c_str(), resolved) != nullptr) return resolved;
  if (!directory.empty() && directory.front() == '/') return directory;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return directory;
  return std::string(cwd) + "/" + directory;
}

}  // namespace

std::string WriteTarget(std::string_view name) {
  std::string path = ResolveFileName(name);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    // A missing path also ends the loop, which is how a dangling link yields its target's name.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0) break;
    std::string target(link, static_cast<std::size_t>(n));
    // A relative target counts from the link's own directory: "data/a" pointing to "b" becomes
    // "data/b".
    if (target.front() != '/') target = DirectoryAndLast(path).first + "/" + target;
    path = target;
  }
  auto [directory, last] = DirectoryAndLast(path);
  std::string absolute = AbsoluteDirectory(directory);
  if (last.empty() || last == "." || last == "..") {
    // A name that ends in a directory: the directory itself.
    return AbsoluteDirectory(path);
  }
  return (absolute == "/" ? "" : absolute) + "/" + last;
}

bool ReachesSameFile(std::string_view name, std::string_view file) {
  const std::string a = WriteTarget(name);
  const std::string b = WriteTarget(file);
  auto [directoryA, lastA] = DirectoryAndLast(a);
  auto [directoryB, lastB] = DirectoryAndLast(b);
  // Only the last part ignores letter case; directories must match exactly.
  if (directoryA == directoryB && ::strcasecmp(lastA.c_str(), lastB.c_str()) == 0) return true;
  struct stat stA {};
  struct stat stB {};
  return ::stat(a.c_str(), &stA) == 0 && ::stat(b.c_str(), &stB) == 0 && stA.st_dev == stB.st_dev &&
         stA.st_ino == stB.st_ino;
}

}  // namespace recstore
