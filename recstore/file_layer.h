// The record store's file access layer: the only code of the engine that
// touches the operating system.
//
// Two levels live here.
//
// FileSystem is the seam to the platform: create, open, close, erase, rename,
// positioned reads and writes, truncate, size, commit (fsync) and an existence
// test. Its results are plain errno values; it knows nothing of the engine's
// status. PosixFileSystem is the real one; MemoryFileSystem keeps files in
// memory (fuzzing, fast tests). FaultInjectingFileSystem forwards to
// another FileSystem and can fail the Nth call with a chosen errno, or let a
// read or write move only part of its buffer, and can record every call it sees
// so tests can check the order of writes and commits. The engine uses whatever
// SetFileSystem installed (the POSIX one by default); the caller of
// SetFileSystem keeps ownership of the object and must keep it alive while it is
// installed.
//
// IsamFile and the File* functions are the engine's view of one file. They turn
// every failure into the engine status (IsamSuccess / IsamError) exactly once:
// errno is mapped to the DOS error number of the same meaning and then through
// the DOS error table (a short transfer is 10070 or 10075, a full disk is a short
// write). None of them resets the status; the public engine operation that calls
// them has done that. Each returns true on success.
//
// Names: "\" is accepted as a directory separator. A file that does not exist
// under its exact name but whose name differs only in letter case (kard5.dat
// copied from a DOS disk) is found as well by open, create, erase, exists and
// rename. Rename never replaces an existing file, as DOS did not.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace recstore {

// ---- the platform seam ---------------------------------------------------------

// Result of a positioned transfer: errno (0 = none) and the bytes moved. A
// transfer that moved fewer bytes than asked with error 0 met the end of the
// file (read) or a full disk (write).
struct IoResult {
  int Error = 0;
  std::size_t Transferred = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Each returns 0 or an errno value. Handles are small non-negative integers.
  virtual int Create(const std::string& path, int& handle) = 0;  // create or truncate, read/write
  virtual int Open(const std::string& path, int& handle) = 0;    // existing file, read/write
  virtual int Close(int handle) = 0;
  virtual int Erase(const std::string& path) = 0;
  // Fails with EEXIST when newPath exists; never replaces a file.
  virtual int Rename(const std::string& oldPath, const std::string& newPath) = 0;
  virtual IoResult ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t length) = 0;
  virtual IoResult WriteAt(int handle, std::int64_t offset, const void* buffer,
                           std::size_t length) = 0;
  virtual int Truncate(int handle, std::int64_t length) = 0;
  virtual int Size(int handle, std::int64_t& size) = 0;
  // Commits the file's data and its directory entry to the disk.
  virtual int Sync(int handle) = 0;
  // 0 when a file (not a directory) of that name exists, else an errno (ENOENT, ...).
  virtual int Exists(const std::string& path) = 0;

  // Advisory locks on a database's data file. OpenLock opens the file at path for locking
  // (creating it empty when missing and create is set, never truncating it) and gives its
  // identity, the same for every name of one file; TryLock takes a shared or exclusive lock on
  // that handle without waiting (EWOULDBLOCK: another process holds a conflicting one, named in
  // holder as "kard5, process 1234"); CloseLock releases it. The kernel releases a lock when its
  // process ends however it ends. A file system without other processes takes no locks: handle
  // -1 and the path as identity.
  virtual int OpenLock(const std::string& path, bool create, int& handle, std::string& identity) {
    (void)create;
    handle = -1;
    identity = path;
    return 0;
  }
  virtual int TryLock(int handle, bool shared, std::string& holder) {
    (void)handle, (void)shared, (void)holder;
    return 0;
  }
  virtual void CloseLock(int handle) { (void)handle; }
  // Opens an existing file for reading only; a file system without permissions opens it as Open.
  virtual int OpenForReading(const std::string& path, int& handle) { return Open(path, handle); }
  // A read-only view of the file that shows every write made through WriteAt (by this or
  // any process) at once: a shared mapping, released with munmap. It reaches past the end
  // of the file, so that the file can grow into it: size receives the file's size when the
  // view was made, length the view's length. Bytes past the end of the file must not be
  // read. Null when the file system offers no views (a file system whose reads are not the
  // file's bytes on disk must offer none); reads then use ReadAt.
  virtual const unsigned char* MapView(int /*handle*/, std::int64_t& /*size*/,
                                       std::size_t& /*length*/) {
    return nullptr;
  }
  // Takes the disk space for `length` bytes at offset, past the file's end, so that writing them
  // later cannot find the disk full, without changing the file's length or any of its bytes.
  // 0, or an errno: ENOSPC, EDQUOT, EFBIG (past the largest file this process may write), or
  // EOPNOTSUPP where the file system cannot reserve; the caller then writes the bytes at once.
  virtual int Reserve(int /*handle*/, std::int64_t /*offset*/, std::int64_t /*length*/) {
    return EOPNOTSUPP;
  }
  // Whether the engine may keep writes to a file of this file system in memory until the file
  // is committed (FileHoldWrites). A file system whose every call is to be seen and counted as
  // the engine makes it says no.
  virtual bool WritesMayWait() const { return false; }
  // Whether a write may be made on a thread of the file layer's own while the engine goes on
  // (FileWriteStart): the calls must then be safe to make from two threads at once.
  virtual bool WritesMayRunBehind() const { return false; }
};

// The name under which a file exists on disk: "\" becomes "/"; the name itself when
// it exists (or nothing matches), else the first entry of its directory that differs
// only in letter case (a KARD5.DAT copied from a DOS disk as kard5.dat). Every program
// that opens a file by a DOS name goes through this.
std::string ResolveFileName(std::string_view path);

// What stands in the way of using a file of the database, found before anything is opened, so
// that the user is told the real cause instead of a damaged database. Looked up on the real
// file system under the name ResolveFileName gives.
enum class FileTrouble {
  None,          // a regular file that can be read and written
  Missing,       // no file of that name (and no symbolic link either)
  Directory,
  Fifo,          // a named pipe: opening it would wait for a writer
  NotAFile,      // a device or a socket
  DanglingLink,  // a symbolic link to nothing
  NotReadable,   // permission denied for reading
  NotWritable,   // readable, but permission denied for writing (or a read-only file system)
};
FileTrouble ExamineFile(std::string_view name);
// Whether the directory holding the file (which may not exist yet) lets this process create,
// rename and delete files in it.
bool DirectoryWritable(std::string_view name);
// How the trouble is told after the file's name: "is a directory", "cannot be written
// (permission denied)", ... Empty for None and Missing.
std::string FileTroubleText(FileTrouble trouble);

// The real file system. Names are resolved by ResolveFileName.
class PosixFileSystem final : public FileSystem {
 public:
  int Create(const std::string& path, int& handle) override;
  int Open(const std::string& path, int& handle) override;
  int Close(int handle) override;
  int Erase(const std::string& path) override;
  int Rename(const std::string& oldPath, const std::string& newPath) override;
  IoResult ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t length) override;
  IoResult WriteAt(int handle, std::int64_t offset, const void* buffer,
                   std::size_t length) override;
  int Truncate(int handle, std::int64_t length) override;
  int Size(int handle, std::int64_t& size) override;
  int Sync(int handle) override;
  int Exists(const std::string& path) override;
  int OpenLock(const std::string& path, bool create, int& handle, std::string& identity) override;
  int TryLock(int handle, bool shared, std::string& holder) override;
  void CloseLock(int handle) override;
  int OpenForReading(const std::string& path, int& handle) override;
  // A shared read-only mapping of the file (mmap) reaching half the file's size, at least
  // 64 MiB, past its end.
  const unsigned char* MapView(int handle, std::int64_t& size, std::size_t& length) override;
  // fallocate, keeping the file's size; EFBIG beyond the process's file size limit.
  int Reserve(int handle, std::int64_t offset, std::int64_t length) override;
  bool WritesMayWait() const override { return true; }
  bool WritesMayRunBehind() const override { return true; }

 private:
  // Bytes written to each descriptor since the disk was last asked to take them. Every few
  // MiB the kernel is asked, on a thread of its own, to start writing them out (without
  // waiting), so that the commit that follows a long run of writes finds most of them on the
  // disk already.
  // Writes come from the engine's thread and from the writer of FileWriteStart.
  std::vector<std::pair<int, std::size_t>> unstarted_;
  std::mutex unstartedLock_;
  void Started(int handle, std::size_t bytes);
};

// A file system held in memory: for fuzzing and for tests that must not wait
// for the disk. Names are compared exactly; files live until erased or until
// the object is destroyed. Sync only counts (SyncCount) since nothing is volatile.
class MemoryFileSystem final : public FileSystem {
 public:
  int Create(const std::string& path, int& handle) override;
  int Open(const std::string& path, int& handle) override;
  int Close(int handle) override;
  int Erase(const std::string& path) override;
  int Rename(const std::string& oldPath, const std::string& newPath) override;
  IoResult ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t length) override;
  IoResult WriteAt(int handle, std::int64_t offset, const void* buffer,
                   std::size_t length) override;
  int Truncate(int handle, std::int64_t length) override;
  int Size(int handle, std::int64_t& size) override;
  int Sync(int handle) override;
  int Exists(const std::string& path) override;
  // Space within the capacity is always there: ENOSPC past it.
  int Reserve(int handle, std::int64_t offset, std::int64_t length) override;

  // Direct access for tests: the bytes of a file (created empty when missing).
  std::vector<unsigned char>& Bytes(const std::string& path);
  bool Has(const std::string& path) const;
  long SyncCount() const { return syncs_; }
  // Files larger than this refuse further growth as a full disk does.
  void SetCapacity(std::size_t bytes) { capacity_ = bytes; }

 private:
  struct File;
  File* Find(const std::string& path) const;
  File* ByHandle(int handle) const;
  std::vector<std::pair<std::string, std::shared_ptr<File>>> files_;
  std::vector<std::pair<int, std::shared_ptr<File>>> handles_;
  int nextHandle_ = 3;
  long syncs_ = 0;
  std::size_t capacity_ = static_cast<std::size_t>(1) << 34;
};

// The operations a FaultInjectingFileSystem counts and records.
enum class FileOp { Create, Open, Close, Erase, Rename, Read, Write, Truncate, Size, Sync, Exists,
                    Map, Reserve };
const char* FileOpName(FileOp op);

// One call seen by a FaultInjectingFileSystem.
struct FileOpRecord {
  FileOp Op;
  std::string Path;          // the file's name (for handle operations, the name it was opened by)
  std::int64_t Offset = 0;   // Read, Write, Reserve, Truncate (the new length)
  std::size_t Length = 0;    // Read, Write, Reserve
  int FirstByte = -1;        // Write: the first byte written, -1 for none
  bool Failed = false;       // this call was the injected fault
};

class FaultInjectingFileSystem final : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& base) : base_(base) {}

  // Makes the nth counted call from now (1 = the next one) fail. For Read and
  // Write a shortBytes value other than npos makes the call move at most that
  // many bytes and always fewer than asked (a short transfer, errno 0 unless
  // error is given); otherwise the call fails with `error` and moves nothing.
  // With sticky, every call after the fault fails as well (a power cut or a
  // vanished disk): nothing reaches the file any more.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  void FailAt(long n, int error, std::size_t shortBytes = npos, bool sticky = false);
  // Only calls of this kind are counted and may fail (default: all kinds).
  void CountOnly(std::vector<FileOp> ops) { countOnly_ = std::move(ops); }
  // Forgets the armed fault, the counters and the record.
  void Reset();
  // Calls counted since the last Reset.
  long Count() const { return count_; }
  bool Fired() const { return fired_; }
  void SetRecording(bool on) { recording_ = on; }
  // Lets the engine read through the base file system's views (off by default, so that every
  // read is a counted ReadAt that a fault can hit). A failed Map gives no view.
  void AllowViews(bool on) { views_ = on; }
  // Lets the engine hold writes until a commit (off by default, so that every write is a
  // counted WriteAt at the moment the engine makes it).
  void AllowHeldWrites(bool on) { heldWrites_ = on; }
  bool WritesMayWait() const override { return heldWrites_; }
  const std::vector<FileOpRecord>& Record() const { return record_; }
  void ClearRecord() { record_.clear(); }

  int Create(const std::string& path, int& handle) override;
  int Open(const std::string& path, int& handle) override;
  int Close(int handle) override;
  int Erase(const std::string& path) override;
  int Rename(const std::string& oldPath, const std::string& newPath) override;
  IoResult ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t length) override;
  IoResult WriteAt(int handle, std::int64_t offset, const void* buffer,
                   std::size_t length) override;
  int Truncate(int handle, std::int64_t length) override;
  int Size(int handle, std::int64_t& size) override;
  int Sync(int handle) override;
  int Exists(const std::string& path) override;
  int Reserve(int handle, std::int64_t offset, std::int64_t length) override;
  // Locks are passed on uncounted: they change no file's contents.
  int OpenLock(const std::string& path, bool create, int& handle, std::string& identity) override {
    return base_.OpenLock(path, create, handle, identity);
  }
  int TryLock(int handle, bool shared, std::string& holder) override {
    return base_.TryLock(handle, shared, holder);
  }
  void CloseLock(int handle) override { base_.CloseLock(handle); }
  // Counted as an Open.
  int OpenForReading(const std::string& path, int& handle) override;
  const unsigned char* MapView(int handle, std::int64_t& size, std::size_t& length) override;

 private:
  // Counts the call; true when this call is to fail.
  bool Hit(FileOp op);
  void Note(FileOp op, std::string path, std::int64_t offset = 0, std::size_t length = 0,
            int firstByte = -1, bool failed = false);
  std::string PathOf(int handle) const;

  FileSystem& base_;
  std::vector<FileOp> countOnly_;
  long count_ = 0;
  long failAt_ = 0;  // 0: nothing armed
  int error_ = 0;
  std::size_t shortBytes_ = npos;
  bool sticky_ = false;
  bool fired_ = false;
  bool recording_ = false;
  bool views_ = false;
  bool heldWrites_ = false;
  std::vector<FileOpRecord> record_;
  std::vector<std::pair<int, std::string>> names_;
};

// Keeps every change in memory over another file system, which it only reads: a dry run of
// steps that write, so that what they would leave can be checked before anything reaches the
// disk. Reads see the changes made so far; sync does nothing; create, erase and rename are
// refused (EROFS). Handles are the base's.
class OverlayFileSystem final : public FileSystem {
 public:
  explicit OverlayFileSystem(FileSystem& base) : base_(base) {}
  int Create(const std::string& path, int& handle) override;
  int Open(const std::string& path, int& handle) override { return base_.Open(path, handle); }
  int Close(int handle) override { return base_.Close(handle); }
  int Erase(const std::string& path) override;
  int Rename(const std::string& oldPath, const std::string& newPath) override;
  IoResult ReadAt(int handle, std::int64_t offset, void* buffer, std::size_t length) override;
  IoResult WriteAt(int handle, std::int64_t offset, const void* buffer,
                   std::size_t length) override;
  int Truncate(int handle, std::int64_t length) override;
  int Size(int handle, std::int64_t& size) override;
  int Sync(int handle) override;
  int Exists(const std::string& path) override { return base_.Exists(path); }

 private:
  static constexpr std::int64_t Block = 4096;
  struct Changes {
    int Handle = -1;
    std::int64_t Size = 0;  // the file's length as the changes leave it
    std::vector<std::pair<std::int64_t, std::vector<unsigned char>>> Blocks;  // by block number
  };
  Changes* Find(int handle, bool make);
  std::vector<unsigned char>* BlockOf(Changes& changes, std::int64_t number, bool make);
  FileSystem& base_;
  std::vector<Changes> files_;
};

// Installs the file system the engine uses; nullptr puts the POSIX one back.
void SetFileSystem(FileSystem* fs);
// The one installed by SetFileSystem (nullptr: the POSIX one).
FileSystem* InstalledFileSystem();
FileSystem& CurrentFileSystem();
PosixFileSystem& DefaultFileSystem();

// ---- the engine's file ---------------------------------------------------------

// One file of the engine. Handle is -1 while the file is not open. Position is
// the current file position, used by FileRead and FileWrite and set by the
// block transfers.
//
// Block reads are served from a view of the file (FileSystem::MapView) when the file system
// offers one: a copy from memory instead of a read call. The view is made at the first read,
// reaches past the end of the file so that the file can grow into it, and serves only the
// bytes known to exist (Readable: the size at the first read, raised by every write, lowered
// by a cut); anything else is read with ReadAt as before. Since the view shows the file
// itself, every write is seen at once; a view that fails (the file cut by someone else, a
// read error of the disk) is dropped and the read goes to ReadAt, which reports the error.
// The view serves only while the file system that made it is the installed one: under
// another (a dry run's overlay) every read goes to that one's ReadAt.
//
// A file may hold its writes (FileHoldWrites): they change blocks of the file kept in memory,
// which every read of the file sees, and reach the file in the order of their offsets, the
// adjacent ones in one call, when the file is committed, cut, closed, or when the held blocks
// pass their limit. The file ends byte for byte as if every write had been made at once. A
// write that fails on its way to the file is reported by the call that sent it there (a
// commit, a close, or the write that passed the limit); its blocks stay held. A file may also
// send its blocks on a thread when they pass the limit (a release behind its caller): the engine
// goes on while they are written, reads and writes see them in memory until they have landed,
// and a failure among them is reported by a later write that lands them, or by the commit,
// close or cut, which send what failed again (its blocks stay held). Only the file
// system that was installed when holding began is written to: should another one be installed
// (a dry run's overlay), the held blocks go to the file first and holding ends.
struct HeldBlocks;
// A write that FileWriteStart began and FileWriteFinish has not ended yet.
struct StartedWrite {
  bool Active = false;
  bool Behind = false;  // the writer thread makes it: its outcome is not collected yet
  std::int64_t Offset = 0;
  std::uint32_t Length = 0;
  const FileSystem* Source = nullptr;  // compared only
  IoResult Result;
};
// Whether a file's writes of FileWriteStart are made behind its caller or at once, as learnt
// from what they cost the caller (see FileWriteStart).
struct WritePace {
  bool AtOnce = false;  // the way of this window: at once, or behind
  bool Trying = false;  // this window measures the way that was not kept
  int Stay = 0;         // windows the kept way stays before the other is measured again
  std::uint32_t Writes = 0;
  std::int64_t Nanos = 0;           // what the writes of this window cost the caller
  std::int64_t Cost[2] = {-1, -1};  // a write's last measured cost: behind, at once; -1 unknown
};
struct IsamFile {
  IsamFile();
  ~IsamFile();
  IsamFile(const IsamFile&) = delete;
  IsamFile& operator=(const IsamFile&) = delete;
  int Handle = -1;
  std::string Name;
  std::int64_t Position = 0;
  const unsigned char* View = nullptr;
  const FileSystem* ViewSource = nullptr;  // compared only, never used
  std::size_t ViewLength = 0;
  std::int64_t Readable = 0;
  bool ViewTried = false;  // no view is asked for again until the file is reopened
  std::unique_ptr<HeldBlocks> Held;  // null: every write goes to the file at once
  StartedWrite Started;
  WritePace Pace;
};

// DOS function numbers, kept for IsamDosFunction.
enum DosFunction : std::uint8_t {
  DosCreate = 0x3C,
  DosOpen = 0x3D,
  DosClose = 0x3E,
  DosRead = 0x3F,
  DosWrite = 0x40,
  DosDelete = 0x41,
  DosSeek = 0x42,
  DosAttributes = 0x43,
  DosDuplicate = 0x45,
  DosRename = 0x56,
};

// The DOS error number of the same meaning as an errno value.
int DosErrorFromErrno(int error);
// Sets the status for a failed DOS call with that DOS error number.
void ReportDosError(int dosError, DosFunction function);
// Sets the status to a failure with this code (no other effect).
void ReportError(int code);
// Sets the status to success, as every public operation does first.
void ResetStatus();

// Stores the name whole (handle -1, position 0): DOS kept 64 characters, but a Linux path cut
// there would name another file, which create would then truncate.
void FileAssign(IsamFile& file, std::string_view name);
bool FileCreate(IsamFile& file);
bool FileOpen(IsamFile& file);
// Opens an existing file for reading only: every write to it fails.
bool FileOpenForReading(IsamFile& file);
bool FileClose(IsamFile& file);
bool FileErase(IsamFile& file);
// Exactly length bytes at the current position, which then moves past them.
bool FileRead(IsamFile& file, void* buffer, std::uint32_t length);
bool FileWrite(IsamFile& file, const void* buffer, std::uint32_t length);
// Exactly length bytes at offset. A write of length 0 cuts the file at offset.
bool FileReadBlock(IsamFile& file, std::int64_t offset, std::uint32_t length, void* buffer);
bool FileWriteBlock(IsamFile& file, std::int64_t offset, std::uint32_t length, const void* buffer);
bool FileZeroFill(IsamFile& file, std::int64_t offset, std::uint32_t length);
// A write in two steps, so that the caller can do other work while the kernel takes the bytes:
// FileWriteStart begins a write of FileWriteBlock (length 1..TransferPiece) and
// FileWriteFinish waits for it and reports its outcome as FileWriteBlock would have. Where the
// installed file system lets writes run behind (FileSystem::WritesMayRunBehind) and the file
// holds no writes, a thread of the file layer makes the write, from a copy of the bytes, so the
// caller's buffer is free again at once; elsewhere FileWriteStart makes it at once, and a
// failure is then reported by FileWriteStart itself, FileWriteFinish having nothing to do. Any
// other call on the file first waits for the write to be made; its outcome is still reported
// by FileWriteFinish. At most one write runs behind at a time in a process.
//
// Even where writes may run behind, a file's writes are made at once while that costs its
// caller less: a write behind costs the caller the time it then waits for it (nothing while the
// thread keeps up), one made at once the write itself. Which is cheaper depends on the machine
// of the moment; on a loaded host the thread falls behind, and two threads waiting on each
// other cost more than the writes. A newly opened or created file writes behind; every few
// thousand writes the two ways are compared (WritePace).
bool FileWriteStart(IsamFile& file, std::int64_t offset, std::uint32_t length, const void* buffer);
bool FileWriteFinish(IsamFile& file);
bool FileCommit(IsamFile& file);
// The file's length in bytes (for checks of what the disk claims).
bool FileSize(IsamFile& file, std::int64_t& size);
// True when the file exists; records no error.
bool FileProbe(const IsamFile& file);
// True while block reads of the file are served from its view.
bool FileHasView(const IsamFile& file);
// Asks the processor to bring into its cache the bytes a read of length bytes at offset would
// copy from memory (held blocks, the view), so that the read finds them there; reads nothing
// and changes nothing, and does nothing for bytes that only read calls could give.
void FilePrefetch(const IsamFile& file, std::int64_t offset, std::uint32_t length);
// Lets the open file hold its writes in memory, at most `limit` bytes of blocks, when the
// installed file system allows it (FileSystem::WritesMayWait); true when it holds them. A write
// that makes the file longer is held as well once the file system has reserved the disk space
// it needs (FileSystem::Reserve), so that a full disk still fails that write; where it cannot
// reserve, that write goes to the file at once. The file's length on disk catches up when the
// blocks reach the file; its length as FileSize and reads see it is the one the writes made. On a
// file that holds already, sets the new limit (sending the held blocks to the file when they
// pass it). Holding ends when the file is closed, or created or opened again. With behind, the
// blocks that pass the limit are sent on a thread of the file layer where the file system lets
// writes run behind (FileSystem::WritesMayRunBehind), and at once elsewhere.
bool FileHoldWrites(IsamFile& file, std::size_t limit, bool behind = false);
// Bytes of the file held in memory at the moment (whole blocks), not counting blocks that are
// on their way to the file behind the caller.
std::size_t FileHeldBytes(const IsamFile& file);
// The size of one held block.
inline constexpr std::int64_t HeldBlockSize = 4096;
bool FileExists(std::string_view name);
bool FileRename(std::string_view oldName, std::string_view newName);

// ---- the database lock -----------------------------------------------------------
//
// One advisory lock per database, on its data file: exclusive for a program that may change the
// database, shared for one that only reads it. The lock belongs to the file, not to its name, so
// it follows the data file when the repair renames it. Within one process the lock is counted,
// so the fileblocks and the repair of one program share it; the last drop releases it.
// DatabaseLockTake gives the identity to drop it by, or fails (status set) with DatabaseInUse
// when another process holds a conflicting lock (LockHolderText names it), or with the mapped
// error of opening the file (9903 when it is missing and create is not set).
bool DatabaseLockTake(std::string_view dataFileName, bool shared, bool create,
                      std::string& identity);
void DatabaseLockDrop(const std::string& identity);
// The process named by the last refusal of DatabaseLockTake: "kard5, process 1234", or
// "process 1234" when its name cannot be read, or empty when not even that is known.
std::string LockHolderText();

// A transfer moves at most this many bytes per platform call.
inline constexpr std::uint32_t TransferPiece = 65520;
inline constexpr std::uint32_t ZeroFillPiece = 1024;

}  // namespace recstore
