// Fileblock lifecycle: names, create, open (with the dialog file replay),
// flush, close and the automatic close at program end.
//
// The unflushed marker holds against a power cut, not only a killed process:
// the byte 1 is committed to the data file before any other byte of a change
// reaches either file (MarkChanged), and the byte 0 is written only after the
// index file and the rest of the data file have been committed, and is then
// committed itself (CommitClean).
#include <cstdlib>
#include <new>
#include <unordered_set>

#include "recstore/engine.h"

namespace recstore {

namespace {

std::vector<FileBlock*>& OpenListStorage() {
  // Never destroyed: the close at program end runs after static destructors may have.
  static auto* list = new std::vector<FileBlock*>;
  return *list;
}

std::uint32_t nextSerial = 1;

void CloseAllAtExit() { FileBlockCloseAll(); }

// The index file's writes wait in memory until the next flush (or until this much is waiting):
// a page written back several times between flushes reaches the file once. Nothing of the index
// is trusted after a crash anyway (the marker is 1 until the flush has committed it); the
// records are written at once. When this much is waiting it goes to the file on a thread while
// the keys go on changing.
constexpr std::size_t IndexWriteHold = std::size_t{256} << 20;

void HoldIndexWrites(FileBlock* fb) {
  if (fb->NumKeys > 0 && !fb->ReadOnly) FileHoldWrites(fb->IndexFile, IndexWriteHold, true);
}

void InstallAutoClose() {
  static bool installed = false;
  if (!installed) {
    installed = true;
    std::atexit(CloseAllAtExit);
  }
}

// Runs cleanup steps whose own failures must not replace the code that caused them.
template <typename F>
void KeepingStatus(F&& cleanup) {
  const bool success = IsamSuccess;
  const std::uint16_t error = IsamError;
  cleanup();
  IsamSuccess = success;
  IsamError = error;
}

void RemoveFromOpenList(FileBlock* fb) {
  std::vector<FileBlock*>& list = OpenListStorage();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == fb) {
      list.erase(it);
      return;
    }
  }
}

bool AddToOpenList(FileBlock* fb) {
  try {
    OpenListStorage().push_back(fb);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// ---- names ---------------------------------------------------------------------

struct BaseNames {
  std::string Data;
  std::string Index;
};

BaseNames SplitName(std::string_view name) {
  std::string compact;
  for (char c : name) {
    if (c != ' ') compact.push_back(c);
  }
  const std::size_t semicolon = compact.find(';');
  if (semicolon == std::string::npos) return {compact, compact};
  return {compact.substr(0, semicolon), compact.substr(semicolon + 1)};
}

}  // namespace

std::string FileNameWithExtension(std::string_view base, std::string_view extension) {
  std::string name(base);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && name.find_first_of("\\/", dot) == std::string::npos) {
    name.resize(dot + 1);
  } else {
    name.push_back('.');
  }
  name.append(extension);
  return name;
}

std::string DataFileName(std::string_view name) {
  return FileNameWithExtension(SplitName(name).Data, "DAT");
}
std::string IndexFileName(std::string_view name) {
  return FileNameWithExtension(SplitName(name).Index, "IX");
}
std::string DialogFileName(std::string_view name) {
  return FileNameWithExtension(SplitName(name).Data, "DIA");
}
FileBlock::LockHold::~LockHold() {
  if (!Identity.empty()) DatabaseLockDrop(Identity);
}

DatabaseLockHold::DatabaseLockHold(std::string_view name, bool create) {
  ResetStatus();
  DatabaseLockTake(DataFileName(name), false, create, identity_);
}

DatabaseLockHold::~DatabaseLockHold() {
  if (!identity_.empty()) DatabaseLockDrop(identity_);
}

std::string DatabaseLockHolder() { return LockHolderText(); }

std::string DatabaseInUseText(std::string_view dataFileName) {
  const std::string holder = DatabaseLockHolder();
  return std::string(dataFileName) + " is in use by another program" +
         (holder.empty() ? std::string(".") : " (" + holder + ").");
}

namespace {

// ---- headers -------------------------------------------------------------------

void EncodeDataHeader(const FileBlock* fb, unsigned char* out, std::uint8_t marker) {
  const KeyDescriptor& d = fb->Keys[0];
  PutInt32(out, d.FreeHead);
  PutInt32(out + 4, d.FreeCount);
  PutInt32(out + 8, d.Allocated);
  PutInt32(out + 12, d.SlotSize);
  PutInt32(out + 16, fb->NumKeys);
  out[MarkerOffset] = marker;
}

// Writes header bytes 0..19 (the marker stays as it is on disk).
bool WriteDataHeaderFields(FileBlock* fb) {
  unsigned char raw[DataHeaderSize];
  EncodeDataHeader(fb, raw, 1);
  if (!FileWriteBlock(fb->DataFile, 0, MarkerOffset, raw)) return false;
  fb->Keys[0].HeaderChanged = false;
  return true;
}

bool WriteMarker(FileBlock* fb, std::uint8_t marker) {
  return FileWriteBlock(fb->DataFile, MarkerOffset, 1, &marker);
}

// The last steps of a clean flush or close: the header fields and every record
// are committed, then the marker 0 is written and committed. The index file has
// been committed before.
bool CommitClean(FileBlock* fb) {
  return WriteDataHeaderFields(fb) && FileCommit(fb->DataFile) && WriteMarker(fb, 0) &&
         FileCommit(fb->DataFile);
}

bool FlushOne(FileBlock* fb) {
  if (!FinishAdd(fb)) return false;
  if (!fb->Changed) return true;
  if (fb->NumKeys > 0) {
    if (!WriteBack(fb, false)) return false;
    for (int k = 1; k <= fb->NumKeys; ++k) {
      if (fb->Keys[k].HeaderChanged && !WriteIndexHeader(fb, k)) return false;
    }
    if (!FileCommit(fb->IndexFile)) return false;
  }
  if (fb->Damaged) {
    // Everything is written, but the marker stays 1: the trees need a repair.
    if (!WriteDataHeaderFields(fb) || !FileCommit(fb->DataFile)) return false;
    ReportError(ErrorIndexCorrupt);
    return false;
  }
  if (fb->RebuildPending) {
    // Written and committed, but the marker stays 2 until the rebuild is complete.
    if (!WriteDataHeaderFields(fb) || !FileCommit(fb->DataFile)) return false;
    fb->Changed = false;
    return true;
  }
  if (!CommitClean(fb)) return false;
  fb->Changed = false;
  return true;
}

// Closes whatever of the fileblock's files is open and frees it, writing nothing.
void Abandon(FileBlock*& fb) {
  KeepingStatus([&] {
    DropFileBlock(fb);
    if (fb->IndexFile.Handle >= 0) FileClose(fb->IndexFile);
    if (fb->DataFile.Handle >= 0) FileClose(fb->DataFile);
    if (fb->DialogFile.Handle >= 0) FileClose(fb->DialogFile);
  });
  RemoveFromOpenList(fb);
  delete fb;
  fb = nullptr;
}

// ---- checks of what the disk claims ----------------------------------------------

// A free chain of `count` links starting at `head`, each link in the first 4
// bytes of slot n at offsetOf(n): exactly count distinct numbers in 1..limit,
// ending in -1, and none of them `forbidden` (a root page).
template <typename OffsetOf>
bool FreeChainSound(IsamFile& file, std::int32_t head, std::int32_t count, std::int32_t limit,
                    std::int32_t forbidden, OffsetOf offsetOf) {
  std::unordered_set<std::int32_t> seen;
  std::int32_t n = head;
  for (std::int32_t i = 0; i < count; ++i) {
    if (n < 1 || n > limit || n == forbidden || !seen.insert(n).second) return false;
    unsigned char link[4];
    if (!FileReadBlock(file, offsetOf(n), 4, link)) return false;
    n = GetInt32(link);
  }
  return n == -1;
}

bool CountsSound(const KeyDescriptor& d) {
  return d.Allocated >= 0 && d.FreeCount >= 0 && d.FreeCount <= d.Allocated &&
         (d.FreeHead == -1) == (d.FreeCount == 0) &&
         (d.FreeHead == -1 || (d.FreeHead >= 1 && d.FreeHead <= d.Allocated));
}

// The checks of open beyond the page record sizes and the marker. Failures are
// reported as 10010, the code of an index file that cannot be trusted.
bool DiskClaimsSound(FileBlock* fb) {
  KeyDescriptor& d0 = fb->Keys[0];
  std::int64_t dataSize = 0;
  if (!FileSize(fb->DataFile, dataSize)) return false;
  if (d0.SlotSize < DataHeaderSize || !CountsSound(d0) ||
      (static_cast<std::int64_t>(d0.Allocated) + 1) * d0.SlotSize > dataSize) {
    return false;
  }
  const std::int64_t recordLength = d0.SlotSize;
  if (!FreeChainSound(fb->DataFile, d0.FreeHead, d0.FreeCount, d0.Allocated, 0,
                      [&](std::int32_t n) { return n * recordLength; })) {
    return false;
  }
  if (fb->NumKeys == 0) return true;
  std::int64_t indexSize = 0;
  if (!FileSize(fb->IndexFile, indexSize)) return false;
  if ((static_cast<std::int64_t>(fb->RowCount) + 1) * fb->RowLen > indexSize) return false;
  for (int k = 1; k <= fb->NumKeys; ++k) {
    KeyDescriptor& d = fb->Keys[k];
    if (!CountsSound(d) || d.Root < 0 || d.Root > d.Allocated || d.EntryCount < 0) return false;
    if (!FreeChainSound(fb->IndexFile, d.FreeHead, d.FreeCount, d.Allocated, d.Root,
                        [&](std::int32_t p) { return PageOffset(fb, k, p); })) {
      return false;
    }
    PageImage root;
    if (d.Root != 0 && (!ReadPageImage(fb, k, d.Root, root) || root.Count < 1)) return false;
  }
  return true;
}

// ---- dialog file -----------------------------------------------------------------

// Replays the before-images of the dialog file. Returns true when the replay
// ended normally (tag 2000, or the journal simply ending). `wrote` tells whether
// anything reached the fileblock's files.
bool ReplayDialog(FileBlock* fb, bool& wrote) {
  DropFileBlock(fb);
  IsamFile& dia = fb->DialogFile;
  dia.Position = DialogFirstRecord;
  bool endTag = false;
  // Before the first byte of a replay reaches the files the marker 1 is committed,
  // so a replay cut short leaves a database that open refuses.
  auto beginWriting = [&] {
    if (wrote) return true;
    wrote = true;
    return MarkChanged(fb);
  };
  for (;;) {
    unsigned char tagBytes[2];
    if (!FileRead(dia, tagBytes, 2)) {
      if (IsamError != ErrorShortRead) return false;
      break;  // the journal ends
    }
    const int tag = GetWord(tagBytes);
    if (tag == DialogEndTag) {
      endTag = true;
      break;
    }
    if (tag >= 1 && tag <= PageSize) {
      unsigned char head[DialogPageHeadSize];
      if (!FileRead(dia, head, DialogPageHeadSize)) {
        if (IsamError != ErrorShortRead) return false;
        break;
      }
      const int key = head[0];
      if (key < 1 || key > fb->NumKeys) return false;
      const KeyDescriptor& d = fb->Keys[key];
      const int itemSize = ItemSizeFor(d.KeyLen);
      std::vector<unsigned char> page(static_cast<std::size_t>(PageHeadSize + tag * itemSize));
      if (!FileRead(dia, page.data() + PageHeadSize, static_cast<std::uint32_t>(tag * itemSize))) {
        if (IsamError != ErrorShortRead) return false;
        break;
      }
      unsigned char tail[DialogPageTailSize];
      if (!FileRead(dia, tail, DialogPageTailSize)) {
        if (IsamError != ErrorShortRead) return false;
        break;
      }
      const std::int32_t pageNumber = GetInt32(tail);
      PutWord(page.data(), static_cast<std::uint16_t>(tag));
      std::memcpy(page.data() + 2, tail + 4, 4);
      // A before-image is of a page that exists, with items a page can hold.
      if (pageNumber < 1 || pageNumber > fb->RowCount) return false;
      for (int i = 0; i < tag; ++i) {
        if (page[PageHeadSize + i * itemSize + 8] > d.KeyLen) return false;
      }
      if (!beginWriting()) return false;
      if (!FileWriteBlock(fb->IndexFile, PageOffset(fb, key, pageNumber),
                          static_cast<std::uint32_t>(page.size()), page.data())) {
        return false;
      }
    } else if (tag == DialogHeaderTag) {
      unsigned char rec[DialogHeaderSize];
      if (!FileRead(dia, rec, sizeof rec)) {
        if (IsamError != ErrorShortRead) return false;
        break;
      }
      const int key = rec[0];
      if (key > fb->NumKeys) return false;
      KeyDescriptor next = fb->Keys[key];
      next.FreeHead = GetInt32(rec + 2);
      next.FreeCount = GetInt32(rec + 6);
      next.Allocated = GetInt32(rec + 10);
      const std::int32_t slotSize = GetInt32(rec + 14);
      const std::int32_t link = GetInt32(rec + 28);
      if (slotSize != next.SlotSize || !CountsSound(next)) return false;
      if (key == 0) {
        if (rec[18] != fb->NumKeys) return false;
      } else {
        next.Root = GetInt32(rec + 18);
        next.AllowDuplicates = rec[22] != 0;
        next.EntryCount = GetInt32(rec + 24);
        if (next.Root < 0 || next.Root > next.Allocated || next.Allocated > fb->RowCount) {
          return false;
        }
      }
      if (link != DialogNoLink && next.FreeHead < 1) return false;
      if (!beginWriting()) return false;
      if (link != DialogNoLink) {
        unsigned char raw[4];
        PutInt32(raw, link);
        const std::int64_t offset =
            key == 0 ? static_cast<std::int64_t>(next.FreeHead) * next.SlotSize
                     : PageOffset(fb, key, next.FreeHead);
        if (!FileWriteBlock(key == 0 ? fb->DataFile : fb->IndexFile, offset, 4, raw)) return false;
      }
      fb->Keys[key] = next;
      if (key == 0) {
        if (!WriteDataHeaderFields(fb)) return false;
      } else if (!WriteIndexHeader(fb, key)) {
        return false;
      }
      fb->Keys[key].HeaderChanged = false;
    } else {
      return false;
    }
  }
  (void)endTag;  // a short journal ends the replay as normally as the end tag does
  ResetStatus();
  if (wrote) {
    // What the journal restored must be as sound as what open accepts.
    if (!DiskClaimsSound(fb)) return false;
    if (fb->NumKeys > 0 && !FileCommit(fb->IndexFile)) return false;
    if (!FileCommit(fb->DataFile) || !WriteMarker(fb, 0) || !FileCommit(fb->DataFile)) return false;
    fb->Changed = false;
  }
  return FileWriteBlock(dia, DialogFirstRecord, 0, nullptr) && FileCommit(dia);
}

// Runs the whole replay with its writes kept in memory (OverlayFileSystem) and the fileblock's
// descriptors restored afterwards: a dialog file that the replay would reject, or whose result
// open would not accept, is found before its first byte reaches either file.
bool ReplayWouldSucceed(FileBlock* fb) {
  const std::vector<KeyDescriptor> keys = fb->Keys;
  const bool changed = fb->Changed;
  FileSystem* previous = InstalledFileSystem();
  OverlayFileSystem overlay(CurrentFileSystem());
  SetFileSystem(&overlay);
  bool wrote = false;
  const bool sound = ReplayDialog(fb, wrote);
  SetFileSystem(previous);
  fb->Keys = keys;
  fb->Changed = changed;
  return sound;
}

}  // namespace

// ---- shared internals --------------------------------------------------------------

const std::vector<FileBlock*>& OpenList() { return OpenListStorage(); }

bool IsOpen(const FileBlock* fb) {
  if (fb == nullptr) return false;
  for (const FileBlock* open : OpenListStorage()) {
    if (open == fb) return true;
  }
  return false;
}

bool MarkChanged(FileBlock* fb) {
  if (fb->Changed) return true;
  // During an index rebuild the marker 2 on disk already says that the files are not clean.
  if (fb->RebuildPending) {
    fb->Changed = true;
    return true;
  }
  if (!WriteMarker(fb, 1) || !FileCommit(fb->DataFile)) return false;
  fb->Changed = true;
  return true;
}

std::int64_t PageOffset(const FileBlock* fb, int key, std::int32_t page) {
  return static_cast<std::int64_t>(page) * fb->RowLen + fb->Keys[key].KeyOffset;
}

void EncodeIndexHeader(const KeyDescriptor& d, unsigned char* out) {
  PutInt32(out, d.FreeHead);
  PutInt32(out + 4, d.FreeCount);
  PutInt32(out + 8, d.Allocated);
  PutInt32(out + 12, d.SlotSize);
  PutInt32(out + 16, d.Root);
  out[20] = d.AllowDuplicates ? 1 : 0;
  out[21] = 0;
  PutInt32(out + 22, d.EntryCount);
}

bool WriteIndexHeader(FileBlock* fb, int key) {
  KeyDescriptor& d = fb->Keys[key];
  unsigned char raw[IndexHeaderSize];
  EncodeIndexHeader(d, raw);
  if (!FileWriteBlock(fb->IndexFile, d.KeyOffset, IndexHeaderSize, raw)) return false;
  d.HeaderChanged = false;
  return true;
}

// ---- public lifecycle ----------------------------------------------------------------

void FileBlockCreate(FileBlock*& fb, std::string_view name, std::int32_t recordLength,
                     int numKeys, const KeyTable& keys) {
  ResetStatus();
  InstallAutoClose();
  const BaseNames names = SplitName(name);
  if (recordLength < DataHeaderSize) return ReportError(ErrorRecordLength);
  if (numKeys > MaxKeys || numKeys < 0) return ReportError(ErrorCreateKeyCount);
  FileBlock* block = new (std::nothrow) FileBlock;
  if (block == nullptr) return ReportError(ErrorCreateNoMemory);
  // Nothing of a database that another program uses is touched, not even its dialog file.
  if (!DatabaseLockTake(FileNameWithExtension(names.Data, "DAT"), false, true, block->Lock.Identity)) {
    delete block;
    return;
  }
  fb = block;
  block->Serial = nextSerial++;
  KeepingStatus([&] {
    FileAssign(block->DialogFile, FileNameWithExtension(names.Data, "DIA"));
    if (FileExists(block->DialogFile.Name)) FileErase(block->DialogFile);
  });
  try {
    block->Keys.resize(static_cast<std::size_t>(numKeys) + 1);
  } catch (const std::bad_alloc&) {
    delete block;
    fb = nullptr;
    return ReportError(ErrorCreateNoDescriptorMemory);
  }
  FileAssign(block->DataFile, FileNameWithExtension(names.Data, "DAT"));
  FileAssign(block->IndexFile, FileNameWithExtension(names.Index, "IX"));
  if (!FileCreate(block->DataFile)) {
    delete block;
    fb = nullptr;
    return;
  }
  if (numKeys == 0) {
    KeepingStatus([&] {
      if (FileExists(block->IndexFile.Name)) FileErase(block->IndexFile);
    });
  } else if (!FileCreate(block->IndexFile)) {
    KeepingStatus([&] {
      FileClose(block->DataFile);
      FileErase(block->DataFile);
    });
    delete block;
    fb = nullptr;
    return;
  }
  auto fail = [&](int code) {
    if (code != 0) ReportError(code);
    KeepingStatus([&] {
      if (block->IndexFile.Handle >= 0) {
        FileClose(block->IndexFile);
        FileErase(block->IndexFile);
      }
      FileClose(block->DataFile);
      FileErase(block->DataFile);
    });
    RemoveFromOpenList(block);
    delete block;
    fb = nullptr;
  };
  KeyDescriptor& d0 = block->Keys[0];
  d0.FreeHead = -1;
  d0.FreeCount = 0;
  d0.Allocated = 0;
  d0.SlotSize = recordLength;
  d0.HeaderChanged = true;
  block->Changed = true;
  unsigned char header[DataHeaderSize] = {};
  header[MarkerOffset] = 1;
  if (!FileZeroFill(block->DataFile, 0, static_cast<std::uint32_t>(recordLength)) ||
      !FileWriteBlock(block->DataFile, 0, DataHeaderSize, header) ||
      !FileCommit(block->DataFile)) {
    return fail(0);
  }
  block->NumKeys = numKeys;
  HoldIndexWrites(block);
  block->RowLen = 0;
  block->RowCount = 0;
  for (int k = 1; k <= numKeys; ++k) {
    KeyDescriptor& d = block->Keys[k];
    const KeySpec spec = static_cast<std::size_t>(k - 1) < keys.size() ? keys[k - 1] : KeySpec{};
    if (spec.KeyLen < 1 || spec.KeyLen > MaxKeyLen) return fail(ErrorCreateKeyLength);
    d.KeyLen = spec.KeyLen;
    d.SlotSize = PageRecSizeFor(d.KeyLen);
    d.KeyOffset = block->RowLen;
    block->RowLen += d.SlotSize;
    d.EntryCount = 0;
    d.FreeHead = -1;
    d.FreeCount = 0;
    d.Allocated = 0;
    d.Root = 0;
    d.AllowDuplicates = spec.AllowDuplicates;
    d.Depth = 0;
    d.PositionValid = false;
    d.HeaderChanged = true;
  }
  if (numKeys > 0 && !FileZeroFill(block->IndexFile, 0, static_cast<std::uint32_t>(block->RowLen))) {
    return fail(0);
  }
  if (!AddToOpenList(block)) return fail(ErrorCreateNoMemory);
  if (!PageStackReady()) KeepingStatus([] { PageStackCreate(DefaultPageBuffers); });
}

namespace {

void OpenFileBlock(FileBlock*& fb, std::string_view name, bool readOnly, bool finishing = false) {
  ResetStatus();
  InstallAutoClose();
  const BaseNames names = SplitName(name);
  if (IsOpen(fb)) return ReportError(ErrorAlreadyOpen);
  FileBlock* block = new (std::nothrow) FileBlock;
  if (block == nullptr) return ReportError(ErrorOpenNoMemory);
  fb = nullptr;
  if (!DatabaseLockTake(FileNameWithExtension(names.Data, "DAT"), readOnly, false,
                        block->Lock.Identity)) {
    delete block;
    return;
  }
  block->ReadOnly = readOnly;
  block->Serial = nextSerial++;
  FileAssign(block->DataFile, FileNameWithExtension(names.Data, "DAT"));
  FileAssign(block->IndexFile, FileNameWithExtension(names.Index, "IX"));
  FileAssign(block->DialogFile, FileNameWithExtension(names.Data, "DIA"));
  auto openFile = [readOnly](IsamFile& file) {
    return readOnly ? FileOpenForReading(file) : FileOpen(file);
  };
  if (!openFile(block->DataFile)) {
    delete block;
    return;
  }
  auto fail = [&](int code) {
    if (code != 0) ReportError(code);
    FileBlock* doomed = block;
    Abandon(doomed);
  };
  unsigned char header[DataHeaderSize];
  if (!FileReadBlock(block->DataFile, 0, DataHeaderSize, header)) return fail(0);
  const int numKeys = static_cast<std::int8_t>(header[16]);
  const std::uint8_t marker = header[MarkerOffset];
  if (numKeys > MaxKeys || numKeys < 0) return fail(ErrorOpenKeyCount);
  // During an index rebuild nothing of the index file is trusted, not even that it is there or
  // whole (the finish makes it anew first): such a database is refused as one not closed
  // cleanly before the index file is read, and only the finish opens it.
  if (marker == RebuildMarker && !finishing) return fail(ErrorIndexCorrupt);
  try {
    block->Keys.resize(static_cast<std::size_t>(numKeys) + 1);
  } catch (const std::bad_alloc&) {
    return fail(ErrorOpenNoDescriptorMemory);
  }
  block->NumKeys = numKeys;
  KeyDescriptor& d0 = block->Keys[0];
  d0.FreeHead = GetInt32(header);
  d0.FreeCount = GetInt32(header + 4);
  d0.Allocated = GetInt32(header + 8);
  d0.SlotSize = GetInt32(header + 12);
  if (numKeys >= 1 && !openFile(block->IndexFile))
    return fail(IsamError == ErrorTooManyFiles ? ErrorTooManyFiles : ErrorIndexCorrupt);
  block->RowLen = 0;
  block->RowCount = 0;
  for (int k = 1; k <= numKeys; ++k) {
    KeyDescriptor& d = block->Keys[k];
    d.KeyOffset = block->RowLen;
    unsigned char raw[IndexHeaderSize];
    if (!FileReadBlock(block->IndexFile, d.KeyOffset, IndexHeaderSize, raw)) return fail(0);
    d.FreeHead = GetInt32(raw);
    d.FreeCount = GetInt32(raw + 4);
    d.Allocated = GetInt32(raw + 8);
    d.SlotSize = GetInt32(raw + 12);
    d.Root = GetInt32(raw + 16);
    d.AllowDuplicates = raw[20] != 0;
    d.EntryCount = GetInt32(raw + 22);
    const std::int64_t lengthPart = static_cast<std::int64_t>(d.SlotSize) - 564;
    if (lengthPart < PageSize || lengthPart > PageSize * MaxKeyLen || lengthPart % PageSize != 0) {
      return fail(ErrorKeyLayoutMismatch);
    }
    d.KeyLen = static_cast<std::uint8_t>(lengthPart / PageSize);
    block->RowLen += d.SlotSize;
    if (d.Allocated > block->RowCount) block->RowCount = d.Allocated;
    d.Depth = 0;
    d.HeaderChanged = false;
    d.TookFromFreeList = false;
    d.PositionValid = false;
  }
  if (marker != 0 && !(finishing && marker == RebuildMarker)) return fail(ErrorIndexCorrupt);
  if (!DiskClaimsSound(block)) return fail(ErrorIndexCorrupt);
  block->Changed = marker != 0;
  block->RebuildPending = marker == RebuildMarker;
  if (!AddToOpenList(block)) return fail(ErrorOpenNoMemory);
  if (!PageStackReady()) KeepingStatus([] { PageStackCreate(DefaultPageBuffers); });

  // The dialog file: absent is the normal case. A reader cannot replay one.
  if (readOnly) {
    if (!FileProbe(block->DialogFile)) {
      fb = block;
      return;
    }
    FileBlock* doomed = block;
    Abandon(doomed);
    return ReportError(ErrorRepairFailed);
  }
  if (!FileOpen(block->DialogFile)) {
    if (IsamError == ErrorFileNotFound) {
      ResetStatus();
      HoldIndexWrites(block);
      fb = block;
      return;
    }
    const std::uint16_t code = IsamError;
    FileBlock* doomed = block;
    FileBlockClose(doomed);
    return ReportError(code);
  }
  bool wrote = false;
  if (!ReplayWouldSucceed(block) || !ReplayDialog(block, wrote)) {
    // The dialog file is kept. A replay that wrote something leaves the marker
    // 1, so the half-restored files are refused until they are repaired.
    FileBlock* doomed = block;
    Abandon(doomed);
    return ReportError(ErrorRepairFailed);
  }
  if (!FileClose(block->DialogFile) || !FileErase(block->DialogFile)) {
    const std::uint16_t code = IsamError;
    FileBlock* doomed = block;
    FileBlockClose(doomed);
    return ReportError(code);
  }
  ResetStatus();
  HoldIndexWrites(block);
  fb = block;
}

}  // namespace

void FileBlockOpen(FileBlock*& fb, std::string_view name) { OpenFileBlock(fb, name, false); }

void FileBlockBeginIndexRebuild(FileBlock* fb) {
  ResetStatus();
  if (!IsOpen(fb)) return ReportError(ErrorNotOpen);
  if (fb->RebuildPending) return;
  // The records and the header reach the disk first: what the next start finishes from.
  if (!FlushOne(fb)) return;
  if (!WriteMarker(fb, RebuildMarker) || !FileCommit(fb->DataFile)) return;
  fb->RebuildPending = true;
  fb->Changed = true;
}

void FileBlockEndIndexRebuild(FileBlock* fb) {
  ResetStatus();
  if (!IsOpen(fb)) return ReportError(ErrorNotOpen);
  if (!fb->RebuildPending) return;
  fb->Changed = true;
  fb->RebuildPending = false;
  // A failed flush writes the marker 1 at the next close: the repair path then.
  FlushOne(fb);
}

bool IndexRebuildInterrupted(std::string_view name) {
  ResetStatus();
  IsamFile data;
  FileAssign(data, DataFileName(name));
  if (!FileOpenForReading(data)) {
    ResetStatus();
    return false;
  }
  std::uint8_t marker = 0;
  const bool read = FileReadBlock(data, MarkerOffset, 1, &marker);
  FileClose(data);
  ResetStatus();
  return read && marker == RebuildMarker;
}

void FileBlockOpenForIndexRebuild(FileBlock*& fb, std::string_view name, const KeyTable& keys) {
  ResetStatus();
  if (IsOpen(fb)) return ReportError(ErrorAlreadyOpen);
  DatabaseLockHold hold(name);
  if (!hold.Held()) return;
  if (!IndexRebuildInterrupted(name)) return ReportError(ErrorIndexCorrupt);
  // The index file is made anew: whatever the interrupted rebuild left in it is not trusted.
  IsamFile index;
  FileAssign(index, IndexFileName(name));
  std::int32_t rowLen = 0;
  for (const KeySpec& spec : keys) {
    if (spec.KeyLen < 1 || spec.KeyLen > MaxKeyLen) return ReportError(ErrorCreateKeyLength);
    rowLen += PageRecSizeFor(spec.KeyLen);
  }
  if (!FileCreate(index)) return;
  bool written = keys.empty() || FileZeroFill(index, 0, static_cast<std::uint32_t>(rowLen));
  std::int32_t offset = 0;
  for (const KeySpec& spec : keys) {
    KeyDescriptor d;
    d.SlotSize = PageRecSizeFor(spec.KeyLen);
    d.AllowDuplicates = spec.AllowDuplicates;
    unsigned char raw[IndexHeaderSize];
    EncodeIndexHeader(d, raw);
    written = written && FileWriteBlock(index, offset, IndexHeaderSize, raw);
    offset += d.SlotSize;
  }
  written = written && FileCommit(index);
  KeepingStatus([&] { FileClose(index); });
  if (!written) return;
  OpenFileBlock(fb, name, false, true);
  if (IsamSuccess && fb->NumKeys != static_cast<int>(keys.size())) {
    FileBlock* doomed = fb;
    Abandon(doomed);
    fb = nullptr;
    ReportError(ErrorKeyLayoutMismatch);
  }
}

void FileBlockOpenForReading(FileBlock*& fb, std::string_view name) {
  OpenFileBlock(fb, name, true);
}

void FileBlockClose(FileBlock*& fb) {
  ResetStatus();
  if (!IsOpen(fb)) return ReportError(ErrorNotOpen);
  FileBlock* block = fb;
  bool allWell = FinishAdd(block);
  if (block->NumKeys > 0) {
    allWell = WriteBack(block, true) && allWell;
    for (int k = 1; k <= block->NumKeys; ++k) {
      if (block->Keys[k].HeaderChanged) allWell = WriteIndexHeader(block, k) && allWell;
    }
    if (block->Changed) allWell = FileCommit(block->IndexFile) && allWell;
    allWell = FileClose(block->IndexFile) && allWell;
  } else {
    DropFileBlock(block);
  }
  if (block->Damaged) allWell = false;
  std::uint8_t marker = 1;
  if (allWell && block->RebuildPending) {
    // Everything is written; the marker 2 stays for the next start to finish the rebuild.
    allWell = WriteDataHeaderFields(block) && FileCommit(block->DataFile);
    marker = 0;
  } else if (allWell && !FileReadBlock(block->DataFile, MarkerOffset, 1, &marker)) {
    allWell = false;
  }
  if (!allWell) marker = 1;
  if (marker != 0 || !allWell) {
    if (allWell) {
      allWell = CommitClean(block);
    } else {
      unsigned char header[DataHeaderSize];
      EncodeDataHeader(block, header, 1);
      FileWriteBlock(block->DataFile, 0, DataHeaderSize, header);
    }
  }
  allWell = FileClose(block->DataFile) && allWell;
  if (block->DialogFile.Handle >= 0) FileClose(block->DialogFile);
  RemoveFromOpenList(block);
  delete block;
  fb = nullptr;
  IsamSuccess = allWell;
  IsamError = allWell ? 0 : ErrorNotClosed;
}

void FileBlockFlushAll() {
  ResetStatus();
  for (FileBlock* fb : OpenListStorage()) {
    if (!FlushOne(fb)) return;
  }
}

void FileBlockCloseAll() {
  ResetStatus();
  std::uint16_t firstCode = 0;
  while (!OpenListStorage().empty()) {
    FileBlock* fb = OpenListStorage().front();
    FileBlockClose(fb);
    if (!IsamSuccess && firstCode == 0) firstCode = IsamError;
  }
  IsamSuccess = firstCode == 0;
  IsamError = firstCode;
}

}  // namespace recstore
