// The record store engine's public interface.
//
// A FileBlock is one open database: a data file of fixed-length records
// (`name.DAT`) and an index file (`name.IX`) holding up to 100 B-tree keys over
// those records. The engine owns every FileBlock, its descriptors and all page
// buffers; callers own their record buffers and key texts. A FileBlock is
// created by FileBlockCreate or FileBlockOpen and freed by FileBlockClose, which
// also sets the caller's pointer to null.
//
// Every public operation first sets IsamSuccess to true and IsamError to 0 and
// on failure sets IsamSuccess to false and IsamError to the code (texts from
// IsamErrorText). No exception crosses this interface. The status is global:
// the engine is single-threaded and there is one status for all fileblocks.
//
// Key strings and record buffers are raw bytes (code page 437 text in this
// system); std::string is used as a byte string, never as UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace recstore {

// ---- status pair ------------------------------------------------------------

extern bool IsamSuccess;
extern std::uint16_t IsamError;
// The DOS error number and function of the last failure reported as 10140.
extern std::uint16_t IsamDosCode;
extern std::uint8_t IsamDosFunction;

// The message text of a code; the empty text for codes the engine does not know.
std::string IsamErrorText(int code);

// ---- status codes -------------------------------------------------------------

// What IsamError holds after a failure (IsamErrorText gives the texts). As in the DOS engine,
// some conditions have one code for each operation that reports them.

// The file services.
inline constexpr std::uint16_t ErrorInvalidPath = 9900;
inline constexpr std::uint16_t ErrorTooManyFiles = 9901;
inline constexpr std::uint16_t ErrorFileNotFound = 9903;
inline constexpr std::uint16_t ErrorInvalidHandle = 9904;
inline constexpr std::uint16_t ErrorInvalidAccessMode = 9908;

// The page stack has fewer than MaxHeight buffers, or no memory for them.
inline constexpr std::uint16_t ErrorPageStackTooSmall = 10000;

// Creating and opening a fileblock. ErrorIndexCorrupt is also the open of a fileblock whose
// last run did not end cleanly or whose index file is missing.
inline constexpr std::uint16_t ErrorIndexCorrupt = 10010;
inline constexpr std::uint16_t ErrorAlreadyOpen = 10011;
inline constexpr std::uint16_t ErrorRecordLength = 10020;
inline constexpr std::uint16_t ErrorOpenNoDescriptorMemory = 10030;
inline constexpr std::uint16_t ErrorCreateNoDescriptorMemory = 10040;
inline constexpr std::uint16_t ErrorCreateKeyCount = 10050;
inline constexpr std::uint16_t ErrorCreateKeyLength = 10055;
inline constexpr std::uint16_t ErrorOpenKeyCount = 10060;
inline constexpr std::uint16_t ErrorCreateNoMemory = 10090;
inline constexpr std::uint16_t ErrorOpenNoMemory = 10100;
inline constexpr std::uint16_t ErrorKeyLayoutMismatch = 10120;
inline constexpr std::uint16_t ErrorRepairFailed = 10180;

// A read that failed or came back short, and anything read that cannot be (a page, a chain,
// a header); a write that failed or was short.
inline constexpr std::uint16_t ErrorShortRead = 10070;
inline constexpr std::uint16_t ErrorShortWrite = 10075;

inline constexpr std::uint16_t ErrorNotOpen = 10080;
inline constexpr std::uint16_t ErrorKeyTooLong = 10125;
inline constexpr std::uint16_t ErrorWriteRecordZero = 10130;
inline constexpr std::uint16_t ErrorDeleteRecordZero = 10135;
// An unexpected DOS error: IsamDosCode and IsamDosFunction say which.
inline constexpr std::uint16_t ErrorUnexpectedDos = 10140;
// Closing: a file of the fileblock could not be closed.
inline constexpr std::uint16_t ErrorNotClosed = 10160;

// A key number out of range, by operation (KeyRemove and IndexClear share one).
inline constexpr std::uint16_t ErrorKeyNumberRewind = 10171;
inline constexpr std::uint16_t ErrorKeyNumberNext = 10172;
inline constexpr std::uint16_t ErrorKeyNumberPrevious = 10173;
inline constexpr std::uint16_t ErrorKeyNumberSearch = 10175;
inline constexpr std::uint16_t ErrorKeyNumberPairExists = 10176;
inline constexpr std::uint16_t ErrorKeyNumberInsert = 10178;
inline constexpr std::uint16_t ErrorKeyNumberRemove = 10179;

// KeyResultFirst..KeyResultLast: a key operation found nothing, which is no damage.
inline constexpr std::uint16_t KeyResultFirst = 10200;
inline constexpr std::uint16_t KeyResultLast = 10299;
inline constexpr std::uint16_t ErrorNoKeyAtOrAbove = 10210;      // KeySearch
inline constexpr std::uint16_t ErrorKeyNotFound = 10220;         // KeyRemove
inline constexpr std::uint16_t ErrorDuplicateKey = 10230;        // KeyInsert
inline constexpr std::uint16_t ErrorNoNextKey = 10250;           // KeyNext
inline constexpr std::uint16_t ErrorNextNotAllowed = 10255;      // KeyNext without a position
inline constexpr std::uint16_t ErrorNoPreviousKey = 10260;       // KeyPrevious
inline constexpr std::uint16_t ErrorPreviousNotAllowed = 10265;  // KeyPrevious without a position

// ---- constants --------------------------------------------------------------

inline constexpr int PageSize = 62;   // items per index page
inline constexpr int MinItems = 31;   // a page other than the root keeps at least 31 items
inline constexpr int MaxHeight = 6;   // levels of a B-tree
inline constexpr int MaxKeyLen = 30;
inline constexpr int MaxKeys = 100;

// One entry of the key table given to FileBlockCreate: the key's length (1..30)
// and whether equal key strings may occur (then entries are ordered by record number).
struct KeySpec {
  std::uint8_t KeyLen = 0;
  bool AllowDuplicates = false;
};
using KeyTable = std::vector<KeySpec>;

struct FileBlock;  // opaque; owned by the engine

// The page buffer count the programs pass to PageStackCreate, and the one the
// engine uses when a fileblock is created or opened without a page stack.
// Chosen by measurement: with one key of 100,000 entries (bench/recstore, about
// 2,500 pages) insert, search and remove run 3.5 to 7 times faster with 4096
// buffers than with 6, because the whole index stays cached. More buffers (16384
// hold all 16,000 pages of 100,000 references) add about a quarter less slowly, but
// they move the moments at which pages are written back, and with them the unused
// bytes after a page's last item: 4096 keeps the index files the programs have
// always written, byte for byte.
inline constexpr int DefaultPageBuffers = 4096;

// ---- file names -------------------------------------------------------------

// base + "." + extension; an extension that base already has (a "." after which
// no directory separator follows; the last "." counts) is replaced.
std::string FileNameWithExtension(std::string_view base, std::string_view extension);
// The files of a fileblock name: blanks removed; "data;index" names the data and
// the index base names apart, otherwise both are the whole name. The dialog
// file belongs to the data base name.
std::string DataFileName(std::string_view name);
std::string IndexFileName(std::string_view name);
std::string DialogFileName(std::string_view name);

// ---- the database lock ------------------------------------------------------

// Open and create take an advisory lock on the database's data file and close releases it:
// exclusive, or shared for FileBlockOpenForReading. A database locked by another process is
// refused with DatabaseInUse before any file of it is touched, and DatabaseLockHolder names that
// process ("kard5, process 1234"). The kernel drops the lock of a process that dies, so a crash
// never leaves a stale lock. The lock belongs to the file, so it follows a renamed data file.
inline constexpr std::uint16_t DatabaseInUse = 10355;
std::string DatabaseLockHolder();
// What every program says when DatabaseInUse refused it: "KARD5.DAT is in use by another
// program (kard5, process 1234)." for the data file name given.
std::string DatabaseInUseText(std::string_view dataFileName = "KARD5.DAT");

// Holds the lock of a database for a program that changes its files other than through open
// and create (the repair renames the data file, the converter replaces it), counted with the
// fileblocks' locks of the same process. Held() is false, and the status says why, when the
// lock was refused (or, without create, when there is no data file to lock).
class DatabaseLockHold {
 public:
  explicit DatabaseLockHold(std::string_view name, bool create = false);
  ~DatabaseLockHold();
  DatabaseLockHold(const DatabaseLockHold&) = delete;
  DatabaseLockHold& operator=(const DatabaseLockHold&) = delete;
  bool Held() const { return !identity_.empty(); }

 private:
  std::string identity_;
};

// ---- page stack -------------------------------------------------------------

// Builds the one page cache that all fileblocks share, with `buffers` page
// buffers. Returns the number of buffers made. Fewer than MaxHeight buffers
// fails with 10000 and keeps none. Called once before any fileblock is opened.
int PageStackCreate(int buffers);
// Frees all buffers; fileblocks are closed first. Changed pages of a fileblock
// still open are written back (when that fails, the fileblock's marker stays
// set), so that such a fileblock never closes as clean with pages lost.
void PageStackRelease();

// ---- fileblock lifecycle ----------------------------------------------------

// Creates both files (overwriting existing ones) and leaves the fileblock open in fb.
void FileBlockCreate(FileBlock*& fb, std::string_view name, std::int32_t recordLength,
                     int numKeys, const KeyTable& keys);
// Opens an existing fileblock into fb (replaying a dialog file that is present).
void FileBlockOpen(FileBlock*& fb, std::string_view name);
// Opens an existing fileblock whose files may not be written: both files are opened for reading
// only and the lock is shared with other readers. Every change fails (the marker cannot be
// set). A dialog file is not replayed: open fails with 10180 while one is present.
void FileBlockOpenForReading(FileBlock*& fb, std::string_view name);
// Writes back everything, closes the files, frees the fileblock, sets fb to null.
void FileBlockClose(FileBlock*& fb);

// An index rebuild empties and refills every key from the records. From
// FileBlockBeginIndexRebuild (which first flushes everything, so the records
// and the data file's header are clean on disk) until FileBlockEndIndexRebuild
// has written and committed every page, the data file's marker byte is 2:
// flushes and closes keep it, and open refuses the database with 10010 as one
// that was not closed cleanly. IndexRebuildInterrupted tells such a database
// apart; FileBlockOpenForIndexRebuild opens it to finish the rebuild, with an
// index file made anew from the key table (every key empty) and the rebuild
// still under way, so that the caller fills the keys and ends it.
void FileBlockBeginIndexRebuild(FileBlock* fb);
void FileBlockEndIndexRebuild(FileBlock* fb);
bool IndexRebuildInterrupted(std::string_view name);
void FileBlockOpenForIndexRebuild(FileBlock*& fb, std::string_view name, const KeyTable& keys);
// Flushes every open fileblock in the order they were opened, stopping at the first failure.
void FileBlockFlushAll();
// Closes every fileblock still open, as at program end; the first failing
// close's code stays in the status.
void FileBlockCloseAll();

// ---- records ----------------------------------------------------------------

void RecordAdd(FileBlock* fb, std::int32_t& recordNumber, const void* buffer);
// RecordAdd in two steps, so that the caller can insert the record's keys while the record
// goes to the file: RecordAddStart gives the number as RecordAdd does and starts the write
// (FileWriteStart); RecordAddFinish waits for it and, when it failed, reports the failure and
// gives an appended number back, as RecordAdd does. A failure that is known at once is
// reported by RecordAddStart, with the number given back already. Every other operation on
// the records, a flush and a close finish a started add first (a failure of its write is then
// theirs); key operations do not touch the data file and leave it under way.
void RecordAddStart(FileBlock* fb, std::int32_t& recordNumber, const void* buffer);
void RecordAddFinish(FileBlock* fb);
void RecordGet(FileBlock* fb, std::int32_t recordNumber, void* buffer);
// Reads only bytes offset .. offset + length - 1 of the record (as far as the record goes) into
// the same bytes of the buffer, which leaves the rest as it was: a fraction of the copying for a
// caller that looks at a few fields. The checks and the status are those of RecordGet.
void RecordGetPart(FileBlock* fb, std::int32_t recordNumber, std::uint32_t offset,
                   std::uint32_t length, void* buffer);
// Asks memory for the record's bytes, so that a RecordGet of it soon after finds them in the
// processor's cache: a hint that reads nothing, sets no status and changes nothing.
void RecordPrefetch(FileBlock* fb, std::int32_t recordNumber);
void RecordPut(FileBlock* fb, std::int32_t recordNumber, const void* buffer);
void RecordDelete(FileBlock* fb, std::int32_t recordNumber);
// Live records: Allocated - FreeCount.
std::int32_t RecordsInUse(FileBlock* fb);
// Slots including slot 0: Allocated + 1. Scans visit 1 .. RecordSlots - 1.
std::int32_t RecordSlots(FileBlock* fb);

// ---- keys -------------------------------------------------------------------

void KeyInsert(FileBlock* fb, int key, std::int32_t recordNumber, std::string_view text);
void KeyRemove(FileBlock* fb, int key, std::int32_t recordNumber, std::string_view text);
void KeySearch(FileBlock* fb, int key, std::int32_t& recordNumber, std::string& text);
void KeyNext(FileBlock* fb, int key, std::int32_t& recordNumber, std::string& text);
void KeyPrevious(FileBlock* fb, int key, std::int32_t& recordNumber, std::string& text);
void KeyRewind(FileBlock* fb, int key);
bool KeyPairExists(FileBlock* fb, int key, std::int32_t recordNumber, std::string_view text);
void IndexClear(FileBlock* fb, int key);

// Visits every entry of the key in order, from its first, until visit returns false: the
// entries KeyRewind and then KeyNext until it fails would give, at a fraction of the cost,
// since each page is read once and its items are visited in place. A page that is not in the
// page stack is read from the file without taking a buffer, so a walk pushes no other page
// out. The visitor may call any operation but must not change this key. Afterwards the key's
// position is rewound (as KeyRewind). A damaged tree ends the walk with 10070 after the
// entries in front of the damage; a visitor that stops the walk leaves the status a success.
using KeyVisitor = std::function<bool(std::int32_t recordNumber, std::string_view text)>;
void KeyWalk(FileBlock* fb, int key, const KeyVisitor& visit);
// The walk of KeyWalk with equal neighbours taken together: visit is called once for each
// text in order, with the number of entries that have it, until it returns false. A leaf
// page of nothing but the text being counted adds to its count at once. A damaged tree ends
// the walk as KeyWalk ends it, the entries in front of the damage counted.
using KeyRunVisitor = std::function<bool(std::string_view text, long count)>;
void KeyWalkRuns(FileBlock* fb, int key, const KeyRunVisitor& visit);

// ---- key character packing --------------------------------------------------

// Packs a text into exactly n bytes of 6-bit codes, most significant bit first,
// so that packed keys order like the texts.
std::string PackPrintable6(std::string_view text, int n);

}  // namespace recstore
