// The file access layer: POSIX calls, fault injection and the mapping of
// errno to the engine's codes.
#include "recstore/file_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "recstore/isam.h"
#include "recstore/large_memory.h"

namespace recstore {

// ---- POSIX ---------------------------------------------------------------------

namespace {

// Starts a thread of the file layer, never joined, that runs `body`; false when the process
// cannot make one.
template <typename Body>
bool StartThread(Body&& body) {
  try {
    std::thread(std::forward<Body>(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Asks the kernel to start writing a file's dirty pages out (without waiting for the disk),
// on a thread of its own: the request submits the writes itself, which is a good part of a
// long run of writes when the writer makes it. Only a hint: its failure changes nothing, the
// commit reports what the disk refuses. A process made by fork has no such thread and makes
// the request itself.
class WritebackStarter {
 public:
  static WritebackStarter& Get() {
    static WritebackStarter* const starter = new WritebackStarter;  // never destroyed
    return *starter;
  }
  void Want(int handle) {
    if (::getpid() != owner_) {
      (void)::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
      return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) {
      if (!StartThread([this] { Run(); })) {
        (void)::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
        return;
      }
      running_ = true;
    }
    if (std::find(wanted_.begin(), wanted_.end(), handle) == wanted_.end()) wanted_.push_back(handle);
    ready_.notify_one();
  }
  // Before a handle is closed (and its number perhaps given to another file): no request for
  // it is left, and none under way.
  void Forget(int handle) {
    if (::getpid() != owner_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    std::erase(wanted_, handle);
    done_.wait(lock, [&] { return busy_ != handle; });
  }

 private:
  WritebackStarter() = default;
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return !wanted_.empty(); });
      const int handle = wanted_.front();
      wanted_.erase(wanted_.begin());
      busy_ = handle;
      lock.unlock();
      (void)::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
      lock.lock();
      busy_ = -1;
      done_.notify_all();
    }
  }
  const pid_t owner_ = ::getpid();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable done_;
  std::vector<int> wanted_;
  int busy_ = -1;  // the handle whose request is under way
  bool running_ = false;
};

std::string Slashes(const std::string& path) {
  std::string out = path;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::pair<std::string, std::string> SplitDirectory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Commits a directory entry change (a created or renamed file) to the disk.
void SyncDirectoryOf(const std::string& path) {
  const std::string dir = SplitDirectory(path).first;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string ResolveFileName(std::string_view rawPath) {
  const std::string path = Slashes(std::string(rawPath));
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return path;
  if (errno != ENOENT) return path;
  auto [dir, base] = SplitDirectory(path);
  if (base.empty()) return path;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return path;
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, base.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  if (found.empty()) return path;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

FileTrouble ExamineFile(std::string_view rawName) {
  const std::string name = ResolveFileName(rawName);
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    if (errno == EACCES) return FileTrouble::NotReadable;
    struct stat link {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return FileTrouble::DanglingLink;
    return FileTrouble::Missing;
  }
  if (S_ISDIR(st.st_mode)) return FileTrouble::Directory;
  if (S_ISFIFO(st.st_mode)) return FileTrouble::Fifo;
  if (!S_ISREG(st.st_mode)) return FileTrouble::NotAFile;
  if (::access(name.c_str(), R_OK) != 0) return FileTrouble::NotReadable;
  if (::access(name.c_str(), W_OK) != 0) return FileTrouble::NotWritable;
  return FileTrouble::None;
}

bool DirectoryWritable(std::string_view name) {
  const std::string dir = SplitDirectory(Slashes(std::string(name))).first;
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string FileTroubleText(FileTrouble trouble) {
  switch (trouble) {
    case FileTrouble::None:
    case FileTrouble::Missing: return {};
    case FileTrouble::Directory: return "is a directory, not a file";
    case FileTrouble::Fifo: return "is a named pipe (FIFO), not a file";
    case FileTrouble::NotAFile: return "is a device or a socket, not a file";
    case FileTrouble::DanglingLink: return "is a symbolic link to a file that does not exist";
    case FileTrouble::NotReadable: return "cannot be read (permission denied)";
    case FileTrouble::NotWritable: return "cannot be written (permission denied)";
  }
  return {};
}

int PosixFileSystem::Create(const std::string& path, int& handle) {
  const std::string name = ResolveFileName(path);
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  SyncDirectoryOf(name);
  handle = fd;
  return 0;
}

int PosixFileSystem::Open(const std::string& path, int& handle) {
  const std::string name = ResolveFileName(path);
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

int PosixFileSystem::OpenForReading(const std::string& path, int& handle) {
  const std::string name = ResolveFileName(path);
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

namespace {

std::string DeviceAndInode(const struct stat& st) {
  char text[64];
  std::snprintf(text, sizeof text, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return text;
}

// The process holding a lock on the file open as fd, from the kernel's table of locks.
std::string DescribeLockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  const std::string device = DeviceAndInode(st);
  const std::string self = std::to_string(::getpid());
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, file;
    fields >> number >> kind;
    if (kind == "->") continue;  // a process waiting for the lock, not holding it
    fields >> advisory >> mode >> pid >> file;
    if (file != device || pid.empty() || pid == "-1" || pid == self) continue;
    std::string program;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::getline(comm, program);
    return program.empty() ? "process " + pid : program + ", process " + pid;
  }
  return {};
}

}  // namespace

int PosixFileSystem::OpenLock(const std::string& path, bool create, int& handle,
                              std::string& identity) {
  const std::string name = ResolveFileName(path);
  struct stat st {};
  // Only a regular file is locked: opening a FIFO would wait for a writer.
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
  int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  // A file that may only be read is locked through a descriptor for reading.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EACCES;
  }
  if (create) SyncDirectoryOf(name);
  handle = fd;
  identity = DeviceAndInode(st);
  return 0;
}

int PosixFileSystem::TryLock(int handle, bool shared, std::string& holder) {
  while (::flock(handle, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    if (error == EWOULDBLOCK) holder = DescribeLockHolder(handle);
    return error;
  }
  return 0;
}

void PosixFileSystem::CloseLock(int handle) {
  if (handle >= 0) ::close(handle);
}

int PosixFileSystem::Close(int handle) {
  WritebackStarter::Get().Forget(handle);
  {
    const std::lock_guard<std::mutex> lock(unstartedLock_);
    std::erase_if(unstarted_, [handle](const auto& entry) { return entry.first == handle; });
  }
  return ::close(handle) == 0 ? 0 : errno;
}

void PosixFileSystem::Started(int handle, std::size_t bytes) {
  constexpr std::size_t kick = std::size_t{8} << 20;
  const std::lock_guard<std::mutex> lock(unstartedLock_);
  for (auto& [fd, pending] : unstarted_) {
    if (fd != handle) continue;
    pending += bytes;
    if (pending >= kick) {
      pending = 0;
      WritebackStarter::Get().Want(handle);
    }
    return;
  }
  unstarted_.emplace_back(handle, bytes);
}

int PosixFileSystem::Erase(const std::string& path) {
  const std::string name = ResolveFileName(path);
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  return ::unlink(name.c_str()) == 0 ? 0 : errno;
}

int PosixFileSystem::Rename(const std::string& oldPath, const std::string& newPath) {
  const std::string from = ResolveFileName(oldPath);
  const std::string to = ResolveFileName(newPath);
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (::lstat(from.c_str(), &st) != 0) return errno;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: link refuses an existing target too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) return errno;
  }
  SyncDirectoryOf(to);
  return 0;
}

IoResult PosixFileSystem::ReadAt(int handle, std::int64_t offset, void* buffer,
                                 std::size_t length) {
  IoResult result;
  auto* out = static_cast<unsigned char*>(buffer);
  while (result.Transferred < length) {
    const ssize_t n = ::pread(handle, out + result.Transferred, length - result.Transferred,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(result.Transferred)));
    if (n < 0) {
      if (errno == EINTR) continue;
      result.Error = errno;
      break;
    }
    if (n == 0) break;
    result.Transferred += static_cast<std::size_t>(n);
  }
  return result;
}

IoResult PosixFileSystem::WriteAt(int handle, std::int64_t offset, const void* buffer,
                                  std::size_t length) {
  IoResult result;
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (result.Transferred < length) {
    const ssize_t n = ::pwrite(handle, in + result.Transferred, length - result.Transferred,
                               static_cast<off_t>(offset + static_cast<std::int64_t>(result.Transferred)));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk is a short write, not an error of its own.
      if (errno != ENOSPC && errno != EDQUOT) result.Error = errno;
      break;
    }
    if (n == 0) break;
    result.Transferred += static_cast<std::size_t>(n);
  }
  Started(handle, result.Transferred);
  return result;
}

int PosixFileSystem::Truncate(int handle, std::int64_t length) {
  return ::ftruncate(handle, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int PosixFileSystem::Reserve(int handle, std::int64_t offset, std::int64_t length) {
  // The kernel checks the process's file size limit only for writes and size changes; a
  // reservation that keeps the size is checked here, so that the write it stands for fails now.
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<std::uint64_t>(offset + length) > static_cast<std::uint64_t>(limit.rlim_cur))
    return EFBIG;
  return ::fallocate(handle, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0
             ? 0
             : errno;
}

int PosixFileSystem::Size(int handle, std::int64_t& size) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return errno;
  size = st.st_size;
  return 0;
}

int PosixFileSystem::Sync(int handle) {
  {
    const std::lock_guard<std::mutex> lock(unstartedLock_);
    for (auto& [fd, pending] : unstarted_)
      if (fd == handle) pending = 0;
  }
  return ::fsync(handle) == 0 ? 0 : errno;
}

int PosixFileSystem::Exists(const std::string& path) {
  const std::string name = ResolveFileName(path);
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

const unsigned char* PosixFileSystem::MapView(int handle, std::int64_t& size,
                                              std::size_t& length) {
  constexpr std::int64_t slack = std::int64_t{64} << 20;
  struct stat st {};
  if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  const std::int64_t page = pageSize > 0 ? pageSize : 4096;
  std::int64_t reach = st.st_size + std::max<std::int64_t>(st.st_size / 2, slack);
  reach = (reach + page - 1) / page * page;
  if (static_cast<std::uint64_t>(reach) > SIZE_MAX / 2) return nullptr;
  void* view = ::mmap(nullptr, static_cast<std::size_t>(reach), PROT_READ, MAP_SHARED, handle, 0);
  if (view == MAP_FAILED) return nullptr;
  size = st.st_size;
  length = static_cast<std::size_t>(reach);
  return static_cast<const unsigned char*>(view);
}

// ---- in memory -----------------------------------------------------------------

struct MemoryFileSystem::File {
  std::vector<unsigned char> Data;
};

MemoryFileSystem::File* MemoryFileSystem::Find(const std::string& path) const {
  for (const auto& [name, file] : files_) {
    if (name == path) return file.get();
  }
  return nullptr;
}

MemoryFileSystem::File* MemoryFileSystem::ByHandle(int handle) const {
  for (const auto& [h, file] : handles_) {
    if (h == handle) return file.get();
  }
  return nullptr;
}

int MemoryFileSystem::Create(const std::string& path, int& handle) {
  if (path.empty() || path.back() == '/') return ENOENT;
  std::shared_ptr<File> file;
  for (auto& [name, f] : files_) {
    if (name == path) file = f;
  }
  if (file == nullptr) {
    file = std::make_shared<File>();
    files_.emplace_back(path, file);
  }
  file->Data.clear();
  handle = nextHandle_++;
  handles_.emplace_back(handle, file);
  return 0;
}

int MemoryFileSystem::Open(const std::string& path, int& handle) {
  for (auto& [name, f] : files_) {
    if (name == path) {
      handle = nextHandle_++;
      handles_.emplace_back(handle, f);
      return 0;
    }
  }
  return ENOENT;
}

int MemoryFileSystem::Close(int handle) {
  for (auto it = handles_.begin(); it != handles_.end(); ++it) {
    if (it->first == handle) {
      handles_.erase(it);
      return 0;
    }
  }
  return EBADF;
}

int MemoryFileSystem::Erase(const std::string& path) {
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (it->first == path) {
      files_.erase(it);
      return 0;
    }
  }
  return ENOENT;
}

int MemoryFileSystem::Rename(const std::string& oldPath, const std::string& newPath) {
  if (Find(newPath) != nullptr) return EEXIST;
  for (auto& [name, f] : files_) {
    if (name == oldPath) {
      name = newPath;
      return 0;
    }
  }
  return ENOENT;
}

IoResult MemoryFileSystem::ReadAt(int handle, std::int64_t offset, void* buffer,
                                  std::size_t length) {
  File* f = ByHandle(handle);
  if (f == nullptr) return IoResult{EBADF, 0};
  if (offset < 0) return IoResult{EINVAL, 0};
  const auto size = static_cast<std::int64_t>(f->Data.size());
  if (offset >= size) return IoResult{0, 0};
  const std::size_t n = std::min<std::size_t>(length, static_cast<std::size_t>(size - offset));
  std::memcpy(buffer, f->Data.data() + offset, n);
  return IoResult{0, n};
}

IoResult MemoryFileSystem::WriteAt(int handle, std::int64_t offset, const void* buffer,
                                   std::size_t length) {
  File* f = ByHandle(handle);
  if (f == nullptr) return IoResult{EBADF, 0};
  if (offset < 0) return IoResult{EINVAL, 0};
  const auto end = static_cast<std::size_t>(offset) + length;
  std::size_t n = length;
  if (end > capacity_) n = capacity_ > static_cast<std::size_t>(offset) ? capacity_ - static_cast<std::size_t>(offset) : 0;
  if (n == 0) return IoResult{0, 0};
  if (static_cast<std::size_t>(offset) + n > f->Data.size()) f->Data.resize(static_cast<std::size_t>(offset) + n);
  std::memcpy(f->Data.data() + offset, buffer, n);
  return IoResult{0, n};
}

int MemoryFileSystem::Truncate(int handle, std::int64_t length) {
  File* f = ByHandle(handle);
  if (f == nullptr) return EBADF;
  if (length < 0) return EINVAL;
  f->Data.resize(static_cast<std::size_t>(length));
  return 0;
}

int MemoryFileSystem::Reserve(int handle, std::int64_t offset, std::int64_t length) {
  if (ByHandle(handle) == nullptr) return EBADF;
  if (offset < 0 || length < 0) return EINVAL;
  return static_cast<std::uint64_t>(offset + length) > capacity_ ? ENOSPC : 0;
}

int MemoryFileSystem::Size(int handle, std::int64_t& size) {
  File* f = ByHandle(handle);
  if (f == nullptr) return EBADF;
  size = static_cast<std::int64_t>(f->Data.size());
  return 0;
}

int MemoryFileSystem::Sync(int handle) {
  if (ByHandle(handle) == nullptr) return EBADF;
  ++syncs_;
  return 0;
}

int MemoryFileSystem::Exists(const std::string& path) { return Find(path) != nullptr ? 0 : ENOENT; }

std::vector<unsigned char>& MemoryFileSystem::Bytes(const std::string& path) {
  if (File* f = Find(path)) return f->Data;
  auto file = std::make_shared<File>();
  files_.emplace_back(path, file);
  return file->Data;
}

bool MemoryFileSystem::Has(const std::string& path) const { return Find(path) != nullptr; }

// ---- fault injection -----------------------------------------------------------

const char* FileOpName(FileOp op) {
  switch (op) {
    case FileOp::Create: return "create";
    case FileOp::Open: return "open";
    case FileOp::Close: return "close";
    case FileOp::Erase: return "erase";
    case FileOp::Rename: return "rename";
    case FileOp::Read: return "read";
    case FileOp::Write: return "write";
    case FileOp::Truncate: return "truncate";
    case FileOp::Size: return "size";
    case FileOp::Sync: return "sync";
    case FileOp::Exists: return "exists";
    case FileOp::Map: return "map";
    case FileOp::Reserve: return "reserve";
  }
  return "?";
}

void FaultInjectingFileSystem::FailAt(long n, int error, std::size_t shortBytes, bool sticky) {
  failAt_ = count_ + n;
  error_ = error;
  shortBytes_ = shortBytes;
  sticky_ = sticky;
  fired_ = false;
}

void FaultInjectingFileSystem::Reset() {
  count_ = 0;
  failAt_ = 0;
  error_ = 0;
  shortBytes_ = npos;
  sticky_ = false;
  fired_ = false;
  record_.clear();
}

bool FaultInjectingFileSystem::Hit(FileOp op) {
  if (!countOnly_.empty()) {
    bool counted = false;
    for (FileOp o : countOnly_) counted = counted || o == op;
    if (!counted) return false;
  }
  ++count_;
  if (failAt_ == 0) return false;
  if (count_ == failAt_ || (sticky_ && fired_)) {
    fired_ = true;
    return true;
  }
  return false;
}

void FaultInjectingFileSystem::Note(FileOp op, std::string path, std::int64_t offset,
                                    std::size_t length, int firstByte, bool failed) {
  if (!recording_) return;
  record_.push_back(FileOpRecord{op, std::move(path), offset, length, firstByte, failed});
}

std::string FaultInjectingFileSystem::PathOf(int handle) const {
  for (const auto& [h, name] : names_) {
    if (h == handle) return name;
  }
  return {};
}

int FaultInjectingFileSystem::Create(const std::string& path, int& handle) {
  if (Hit(FileOp::Create)) {
    Note(FileOp::Create, path, 0, 0, -1, true);
    return error_ != 0 ? error_ : EIO;
  }
  const int rc = base_.Create(path, handle);
  if (rc == 0) names_.emplace_back(handle, path);
  Note(FileOp::Create, path);
  return rc;
}

int FaultInjectingFileSystem::Open(const std::string& path, int& handle) {
  if (Hit(FileOp::Open)) {
    Note(FileOp::Open, path, 0, 0, -1, true);
    return error_ != 0 ? error_ : EIO;
  }
  const int rc = base_.Open(path, handle);
  if (rc == 0) names_.emplace_back(handle, path);
  Note(FileOp::Open, path);
  return rc;
}

int FaultInjectingFileSystem::OpenForReading(const std::string& path, int& handle) {
  if (Hit(FileOp::Open)) {
    Note(FileOp::Open, path, 0, 0, -1, true);
    return error_ != 0 ? error_ : EIO;
  }
  const int rc = base_.OpenForReading(path, handle);
  if (rc == 0) names_.emplace_back(handle, path);
  Note(FileOp::Open, path);
  return rc;
}

int FaultInjectingFileSystem::Close(int handle) {
  const std::string path = PathOf(handle);
  // A failed close still releases the descriptor (as close(2) does on Linux),
  // so a test leaks nothing.
  const bool fail = Hit(FileOp::Close);
  const int rc = base_.Close(handle);
  for (auto it = names_.begin(); it != names_.end(); ++it) {
    if (it->first == handle) {
      names_.erase(it);
      break;
    }
  }
  Note(FileOp::Close, path, 0, 0, -1, fail);
  if (fail) return error_ != 0 ? error_ : EIO;
  return rc;
}

int FaultInjectingFileSystem::Erase(const std::string& path) {
  if (Hit(FileOp::Erase)) {
    Note(FileOp::Erase, path, 0, 0, -1, true);
    return error_ != 0 ? error_ : EIO;
  }
  Note(FileOp::Erase, path);
  return base_.Erase(path);
}

int FaultInjectingFileSystem::Rename(const std::string& oldPath, const std::string& newPath) {
  if (Hit(FileOp::Rename)) {
    Note(FileOp::Rename, oldPath + " -> " + newPath, 0, 0, -1, true);
    return error_ != 0 ? error_ : EIO;
  }
  Note(FileOp::Rename, oldPath + " -> " + newPath);
  return base_.Rename(oldPath, newPath);
}

IoResult FaultInjectingFileSystem::ReadAt(int handle, std::int64_t offset, void* buffer,
                                          std::size_t length) {
  if (Hit(FileOp::Read)) {
    Note(FileOp::Read, PathOf(handle), offset, length, -1, true);
    if (shortBytes_ != npos) {
      IoResult r = base_.ReadAt(handle, offset, buffer, std::min(shortBytes_, length > 0 ? length - 1 : 0));
      r.Error = error_;
      return r;
    }
    return IoResult{error_ != 0 ? error_ : EIO, 0};
  }
  Note(FileOp::Read, PathOf(handle), offset, length);
  return base_.ReadAt(handle, offset, buffer, length);
}

IoResult FaultInjectingFileSystem::WriteAt(int handle, std::int64_t offset, const void* buffer,
                                           std::size_t length) {
  const int first = length > 0 ? static_cast<const unsigned char*>(buffer)[0] : -1;
  if (Hit(FileOp::Write)) {
    Note(FileOp::Write, PathOf(handle), offset, length, first, true);
    if (shortBytes_ != npos) {
      IoResult r = base_.WriteAt(handle, offset, buffer, std::min(shortBytes_, length > 0 ? length - 1 : 0));
      r.Error = error_;
      return r;
    }
    return IoResult{error_ != 0 ? error_ : EIO, 0};
  }
  Note(FileOp::Write, PathOf(handle), offset, length, first);
  return base_.WriteAt(handle, offset, buffer, length);
}

int FaultInjectingFileSystem::Truncate(int handle, std::int64_t length) {
  if (Hit(FileOp::Truncate)) {
    Note(FileOp::Truncate, PathOf(handle), length, 0, -1, true);
    return error_ != 0 ? error_ : EIO;
  }
  Note(FileOp::Truncate, PathOf(handle), length);
  return base_.Truncate(handle, length);
}

int FaultInjectingFileSystem::Reserve(int handle, std::int64_t offset, std::int64_t length) {
  if (Hit(FileOp::Reserve)) {
    Note(FileOp::Reserve, PathOf(handle), offset, static_cast<std::size_t>(length), -1, true);
    return error_ != 0 ? error_ : ENOSPC;
  }
  Note(FileOp::Reserve, PathOf(handle), offset, static_cast<std::size_t>(length));
  return base_.Reserve(handle, offset, length);
}

int FaultInjectingFileSystem::Size(int handle, std::int64_t& size) {
  if (Hit(FileOp::Size)) {
    Note(FileOp::Size, PathOf(handle), 0, 0, -1, true);
    return error_ != 0 ? error_ : EIO;
  }
  Note(FileOp::Size, PathOf(handle));
  return base_.Size(handle, size);
}

int FaultInjectingFileSystem::Sync(int handle) {
  if (Hit(FileOp::Sync)) {
    Note(FileOp::Sync, PathOf(handle), 0, 0, -1, true);
    return error_ != 0 ? error_ : EIO;
  }
  Note(FileOp::Sync, PathOf(handle));
  return base_.Sync(handle);
}

int FaultInjectingFileSystem::Exists(const std::string& path) {
  if (Hit(FileOp::Exists)) {
    Note(FileOp::Exists, path, 0, 0, -1, true);
    return error_ != 0 ? error_ : EIO;
  }
  Note(FileOp::Exists, path);
  return base_.Exists(path);
}

// ---- a dry run -----------------------------------------------------------------

int OverlayFileSystem::Create(const std::string&, int&) { return EROFS; }
int OverlayFileSystem::Erase(const std::string&) { return EROFS; }
int OverlayFileSystem::Rename(const std::string&, const std::string&) { return EROFS; }
int OverlayFileSystem::Sync(int) { return 0; }

OverlayFileSystem::Changes* OverlayFileSystem::Find(int handle, bool make) {
  for (Changes& c : files_) {
    if (c.Handle == handle) return &c;
  }
  if (!make) return nullptr;
  std::int64_t size = 0;
  if (base_.Size(handle, size) != 0) return nullptr;
  files_.push_back(Changes{handle, size, {}});
  return &files_.back();
}

std::vector<unsigned char>* OverlayFileSystem::BlockOf(Changes& changes, std::int64_t number,
                                                       bool make) {
  for (auto& [n, bytes] : changes.Blocks) {
    if (n == number) return &bytes;
  }
  if (!make) return nullptr;
  // A block is first filled from the base file, with zeros past its end.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(Block), 0);
  base_.ReadAt(changes.Handle, number * Block, bytes.data(), bytes.size());
  changes.Blocks.emplace_back(number, std::move(bytes));
  return &changes.Blocks.back().second;
}

IoResult OverlayFileSystem::ReadAt(int handle, std::int64_t offset, void* buffer,
                                   std::size_t length) {
  Changes* changes = Find(handle, false);
  if (changes == nullptr) return base_.ReadAt(handle, offset, buffer, length);
  if (offset < 0) return IoResult{EINVAL, 0};
  if (offset >= changes->Size) return IoResult{0, 0};
  const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(length),
                                                                 changes->Size - offset));
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    const std::int64_t number = at / Block;
    const auto within = static_cast<std::size_t>(at % Block);
    const std::size_t piece = std::min(n - done, static_cast<std::size_t>(Block) - within);
    if (const std::vector<unsigned char>* bytes = BlockOf(*changes, number, false)) {
      std::memcpy(out + done, bytes->data() + within, piece);
    } else {
      std::memset(out + done, 0, piece);
      const IoResult r = base_.ReadAt(handle, at, out + done, piece);
      if (r.Error != 0) return IoResult{r.Error, done};
    }
    done += piece;
  }
  return IoResult{0, n};
}

IoResult OverlayFileSystem::WriteAt(int handle, std::int64_t offset, const void* buffer,
                                    std::size_t length) {
  Changes* changes = Find(handle, true);
  if (changes == nullptr) return IoResult{EBADF, 0};
  if (offset < 0) return IoResult{EINVAL, 0};
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    const auto within = static_cast<std::size_t>(at % Block);
    const std::size_t piece = std::min(length - done, static_cast<std::size_t>(Block) - within);
    std::memcpy(BlockOf(*changes, at / Block, true)->data() + within, in + done, piece);
    done += piece;
  }
  changes->Size = std::max(changes->Size, offset + static_cast<std::int64_t>(length));
  return IoResult{0, length};
}

int OverlayFileSystem::Truncate(int handle, std::int64_t length) {
  Changes* changes = Find(handle, true);
  if (changes == nullptr) return EBADF;
  if (length < 0) return EINVAL;
  // What lies past the new end reads as zeros should the file grow again.
  for (std::int64_t number = length / Block; number * Block < changes->Size; ++number) {
    std::vector<unsigned char>& bytes = *BlockOf(*changes, number, true);
    const std::int64_t from = std::max<std::int64_t>(length - number * Block, 0);
    std::fill(bytes.begin() + from, bytes.end(), 0);
  }
  changes->Size = length;
  return 0;
}

int OverlayFileSystem::Size(int handle, std::int64_t& size) {
  if (Changes* changes = Find(handle, false)) {
    size = changes->Size;
    return 0;
  }
  return base_.Size(handle, size);
}

const unsigned char* FaultInjectingFileSystem::MapView(int handle, std::int64_t& size,
                                                      std::size_t& length) {
  if (!views_) return nullptr;
  if (Hit(FileOp::Map)) {
    Note(FileOp::Map, PathOf(handle), 0, 0, -1, true);
    return nullptr;
  }
  Note(FileOp::Map, PathOf(handle));
  return base_.MapView(handle, size, length);
}

// ---- the installed file system -------------------------------------------------

namespace {
FileSystem* installed = nullptr;
}

PosixFileSystem& DefaultFileSystem() {
  // Never destroyed: the close at program end may run after static destructors.
  static auto* posix = new PosixFileSystem;
  return *posix;
}

void SetFileSystem(FileSystem* fs) { installed = fs; }

FileSystem* InstalledFileSystem() { return installed; }

FileSystem& CurrentFileSystem() {
  return installed != nullptr ? *installed : DefaultFileSystem();
}

// ---- errors --------------------------------------------------------------------

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return 2;   // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;    // path not found
    case EMFILE:
    case ENFILE: return 4;   // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return 5;  // access denied
    case EBADF: return 6;    // invalid handle
    case ENOMEM: return 8;   // insufficient memory
    case EINVAL: return 12;  // invalid access
    case EXDEV: return 17;   // not the same device
    case EROFS: return 19;   // write protected
    case EIO: return 31;     // general failure
    case EAGAIN: return 33;  // lock violation
    case EEXIST: return 80;  // file exists
    default: return 31;
  }
}

void ReportError(int code) {
  IsamSuccess = false;
  IsamError = static_cast<std::uint16_t>(code);
}

void ReportDosError(int dosError, DosFunction function) {
  int code = 0;
  switch (function) {
    case DosCreate:
      if (dosError == 3) code = ErrorInvalidPath;
      else if (dosError == 4) code = ErrorTooManyFiles;
      break;
    case DosOpen:
      if (dosError == 2 || dosError == 3) code = ErrorFileNotFound;
      else if (dosError == 4) code = ErrorTooManyFiles;
      else if (dosError == 12) code = ErrorInvalidAccessMode;
      break;
    case DosClose:
    case DosRead:
    case DosWrite:
    case DosSeek:
    case DosDuplicate:
      if (dosError == 6) code = ErrorInvalidHandle;
      break;
    case DosDelete:
      if (dosError == 2 || dosError == 3) code = ErrorFileNotFound;
      break;
    case DosRename:
      if (dosError == 2 || dosError == 3) code = ErrorFileNotFound;
      else if (dosError == 17) code = ErrorInvalidPath;
      break;
    case DosAttributes:
      break;
  }
  if (code == 0) {
    code = ErrorUnexpectedDos;
    IsamDosCode = static_cast<std::uint16_t>(dosError);
    IsamDosFunction = function;
  }
  ReportError(code);
}

// ---- views ---------------------------------------------------------------------

namespace {

// A read from a view meets SIGBUS where a read call would have returned an error: the disk
// failed to deliver a page, or another program cut the file. The copy is guarded, and the
// signal turns into a failed copy.
// Volatile: the copy itself does not read it, yet the handler must see it set.
sigjmp_buf* volatile viewCopy = nullptr;
struct sigaction busBefore {};

void OnBusError(int signal, siginfo_t* info, void* context) {
  if (viewCopy != nullptr) siglongjmp(*viewCopy, 1);
  // Not a read of a view: whatever handled the signal before does.
  ::sigaction(SIGBUS, &busBefore, nullptr);
  if ((busBefore.sa_flags & SA_SIGINFO) != 0 && busBefore.sa_sigaction != nullptr) {
    busBefore.sa_sigaction(signal, info, context);
  } else if (busBefore.sa_handler != SIG_DFL && busBefore.sa_handler != SIG_IGN) {
    busBefore.sa_handler(signal);
  } else {
    ::raise(signal);
  }
}

bool GuardBusErrors() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &busBefore) == 0;
  }();
  return installed;
}

bool CopyFromView(void* out, const unsigned char* from, std::size_t length) {
  sigjmp_buf here;
  if (sigsetjmp(here, 0) != 0) {
    viewCopy = nullptr;
    return false;
  }
  viewCopy = &here;
  std::memcpy(out, from, length);
  viewCopy = nullptr;
  return true;
}

void DropView(IsamFile& file) {
  if (file.View != nullptr) ::munmap(const_cast<unsigned char*>(file.View), file.ViewLength);
  file.View = nullptr;
  file.ViewSource = nullptr;
  file.ViewLength = 0;
  file.Readable = 0;
}

void MakeView(IsamFile& file) {
  file.ViewTried = true;
  if (!GuardBusErrors()) return;
  std::int64_t size = 0;
  std::size_t length = 0;
  file.View = CurrentFileSystem().MapView(file.Handle, size, length);
  if (file.View == nullptr) return;
  file.ViewSource = &CurrentFileSystem();
  file.ViewLength = length;
  file.Readable = std::clamp<std::int64_t>(size, 0, static_cast<std::int64_t>(length));
}

// Serves a block read from the view; false when the bytes must be read with ReadAt.
bool ReadFromView(IsamFile& file, std::int64_t offset, std::uint32_t length, void* buffer) {
  if (file.View != nullptr && file.ViewSource != &CurrentFileSystem()) return false;
  if (file.View == nullptr) {
    if (file.ViewTried) return false;
    MakeView(file);
    if (file.View == nullptr) return false;
  }
  const std::int64_t end = offset + static_cast<std::int64_t>(length);
  if (end > std::min(file.Readable, static_cast<std::int64_t>(file.ViewLength))) {
    // The file grew past the view: a larger one is made at the next read.
    if (file.Readable > static_cast<std::int64_t>(file.ViewLength)) {
      DropView(file);
      file.ViewTried = false;
    }
    return false;
  }
  if (!CopyFromView(buffer, file.View + offset, length)) {
    DropView(file);  // ReadAt reports what went wrong
    return false;
  }
  return true;
}

void ForgetView(IsamFile& file) {
  DropView(file);
  file.ViewTried = false;
}

}  // namespace

bool FileHasView(const IsamFile& file) { return file.View != nullptr; }

// ---- held writes ---------------------------------------------------------------

// The blocks a file holds. A write that makes the file longer is held only once the file system
// has taken the disk space for it (FileSystem::Reserve), so that a full disk or a size limit
// still stops the write where it is made; where it cannot, the write goes to the file at once
// (its bytes also change the held blocks it meets). The bytes of a held block past the file's
// end are never written.
struct HeldBlocks {
  FileSystem* Source = nullptr;
  std::size_t Limit = 0;
  // The file's length as reads see it: on disk with the held blocks, which may reach past its
  // end on disk (a write that makes the file longer is held as well).
  std::int64_t Size = 0;
  // The file's length on disk. Every block that reaches past it, up to Size, is held.
  std::int64_t OnDisk = 0;
  // The disk space past OnDisk is reserved up to here (FileSystem::Reserve); none when it is
  // not past OnDisk.
  std::int64_t Reserved = 0;
  bool CannotReserve = false;  // the file system said it cannot
  std::vector<std::int32_t> SlotOf;  // by block number: the block's place in Numbers, or -1
  std::vector<std::int64_t> Numbers;  // the held blocks' numbers
  // Their bytes: Data[slot] for the block in Numbers[slot]; the places beyond are kept for
  // reuse. The places are carved from chunks of large memory, so that going from one held
  // block to another at random stays cheap.
  std::vector<unsigned char*> Data;
  struct Chunk {
    unsigned char* Bytes = nullptr;
    Chunk() : Bytes(static_cast<unsigned char*>(AllocateLarge(ChunkBytes))) {}
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk() { FreeLarge(Bytes, ChunkBytes); }
  };
  static constexpr std::size_t ChunkBytes = std::size_t{2} << 20;
  std::vector<std::unique_ptr<Chunk>> Chunks;
  // Releases behind the caller (FileHoldWrites with behind). While Flying, the blocks of the
  // last such release are on their way to the file: their numbers in order and their bytes,
  // which nothing changes until they have landed (LandFlight); FlyingSlotOf gives a block's
  // place among them by its number, or -1. A flying block is not held: a write to it takes it
  // again, from these bytes.
  bool Behind = false;
  bool Flying = false;
  std::vector<std::int64_t> FlyingNumbers;
  std::vector<unsigned char*> FlyingData;
  std::vector<std::int32_t> FlyingSlotOf;
};

IsamFile::IsamFile() = default;

namespace {

unsigned char* HeldBlock(const HeldBlocks& held, std::int64_t number) {
  if (number >= static_cast<std::int64_t>(held.SlotOf.size())) return nullptr;
  const std::int32_t slot = held.SlotOf[static_cast<std::size_t>(number)];
  return slot < 0 ? nullptr : held.Data[static_cast<std::size_t>(slot)];
}

unsigned char* TakeBlock(HeldBlocks& held, std::int64_t number) {
  if (number >= static_cast<std::int64_t>(held.SlotOf.size()))
    held.SlotOf.resize(static_cast<std::size_t>(number + 1 + number / 4), -1);
  const std::size_t slot = held.Numbers.size();
  if (slot == held.Data.size()) {
    held.Chunks.push_back(std::make_unique<HeldBlocks::Chunk>());
    unsigned char* bytes = held.Chunks.back()->Bytes;
    for (std::size_t at = 0; at < HeldBlocks::ChunkBytes; at += HeldBlockSize)
      held.Data.push_back(bytes + at);
  }
  held.Numbers.push_back(number);
  held.SlotOf[static_cast<std::size_t>(number)] = static_cast<std::int32_t>(slot);
  return held.Data[slot];
}

// The last block taken, given back.
void ReturnBlock(HeldBlocks& held) {
  held.SlotOf[static_cast<std::size_t>(held.Numbers.back())] = -1;
  held.Numbers.pop_back();
}

// The bytes of a block on its way to the file behind the caller, or null.
const unsigned char* FlyingBlock(const HeldBlocks& held, std::int64_t number) {
  if (!held.Flying || number >= static_cast<std::int64_t>(held.FlyingSlotOf.size())) return nullptr;
  const std::int32_t slot = held.FlyingSlotOf[static_cast<std::size_t>(number)];
  return slot < 0 ? nullptr : held.FlyingData[static_cast<std::size_t>(slot)];
}

// A held block's bytes, else those of the block on its way to the file, else null.
const unsigned char* BlockInMemory(const HeldBlocks& held, std::int64_t number) {
  const unsigned char* block = HeldBlock(held, number);
  return block != nullptr ? block : FlyingBlock(held, number);
}

// Blocks sorted by number go to the file in runs of adjacent ones, each run in one write call
// of at most TransferPiece bytes, nothing past `size`. `write(offset, bytes, length)` makes
// one call; the runs stop at the first that fails. Gives the blocks written, from the first.
template <typename Write>
std::size_t WriteRuns(const std::vector<std::int64_t>& order, const std::vector<unsigned char*>& data,
                      std::int64_t size, Write&& write) {
  constexpr std::int64_t runBlocks = TransferPiece / HeldBlockSize;
  std::vector<unsigned char> run(static_cast<std::size_t>(runBlocks * HeldBlockSize));
  std::size_t done = 0;
  while (done < order.size()) {
    std::size_t end = done + 1;
    while (end < order.size() && order[end] == order[end - 1] + 1 &&
           static_cast<std::int64_t>(end - done) < runBlocks)
      ++end;
    const std::int64_t start = order[done] * HeldBlockSize;
    for (std::size_t i = done; i < end; ++i)
      std::memcpy(run.data() + (i - done) * HeldBlockSize, data[i], HeldBlockSize);
    const std::int64_t length =
        std::min<std::int64_t>(static_cast<std::int64_t>(end - done) * HeldBlockSize, size - start);
    if (length > 0 && !write(start, run.data(), static_cast<std::uint32_t>(length))) break;
    done = end;
  }
  return done;
}

// The thread that makes the releases behind their callers, one at a time in a process. It reads
// only the blocks handed to it, which stay as they are until their owner has collected the
// outcome, and touches nothing of the file but its handle. It sleeps between releases: they
// come every few seconds at most.
class Releaser {
 public:
  struct Outcome {
    std::size_t Done = 0;      // blocks written, from the first of the order on
    std::int64_t Written = 0;  // the end of the last run written whole
    std::int64_t Reached = 0;  // the furthest byte any call wrote, a failed one included
    bool Failed = false;
    IoResult Failure;          // of the call that failed
    std::uint32_t Asked = 0;   // what it asked for
  };
  static Releaser& Get() {
    static Releaser* const releaser = new Releaser;  // never destroyed: its thread runs on
    return *releaser;
  }
  // Whether a release of `file` may be handed over now: the thread runs and has no outcome of
  // another file that is not collected yet.
  bool Free(const IsamFile& file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return (owner_ == nullptr || owner_ == &file) && Ready();
  }
  // Hands over the blocks of `order` (sorted, with their bytes in `data`, both left untouched
  // until Collect) of the file behind `handle`. Free must have said yes.
  void Post(const IsamFile& file, FileSystem& fs, int handle, const std::vector<std::int64_t>& order,
            const std::vector<unsigned char*>& data, std::int64_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    owner_ = &file;
    job_ = Job{&fs, handle, &order, &data, size};
    finished_.store(false, std::memory_order_relaxed);
    state_ = Posted;
    ready_.notify_one();
  }
  // True when the release handed over last has ended (or none is under way).
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Waits for the release handed over last and gives its outcome.
  Outcome Collect() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return state_ != Posted; });
    owner_ = nullptr;
    state_ = Idle;
    return outcome_;
  }

 private:
  enum State { Idle, Posted, Ended };
  struct Job {
    FileSystem* Fs = nullptr;
    int Handle = -1;
    const std::vector<std::int64_t>* Order = nullptr;
    const std::vector<unsigned char*>* Data = nullptr;
    std::int64_t Size = 0;
  };
  Releaser() = default;
  // Called with the lock held.
  bool Ready() {
    if (running_) return true;
    // A child made by fork has no copy of the thread; it makes its own at its first release. The
    // lock is taken across the fork, so that the child's copy of it is in a known state.
    static const bool registered =
        ::pthread_atfork([] { Get().mutex_.lock(); }, [] { Get().mutex_.unlock(); },
                         [] {
                           Get().mutex_.unlock();
                           Get().Forked();
                         }) == 0;
    if (!registered || !StartThread([this] { Run(); })) return false;
    running_ = true;
    return true;
  }
  // In the child: a release under way in the parent cannot be known to have arrived, so it
  // counts as failed, every block of it still to be written.
  void Forked() {
    // The waits of the parent's thread are no waits here: fresh condition variables.
    new (&ready_) std::condition_variable;
    new (&done_) std::condition_variable;
    running_ = false;
    if (state_ == Posted) {
      outcome_ = Outcome{};
      outcome_.Failed = true;
      outcome_.Failure = IoResult{EIO, 0};
      state_ = Ended;
    }
    finished_.store(true, std::memory_order_relaxed);
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return state_ == Posted; });
      const Job job = job_;
      lock.unlock();
      Outcome out;
      out.Done = WriteRuns(*job.Order, *job.Data, job.Size,
                           [&](std::int64_t offset, const unsigned char* bytes, std::uint32_t length) {
                             const IoResult r = job.Fs->WriteAt(job.Handle, offset, bytes, length);
                             out.Reached = std::max(out.Reached, offset + static_cast<std::int64_t>(r.Transferred));
                             if (r.Error == 0 && r.Transferred == length) {
                               out.Written = std::max(out.Written, offset + static_cast<std::int64_t>(length));
                               return true;
                             }
                             out.Failed = true;
                             out.Failure = r;
                             out.Asked = length;
                             return false;
                           });
      lock.lock();
      outcome_ = out;
      state_ = Ended;
      finished_.store(true, std::memory_order_release);
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable done_;
  State state_ = Idle;
  std::atomic<bool> finished_{true};
  bool running_ = false;
  const IsamFile* owner_ = nullptr;  // whose release was handed over and is not collected yet
  Job job_;
  Outcome outcome_;
};

// Waits for a write of the file that runs behind (FileWriteStart), if one does.
void SettleStarted(IsamFile& file);
// Exactly length bytes at offset from the file itself (its view, else read calls).
bool ReadFromFile(IsamFile& file, std::int64_t offset, std::uint32_t length, void* buffer);
// Exactly length bytes at offset to the file itself through fs.
bool WriteToFile(IsamFile& file, FileSystem& fs, std::int64_t offset, std::uint32_t length,
                 const void* buffer);
// Takes note of what one write call of `asked` bytes at the file's position moved: the new
// position, the bytes its view may serve, and the failure when it moved less than asked.
bool NoteWritten(IsamFile& file, const FileSystem& fs, std::uint32_t asked, const IoResult& r);

// Whether a write call that was asked for `asked` bytes succeeded; on a failure sets the status:
// the DOS error of its errno, or a short write (a full disk among them).
bool WriteSucceeded(const IoResult& r, std::uint32_t asked);

// Collects the release behind the caller that is under way, if any, and waits for it: what was
// written is held no more, and a block that was not is held again unless a write has taken it
// since (those bytes are newer). False when part of it failed; `report` then sets the status.
bool LandFlight(IsamFile& file, bool report) {
  if (!file.Held || !file.Held->Flying) return true;
  HeldBlocks& held = *file.Held;
  const Releaser::Outcome out = Releaser::Get().Collect();
  held.Flying = false;
  held.OnDisk = std::max(held.OnDisk, out.Written);
  if (file.View != nullptr && file.ViewSource == held.Source)
    file.Readable = std::max(file.Readable, out.Reached);
  for (std::size_t i = 0; i < held.FlyingNumbers.size(); ++i) {
    const std::int64_t number = held.FlyingNumbers[i];
    unsigned char* place = held.FlyingData[i];
    held.FlyingSlotOf[static_cast<std::size_t>(number)] = -1;
    if (i < out.Done || HeldBlock(held, number) != nullptr) {
      held.Data.push_back(place);  // a spare place again
      continue;
    }
    // Held again in its own place, which goes to the first slot past the held ones.
    const std::size_t slot = held.Numbers.size();
    held.Data.push_back(place);
    std::swap(held.Data[slot], held.Data.back());
    held.Numbers.push_back(number);
    held.SlotOf[static_cast<std::size_t>(number)] = static_cast<std::int32_t>(slot);
  }
  held.FlyingNumbers.clear();
  held.FlyingData.clear();
  if (!out.Failed) return true;
  if (report) WriteSucceeded(out.Failure, out.Asked);
  return false;
}

// Sends every held block to the file. On a failure the blocks not yet written stay held.
bool ReleaseHeld(IsamFile& file) {
  LandFlight(file, false);  // what failed there is held again, and goes with the rest
  HeldBlocks& held = *file.Held;
  if (held.Numbers.empty()) return true;
  std::vector<std::int64_t> order = held.Numbers;
  std::sort(order.begin(), order.end());
  std::vector<unsigned char*> data(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) data[i] = HeldBlock(held, order[i]);
  const std::size_t done =
      WriteRuns(order, data, held.Size,
                [&](std::int64_t offset, const unsigned char* bytes, std::uint32_t length) {
                  if (!WriteToFile(file, *held.Source, offset, length, bytes)) return false;
                  held.OnDisk = std::max(held.OnDisk, offset + static_cast<std::int64_t>(length));
                  return true;
                });
  const bool ok = done == order.size();
  // What was written is held no more; the rest keeps its bytes, in slots from the first on.
  std::vector<unsigned char*> kept;
  std::vector<std::int64_t> numbers;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t slot = static_cast<std::size_t>(held.SlotOf[static_cast<std::size_t>(order[i])]);
    held.SlotOf[static_cast<std::size_t>(order[i])] = -1;
    if (i >= done) numbers.push_back(order[i]);
    if (i >= done) kept.push_back(std::exchange(held.Data[slot], nullptr));
  }
  for (unsigned char* spare : held.Data)
    if (spare != nullptr) kept.push_back(spare);
  held.Data = std::move(kept);
  held.Numbers = std::move(numbers);
  for (std::size_t i = 0; i < held.Numbers.size(); ++i)
    held.SlotOf[static_cast<std::size_t>(held.Numbers[i])] = static_cast<std::int32_t>(i);
  return ok;
}

// Sends every held block to the file on the release thread, after collecting the release before
// (whose failure it reports); at once when the thread cannot take them now.
bool ReleaseBehind(IsamFile& file) {
  if (!LandFlight(file, true)) return false;
  HeldBlocks& held = *file.Held;
  Releaser& releaser = Releaser::Get();
  if (!releaser.Free(file)) return ReleaseHeld(file);
  held.FlyingNumbers = held.Numbers;
  std::sort(held.FlyingNumbers.begin(), held.FlyingNumbers.end());
  held.FlyingData.resize(held.FlyingNumbers.size());
  if (held.FlyingSlotOf.size() < held.SlotOf.size()) held.FlyingSlotOf.resize(held.SlotOf.size(), -1);
  for (std::size_t i = 0; i < held.FlyingNumbers.size(); ++i) {
    const std::size_t number = static_cast<std::size_t>(held.FlyingNumbers[i]);
    held.FlyingData[i] = held.Data[static_cast<std::size_t>(held.SlotOf[number])];
    held.SlotOf[number] = -1;
    held.FlyingSlotOf[number] = static_cast<std::int32_t>(i);
  }
  held.Data.erase(held.Data.begin(), held.Data.begin() + static_cast<std::ptrdiff_t>(held.Numbers.size()));
  held.Numbers.clear();
  held.Flying = true;
  releaser.Post(file, *held.Source, file.Handle, held.FlyingNumbers, held.FlyingData, held.Size);
  return true;
}

// False when the file holds writes no longer (or never did). When another file system than the
// one holding began under is installed, the held blocks go to the file and holding ends; ok
// is false when that failed (the status tells why).
bool Holding(IsamFile& file, bool& ok) {
  ok = true;
  if (!file.Held) return false;
  if (&CurrentFileSystem() == file.Held->Source) return true;
  ok = ReleaseHeld(file);
  file.Held.reset();
  return false;
}

// Copies the bytes of a write into the held blocks it meets; with take, the blocks it meets
// that are not held yet are taken (read from the file first). False when such a read failed.
bool CopyToHeld(IsamFile& file, std::int64_t offset, std::uint32_t length, const void* buffer,
                bool take) {
  HeldBlocks& held = *file.Held;
  const auto* in = static_cast<const unsigned char*>(buffer);
  const std::int64_t end = offset + static_cast<std::int64_t>(length);
  for (std::int64_t number = offset / HeldBlockSize; number * HeldBlockSize < end; ++number) {
    const std::int64_t start = number * HeldBlockSize;
    unsigned char* block = HeldBlock(held, number);
    if (block == nullptr && !take) continue;
    if (block == nullptr) {
      const unsigned char* flying = FlyingBlock(held, number);
      block = TakeBlock(held, number);
      if (flying != nullptr) {
        std::memcpy(block, flying, HeldBlockSize);
      } else {
        const std::int64_t onDisk = std::clamp<std::int64_t>(held.OnDisk - start, 0, HeldBlockSize);
        if (onDisk > 0 && !ReadFromFile(file, start, static_cast<std::uint32_t>(onDisk), block)) {
          ReturnBlock(held);
          return false;
        }
        std::memset(block + onDisk, 0, static_cast<std::size_t>(HeldBlockSize - onDisk));
      }
    }
    const std::int64_t from = std::max(offset, start);
    const std::int64_t to = std::min(end, start + HeldBlockSize);
    std::memcpy(block + (from - start), in + (from - offset), static_cast<std::size_t>(to - from));
  }
  return true;
}

// A write into held blocks: within the file's length, or making it longer once its disk space
// is reserved (the length grows only when every block the write meets is held).
bool WriteHeld(IsamFile& file, std::int64_t offset, std::uint32_t length, const void* buffer) {
  if (!CopyToHeld(file, offset, length, buffer, true)) return false;
  file.Position = offset + static_cast<std::int64_t>(length);
  HeldBlocks& held = *file.Held;
  held.Size = std::max(held.Size, file.Position);
  // A release behind that has ended is collected at once, so that its places are free again.
  if (held.Flying && Releaser::Get().Finished() && !LandFlight(file, true)) return false;
  if (FileHeldBytes(file) <= held.Limit) return true;
  return held.Behind && held.Source->WritesMayRunBehind() ? ReleaseBehind(file) : ReleaseHeld(file);
}

// A read within the file's length: held blocks from memory, the stretches between from the file.
bool ReadHeld(IsamFile& file, std::int64_t offset, std::uint32_t length, void* buffer) {
  const HeldBlocks& held = *file.Held;
  auto* out = static_cast<unsigned char*>(buffer);
  const std::int64_t end = offset + static_cast<std::int64_t>(length);
  std::int64_t pending = offset;  // start of the stretch not yet read from the file
  for (std::int64_t number = offset / HeldBlockSize; number * HeldBlockSize < end; ++number) {
    const unsigned char* block = BlockInMemory(held, number);
    if (block == nullptr) continue;
    const std::int64_t start = number * HeldBlockSize;
    const std::int64_t from = std::max(offset, start);
    const std::int64_t to = std::min(end, start + HeldBlockSize);
    if (pending < from &&
        !ReadFromFile(file, pending, static_cast<std::uint32_t>(from - pending), out + (pending - offset)))
      return false;
    std::memcpy(out + (from - offset), block + (from - start), static_cast<std::size_t>(to - from));
    pending = to;
  }
  if (pending < end &&
      !ReadFromFile(file, pending, static_cast<std::uint32_t>(end - pending), out + (pending - offset)))
    return false;
  file.Position = end;
  return true;
}

}  // namespace

void FilePrefetch(const IsamFile& file, std::int64_t offset, std::uint32_t length) {
  if (file.Handle < 0 || offset < 0 || length == 0) return;
  const std::int64_t end = offset + static_cast<std::int64_t>(length);
  const HeldBlocks* held = file.Held && end <= file.Held->Size ? file.Held.get() : nullptr;
  const bool viewed = file.View != nullptr &&
                      end <= std::min(file.Readable, static_cast<std::int64_t>(file.ViewLength));
  constexpr std::int64_t line = 64;
  for (std::int64_t number = offset / HeldBlockSize; number * HeldBlockSize < end; ++number) {
    const std::int64_t start = number * HeldBlockSize;
    const std::int64_t from = std::max(offset, start);
    const std::int64_t to = std::min(end, start + HeldBlockSize);
    const unsigned char* block = held != nullptr ? BlockInMemory(*held, number) : nullptr;
    const unsigned char* at = block != nullptr ? block + (from - start)
                              : viewed         ? file.View + from
                                               : nullptr;
    if (at == nullptr) continue;
    // A hint only: it never faults, whatever the address.
    for (std::int64_t i = 0; i < to - from; i += line) __builtin_prefetch(at + i);
    __builtin_prefetch(at + (to - from) - 1);
  }
}

bool FileHoldWrites(IsamFile& file, std::size_t limit, bool behind) {
  SettleStarted(file);
  if (file.Handle < 0 || !CurrentFileSystem().WritesMayWait()) return false;
  if (file.Held) {
    file.Held->Limit = limit;
    file.Held->Behind = behind;
    return FileHeldBytes(file) <= limit || ReleaseHeld(file);
  }
  std::int64_t size = 0;
  if (CurrentFileSystem().Size(file.Handle, size) != 0) return false;
  auto held = std::make_unique<HeldBlocks>();
  held->Source = &CurrentFileSystem();
  held->Limit = limit;
  held->Behind = behind;
  held->Size = held->OnDisk = size;
  file.Held = std::move(held);
  return true;
}

std::size_t FileHeldBytes(const IsamFile& file) {
  return file.Held ? file.Held->Numbers.size() * static_cast<std::size_t>(HeldBlockSize) : 0;
}

// ---- writes behind the caller --------------------------------------------------

namespace {

// Nanoseconds from `start` until now.
std::int64_t NanosSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start)
      .count();
}

// Lets a waiting processor give way to the other thread of its core.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The thread that makes the writes FileWriteStart lets run behind their caller, one at a time.
// Writes come in runs (one for each record added, every few microseconds), and being woken
// costs far more than the write itself: on a virtual machine a sleeping thread can take
// hundreds of microseconds to run again, which a long run of adds then pays at every gap
// between two writes that the spinning did not bridge. Such gaps (an index page read or
// written back, a record that fills several pages) last up to a millisecond or two, so
// between two writes the thread, and a caller waiting for a write, spin for up to SpinTime
// before they sleep.
class BehindWriter {
 public:
  static BehindWriter& Get() {
    static BehindWriter* const writer = new BehindWriter;  // never destroyed: its thread runs on
    return *writer;
  }
  // Hands the thread a write of file; the write handed to it before is collected first. False
  // when this process has no thread and none can be made.
  bool Post(IsamFile& file, FileSystem& fs, std::int64_t offset, const void* bytes,
            std::uint32_t length);
  // Waits for the write handed over last and gives its outcome; `waited`: for how long.
  IoResult Collect(std::int64_t& waited) {
    owner_ = nullptr;
    waited = 0;
    std::uint32_t state = state_.load(std::memory_order_acquire);
    // Nothing under way: a process made by fork while its parent's thread was writing, which
    // cannot know whether the bytes arrived.
    if (state == Idle) return IoResult{EIO, 0};
    if (state != Done) {
      const auto start = std::chrono::steady_clock::now();
      Await(Done, state);
      waited = NanosSince(start);
    }
    state_.store(Idle, std::memory_order_relaxed);
    return result_;
  }

 private:
  enum : std::uint32_t { Idle, Posted, Done };
  static constexpr std::chrono::microseconds SpinTime{2000};
  // Waits until the state is `wanted`; `state` is the one last seen. Spins for up to SpinTime
  // (the clock is read every few dozen rounds), then sleeps until the state changes.
  void Await(std::uint32_t wanted, std::uint32_t state) {
    if (state == wanted) return;
    const auto until = std::chrono::steady_clock::now() + SpinTime;
    bool spinning = true;
    for (unsigned round = 1; state != wanted; ++round) {
      if (spinning && round % 64 == 0) spinning = std::chrono::steady_clock::now() < until;
      if (spinning) {
        Relax();
      } else {
        state_.wait(state, std::memory_order_acquire);
      }
      state = state_.load(std::memory_order_acquire);
    }
  }
  BehindWriter() = default;
  bool Ready() {
    if (running_) return true;
    // A child made by fork has no copy of the thread; it makes its own at its first write.
    static const bool registered = ::pthread_atfork(nullptr, nullptr, [] { Get().Forked(); }) == 0;
    if (!registered || !StartThread([this] { Run(); })) return false;
    running_ = true;
    return true;
  }
  void Forked() {
    running_ = false;
    owner_ = nullptr;
    state_.store(Idle, std::memory_order_relaxed);
  }
  void Run() {
    for (;;) {
      Await(Posted, state_.load(std::memory_order_acquire));
      result_ = fs_->WriteAt(handle_, offset_, bytes_.data(), length_);
      state_.store(Done, std::memory_order_release);
      state_.notify_one();
    }
  }

  std::atomic<std::uint32_t> state_{Idle};
  bool running_ = false;       // this process has the thread
  IsamFile* owner_ = nullptr;  // whose write was handed over and is not collected yet
  FileSystem* fs_ = nullptr;
  int handle_ = -1;
  std::int64_t offset_ = 0;
  std::uint32_t length_ = 0;
  IoResult result_;
  std::array<unsigned char, TransferPiece> bytes_{};
};

// Each way of making a file's writes is measured over PaceWindow writes; the cheaper is kept
// for StayWindows windows, then the other is measured again.
constexpr std::uint32_t PaceWindow = 4096;
constexpr int StayWindows = 15;

// Adds what one write of FileWriteStart cost its caller; at the end of a window, chooses the way
// of the next.
void NoteWriteCost(WritePace& pace, std::int64_t nanos) {
  pace.Nanos += nanos;
  if (++pace.Writes < PaceWindow) return;
  pace.Cost[pace.AtOnce] = pace.Nanos / pace.Writes;
  pace.Writes = 0;
  pace.Nanos = 0;
  const bool other = !pace.AtOnce;
  if (pace.Cost[other] < 0 || (!pace.Trying && pace.Stay == 0)) {
    pace.AtOnce = other;
    pace.Trying = true;
  } else if (pace.Trying) {
    pace.Trying = false;
    pace.AtOnce = pace.Cost[1] < pace.Cost[0];
    pace.Stay = StayWindows;
  } else {
    --pace.Stay;
  }
}

// Waits for the write of file that runs behind, if any; its outcome waits for FileWriteFinish.
void SettleStarted(IsamFile& file) {
  if (!file.Started.Behind) return;
  file.Started.Behind = false;
  std::int64_t waited = 0;
  file.Started.Result = BehindWriter::Get().Collect(waited);
  NoteWriteCost(file.Pace, waited);
}

bool BehindWriter::Post(IsamFile& file, FileSystem& fs, std::int64_t offset, const void* bytes,
                        std::uint32_t length) {
  if (length > bytes_.size() || !Ready()) return false;
  if (owner_ != nullptr) SettleStarted(*owner_);
  std::memcpy(bytes_.data(), bytes, length);
  fs_ = &fs;
  handle_ = file.Handle;
  offset_ = offset;
  length_ = length;
  owner_ = &file;
  state_.store(Posted, std::memory_order_release);
  state_.notify_one();
  return true;
}

}  // namespace

bool FileWriteStart(IsamFile& file, std::int64_t offset, std::uint32_t length, const void* buffer) {
  if (!FileWriteFinish(file)) return false;
  FileSystem& fs = CurrentFileSystem();
  if (file.Handle < 0 || offset < 0 || length == 0 || length > TransferPiece || file.Held ||
      !fs.WritesMayRunBehind())
    return FileWriteBlock(file, offset, length, buffer);
  if (file.Pace.AtOnce) {
    const auto start = std::chrono::steady_clock::now();
    const bool written = FileWriteBlock(file, offset, length, buffer);
    NoteWriteCost(file.Pace, NanosSince(start));
    return written;
  }
  if (!BehindWriter::Get().Post(file, fs, offset, buffer, length))
    return FileWriteBlock(file, offset, length, buffer);
  file.Started = StartedWrite{true, true, offset, length, &fs, IoResult{}};
  file.Position = offset + static_cast<std::int64_t>(length);
  return true;
}

bool FileWriteFinish(IsamFile& file) {
  if (!file.Started.Active) return true;
  SettleStarted(file);
  file.Started.Active = false;
  file.Position = file.Started.Offset;
  return NoteWritten(file, *file.Started.Source, file.Started.Length, file.Started.Result);
}

// ---- IsamFile ------------------------------------------------------------------

// A write still running behind is waited for: the writer thread must not outlive its owner.
// So is a release behind: the blocks it writes belong to the file.
IsamFile::~IsamFile() {
  SettleStarted(*this);
  LandFlight(*this, false);
}

void FileAssign(IsamFile& file, std::string_view name) {
  SettleStarted(file);
  LandFlight(file, false);
  ForgetView(file);
  file.Held.reset();
  file.Name = Slashes(std::string(name));
  file.Handle = -1;
  file.Position = 0;
}

bool FileCreate(IsamFile& file) {
  SettleStarted(file);
  int handle = -1;
  int rc = CurrentFileSystem().Create(file.Name, handle);
  if (rc != 0) {
    // A missing directory is "path not found" when creating.
    ReportDosError(rc == ENOENT ? 3 : DosErrorFromErrno(rc), DosCreate);
    return false;
  }
  LandFlight(file, false);
  ForgetView(file);
  file.Held.reset();
  file.Handle = handle;
  file.Position = 0;
  file.Pace = WritePace{};
  return true;
}

bool FileOpen(IsamFile& file) {
  SettleStarted(file);
  int handle = -1;
  const int rc = CurrentFileSystem().Open(file.Name, handle);
  if (rc != 0) {
    ReportDosError(DosErrorFromErrno(rc), DosOpen);
    return false;
  }
  LandFlight(file, false);
  ForgetView(file);
  file.Held.reset();
  file.Handle = handle;
  file.Position = 0;
  file.Pace = WritePace{};
  return true;
}

bool FileOpenForReading(IsamFile& file) {
  SettleStarted(file);
  int handle = -1;
  const int rc = CurrentFileSystem().OpenForReading(file.Name, handle);
  if (rc != 0) {
    ReportDosError(DosErrorFromErrno(rc), DosOpen);
    return false;
  }
  LandFlight(file, false);
  file.Held.reset();
  file.Handle = handle;
  file.Position = 0;
  return true;
}

bool FileClose(IsamFile& file) {
  SettleStarted(file);
  if (file.Handle < 0) {
    ReportDosError(6, DosClose);
    return false;
  }
  // Held blocks reach the file before it is closed; when they cannot, the close still happens
  // and reports why they did not.
  bool released = true;
  if (Holding(file, released)) {
    released = ReleaseHeld(file);
    // Disk space reserved past the end and not used is given back: the file is cut at the
    // length it has, which changes none of its bytes.
    std::int64_t size = 0;
    if (released && file.Held->Reserved > file.Held->OnDisk &&
        CurrentFileSystem().Size(file.Handle, size) == 0)
      CurrentFileSystem().Truncate(file.Handle, size);
  }
  file.Held.reset();
  ForgetView(file);
  const int rc = CurrentFileSystem().Close(file.Handle);
  // close(2) releases the descriptor even when it reports an error, so the
  // handle is gone either way; keeping it would let a later close hit a reused one.
  file.Handle = -1;
  if (!released) return false;
  if (rc != 0) {
    ReportDosError(DosErrorFromErrno(rc), DosClose);
    return false;
  }
  return true;
}

bool FileErase(IsamFile& file) {
  const int rc = CurrentFileSystem().Erase(file.Name);
  if (rc != 0) {
    ReportDosError(DosErrorFromErrno(rc), DosDelete);
    return false;
  }
  return true;
}

bool FileReadBlock(IsamFile& file, std::int64_t offset, std::uint32_t length, void* buffer) {
  SettleStarted(file);
  if (file.Handle < 0) {
    ReportDosError(6, DosRead);
    return false;
  }
  if (offset < 0) {
    ReportDosError(12, DosSeek);
    return false;
  }
  bool ok = true;
  // A read past the file's end is not served from held blocks: it meets the end there.
  if (Holding(file, ok) && (!file.Held->Numbers.empty() || file.Held->Flying) &&
      offset + static_cast<std::int64_t>(length) <= file.Held->Size)
    return ReadHeld(file, offset, length, buffer);
  if (!ok) return false;
  return ReadFromFile(file, offset, length, buffer);
}

namespace {

bool ReadFromFile(IsamFile& file, std::int64_t offset, std::uint32_t length, void* buffer) {
  if (ReadFromView(file, offset, length, buffer)) {
    file.Position = offset + static_cast<std::int64_t>(length);
    return true;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t done = 0;
  file.Position = offset;
  while (done < length) {
    const std::uint32_t piece = std::min(TransferPiece, length - done);
    const IoResult r = CurrentFileSystem().ReadAt(file.Handle, file.Position, out + done, piece);
    file.Position += static_cast<std::int64_t>(r.Transferred);
    done += static_cast<std::uint32_t>(r.Transferred);
    if (r.Error != 0) {
      ReportDosError(DosErrorFromErrno(r.Error), DosRead);
      return false;
    }
    if (r.Transferred < piece) {
      ReportError(ErrorShortRead);
      return false;
    }
  }
  return true;
}

}  // namespace

namespace {

// Makes sure that the disk space up to `end` is reserved for a file that holds its writes,
// asking for some more at a time, so that a file growing row by row asks seldom; when that
// much is not there, for what this write needs alone. False when the file system cannot
// reserve it (or cannot at all).
bool Reserve(IsamFile& file, std::int64_t end) {
  constexpr std::int64_t ahead = std::int64_t{4} << 20;
  HeldBlocks& held = *file.Held;
  const std::int64_t from = std::max(held.OnDisk, held.Reserved);
  if (end <= from) return true;
  if (held.CannotReserve) return false;
  std::int64_t to = (end / ahead + 1) * ahead;
  int rc = CurrentFileSystem().Reserve(file.Handle, from, to - from);
  if (rc != 0 && rc != EOPNOTSUPP && rc != ENOSYS) {
    to = end;
    rc = CurrentFileSystem().Reserve(file.Handle, from, to - from);
  }
  if (rc == EOPNOTSUPP || rc == ENOSYS) held.CannotReserve = true;
  if (rc != 0) return false;
  held.Reserved = to;
  return true;
}

}  // namespace

bool FileWriteBlock(IsamFile& file, std::int64_t offset, std::uint32_t length, const void* buffer) {
  SettleStarted(file);
  if (file.Handle < 0) {
    ReportDosError(6, DosWrite);
    return false;
  }
  if (offset < 0) {
    ReportDosError(12, DosSeek);
    return false;
  }
  bool ok = true;
  const bool holding = Holding(file, ok);
  if (!ok) return false;
  file.Position = offset;
  if (length == 0) {
    // A cut: what is held goes to the file first, so that the cut removes it there.
    if (holding && !ReleaseHeld(file)) return false;
    // Bytes past the cut are gone, and so they are whether or not the cut succeeded.
    file.Readable = std::min(file.Readable, offset);
    const int rc = CurrentFileSystem().Truncate(file.Handle, offset);
    if (holding) {
      file.Held->Size = file.Held->OnDisk = offset;
      file.Held->Reserved = 0;  // a cut gives back what lay past it
    }
    if (rc != 0) {
      ReportDosError(DosErrorFromErrno(rc), DosWrite);
      return false;
    }
    return true;
  }
  if (holding) {
    HeldBlocks& held = *file.Held;
    const std::int64_t end = offset + static_cast<std::int64_t>(length);
    // A write that makes the file longer is held like any other once its space is reserved, so
    // that a row of new index pages costs a copy now and reaches the file with its pages.
    if (end <= held.Size || (offset <= held.Size && Reserve(file, end)))
      return WriteHeld(file, offset, length, buffer);
    // Otherwise the write goes to the file at once, and so does a write past the end, which
    // leaves a gap: the blocks it meets that are held take its bytes as well. A release behind
    // lands first, so that its bytes cannot come after these.
    if (!LandFlight(file, true)) return false;
    CopyToHeld(file, offset, length, buffer, false);
    const bool written = WriteToFile(file, CurrentFileSystem(), offset, length, buffer);
    held.Size = std::max(held.Size, file.Position);
    held.OnDisk = std::max(held.OnDisk, file.Position);
    return written;
  }
  return WriteToFile(file, CurrentFileSystem(), offset, length, buffer);
}

namespace {

bool NoteWritten(IsamFile& file, const FileSystem& fs, std::uint32_t asked, const IoResult& r) {
  file.Position += static_cast<std::int64_t>(r.Transferred);
  if (file.View != nullptr && file.ViewSource == &fs)
    file.Readable = std::max(file.Readable, file.Position);
  return WriteSucceeded(r, asked);
}

bool WriteSucceeded(const IoResult& r, std::uint32_t asked) {
  if (r.Error != 0 && r.Error != ENOSPC && r.Error != EDQUOT && r.Error != EFBIG) {
    ReportDosError(DosErrorFromErrno(r.Error), DosWrite);
    return false;
  }
  if (r.Transferred < asked) {
    ReportError(ErrorShortWrite);
    return false;
  }
  return true;
}

bool WriteToFile(IsamFile& file, FileSystem& fs, std::int64_t offset, std::uint32_t length,
                 const void* buffer) {
  file.Position = offset;
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::uint32_t done = 0;
  while (done < length) {
    const std::uint32_t piece = std::min(TransferPiece, length - done);
    const IoResult r = fs.WriteAt(file.Handle, file.Position, in + done, piece);
    if (!NoteWritten(file, fs, piece, r)) return false;
    done += piece;
  }
  return true;
}

}  // namespace

bool FileRead(IsamFile& file, void* buffer, std::uint32_t length) {
  return FileReadBlock(file, file.Position, length, buffer);
}

bool FileWrite(IsamFile& file, const void* buffer, std::uint32_t length) {
  if (length == 0) return true;  // at the current position a write of nothing moves nothing
  return FileWriteBlock(file, file.Position, length, buffer);
}

bool FileZeroFill(IsamFile& file, std::int64_t offset, std::uint32_t length) {
  static const unsigned char zeros[ZeroFillPiece] = {};
  if (length == 0) {
    file.Position = offset;
    return true;
  }
  std::uint32_t done = 0;
  while (done < length) {
    const std::uint32_t piece = std::min(ZeroFillPiece, length - done);
    if (!FileWriteBlock(file, offset + done, piece, zeros)) return false;
    done += piece;
  }
  return true;
}

bool FileCommit(IsamFile& file) {
  SettleStarted(file);
  if (file.Handle < 0) {
    ReportDosError(6, DosDuplicate);
    return false;
  }
  bool ok = true;
  if (Holding(file, ok)) ok = ReleaseHeld(file);
  if (!ok) return false;
  const int rc = CurrentFileSystem().Sync(file.Handle);
  if (rc != 0) {
    ReportDosError(DosErrorFromErrno(rc), DosClose);
    return false;
  }
  return true;
}

bool FileSize(IsamFile& file, std::int64_t& size) {
  SettleStarted(file);
  if (file.Handle < 0) {
    ReportDosError(6, DosSeek);
    return false;
  }
  bool ok = true;
  if (Holding(file, ok)) {
    size = file.Held->Size;
    return true;
  }
  if (!ok) return false;
  const int rc = CurrentFileSystem().Size(file.Handle, size);
  if (rc != 0) {
    ReportDosError(DosErrorFromErrno(rc), DosSeek);
    return false;
  }
  return true;
}

bool FileProbe(const IsamFile& file) { return CurrentFileSystem().Exists(file.Name) == 0; }

bool FileExists(std::string_view name) {
  return CurrentFileSystem().Exists(Slashes(std::string(name))) == 0;
}

bool FileRename(std::string_view oldName, std::string_view newName) {
  const int rc =
      CurrentFileSystem().Rename(Slashes(std::string(oldName)), Slashes(std::string(newName)));
  if (rc != 0) {
    // DOS refuses an existing new name with "access denied".
    ReportDosError(rc == EEXIST ? 5 : DosErrorFromErrno(rc), DosRename);
    return false;
  }
  return true;
}

// ---- the database lock -----------------------------------------------------------

namespace {

struct HeldLock {
  std::string Identity;
  int Handle = -1;
  bool Shared = true;
  int Count = 0;
};

std::vector<HeldLock>& HeldLocks() {
  static auto* locks = new std::vector<HeldLock>;
  return *locks;
}

// A forked child holds none of its parent's databases: its copies of the lock descriptors are
// closed (the parent keeps its locks), so that the child asks for a lock of its own.
void ForgetLocksInChild() {
  for (HeldLock& lock : HeldLocks()) {
    if (lock.Handle >= 0) ::close(lock.Handle);
  }
  HeldLocks().clear();
}

void WatchForks() {
  static const bool watching = ::pthread_atfork(nullptr, nullptr, ForgetLocksInChild) == 0;
  (void)watching;
}

std::string lastHolder;

HeldLock* FindLock(const std::string& identity) {
  for (HeldLock& lock : HeldLocks()) {
    if (lock.Identity == identity) return &lock;
  }
  return nullptr;
}

bool ReportLockFailure(int rc, const std::string& holder) {
  if (rc == EWOULDBLOCK) {
    lastHolder = holder;
    ReportError(DatabaseInUse);
  } else {
    ReportDosError(DosErrorFromErrno(rc), DosOpen);
  }
  return false;
}

// A handle of a lock is a descriptor of the real file system whenever it is not -1 (the other
// file systems take no locks), so it is released there whatever is installed by then.
void ReleaseHandle(int handle) {
  if (handle >= 0) DefaultFileSystem().CloseLock(handle);
}

}  // namespace

bool DatabaseLockTake(std::string_view dataFileName, bool shared, bool create,
                      std::string& identity) {
  WatchForks();
  FileSystem& fs = CurrentFileSystem();
  int handle = -1;
  std::string id;
  int rc = fs.OpenLock(Slashes(std::string(dataFileName)), create, handle, id);
  if (rc != 0) return ReportLockFailure(rc, {});
  std::string holder;
  if (HeldLock* held = FindLock(id)) {
    // This process holds the file already: the lock is counted, and a reader that becomes a
    // writer converts its lock.
    ReleaseHandle(handle);
    if (held->Shared && !shared) {
      if (held->Handle >= 0 && (rc = fs.TryLock(held->Handle, false, holder)) != 0)
        return ReportLockFailure(rc, holder);
      held->Shared = false;
    }
    ++held->Count;
    identity = id;
    return true;
  }
  if ((rc = fs.TryLock(handle, shared, holder)) != 0) {
    ReleaseHandle(handle);
    return ReportLockFailure(rc, holder);
  }
  HeldLocks().push_back(HeldLock{id, handle, shared, 1});
  identity = id;
  return true;
}

void DatabaseLockDrop(const std::string& identity) {
  std::vector<HeldLock>& locks = HeldLocks();
  for (auto it = locks.begin(); it != locks.end(); ++it) {
    if (it->Identity != identity) continue;
    if (--it->Count == 0) {
      ReleaseHandle(it->Handle);
      locks.erase(it);
    }
    return;
  }
}

std::string LockHolderText() { return lastHolder; }

}  // namespace recstore
