// The engine's internal records: the FileBlock with its key descriptors, the
// on-disk headers and the page stack. Only recstore's own .cpp files (and its
// tests and checker) include this header; everyone else uses isam.h.
//
// The engine owns every FileBlock (created by FileBlockCreate/FileBlockOpen,
// freed by FileBlockClose) and every page buffer (PageStackCreate ..
// PageStackRelease). A page buffer points at the FileBlock that owns its page;
// a FileBlock's buffers are written back or dropped before it is freed.
//
// DataHeader, at offset 0 of the data file (slot 0, one record long):
//
//   offset width field
//   0      4     FreeHead of the record free chain (-1 = none)
//   4      4     FreeCount
//   8      4     Allocated: highest record number in use or on the free chain
//   12     4     record length
//   16     4     NumKeys (a reader takes the low byte only)
//   20     1     UnflushedMarker: 1 while changes are not flushed, 0 when clean;
//                2 from the start of an index rebuild until it is complete (the
//                records and this header are clean then, the index file is not)
//   21..         not interpreted, written as zeros by create
//
// Index file: rows of RowLen bytes; row r at r * RowLen; in each row one slot
// per key, key k's slot at KeyOffset(k) = sum of PageRecSize of keys 1..k-1,
// PageRecSize = 62 * KeyLen + 564. Row 0 holds the IndexHeaders, row p >= 1
// page p of every key. IndexHeader, 26 bytes at the start of the key's slot in
// row 0:
//
//   offset width field
//   0      4     FreeHead of the key's free page chain (-1 = none)
//   4      4     FreeCount
//   8      4     Allocated: highest page number handed out
//   12     4     PageRecSize
//   16     4     Root page number (0 = empty index)
//   20     1     AllowDuplicates (0 or 1)
//   21     1     reserved, written as 0
//   22     4     EntryCount
//
// IndexPage, in the slot of key k in row p:
//
//   offset                    width       field
//   0                         2           item count n, 0..62
//   2                         4           LeftChild: subtree below item 1 (0 = none)
//   6 + (i-1) * (KeyLen + 9)  KeyLen + 9  item i, i = 1..n
//
// PageItem:
//
//   offset width   field
//   0      4       RecordRef: the data record of this entry
//   4      4       Child: subtree between this item and the next (0 = none)
//   8      1       key length m, 0..KeyLen
//   9      KeyLen  key characters; only the first m are the key
//
// A free page's slot holds, in its first 4 bytes, the next free page (-1 at
// the end). A free data record holds the next free record in its first 4 bytes.
//
// Dialog file (name.DIA): a journal of before-images that open replays and then
// deletes; this system never writes one. Byte 0 is not interpreted; records
// follow from offset 1, each a word tag and what the tag says:
//
//   tag 1..62: the before-image of an index page holding tag items
//   offset                    width                field
//   0                         2                    tag
//   2                         2                    key number (low byte significant)
//   4                         2                    not interpreted
//   6                         tag * (KeyLen + 9)   the page's items (PageItem)
//   6 + tag * (KeyLen + 9)    4                    page number
//   10 + tag * (KeyLen + 9)   4                    LeftChild
//
//   tag 1000: the before-image of a header (key k = 0: the DataHeader)
//   offset width field
//   0      2     tag
//   2      2     key number k (low byte significant)
//   4      4     FreeHead
//   8      4     FreeCount
//   12     4     Allocated
//   16     4     SlotSize: record length (k = 0) or PageRecSize
//   20     4     k = 0: NumKeys in the first byte; k >= 1: Root
//   24     1     AllowDuplicates (k >= 1)
//   25     1     not interpreted
//   26     4     EntryCount (k >= 1)
//   30     4     link: what the slot numbered FreeHead held in its first 4 bytes,
//                -2 when there is nothing to put back
//
//   tag 2000: the end of the journal (the file may also simply end).
//
// All numbers are little-endian.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "recstore/file_layer.h"
#include "recstore/isam.h"

namespace recstore {

inline constexpr int DataHeaderSize = 21;
inline constexpr int MarkerOffset = 20;
inline constexpr std::uint8_t RebuildMarker = 2;
inline constexpr int IndexHeaderSize = 26;
inline constexpr int PageHeadSize = 6;
inline constexpr int PageRecSizeFor(int keyLen) { return PageSize * keyLen + 564; }
inline constexpr int ItemSizeFor(int keyLen) { return keyLen + 9; }
inline constexpr int DialogFirstRecord = 1;
inline constexpr int DialogHeaderTag = 1000;
inline constexpr int DialogEndTag = 2000;
inline constexpr int DialogPageHeadSize = 4;   // after the tag: key number, 2 bytes
inline constexpr int DialogPageTailSize = 8;   // after the items: page number, LeftChild
inline constexpr int DialogHeaderSize = 32;    // after the tag
inline constexpr std::int32_t DialogNoLink = -2;

struct PathEntry {
  std::int32_t Page = 0;
  std::uint8_t Index = 0;
};

struct KeyDescriptor {
  std::int32_t EntryCount = 0;
  std::int32_t FreeHead = -1;
  std::int32_t FreeCount = 0;
  std::int32_t Allocated = 0;
  std::int32_t SlotSize = 0;
  std::int32_t Root = 0;
  bool AllowDuplicates = false;
  bool HeaderChanged = false;
  bool TookFromFreeList = false;
  bool PositionValid = false;
  std::uint8_t KeyLen = 0;
  std::int32_t KeyOffset = 0;
  // Path[1..Depth] from the root down; Path[0] is unused.
  std::array<PathEntry, MaxHeight + 1> Path{};
  std::uint8_t Depth = 0;
};

struct FileBlock {
  IsamFile DataFile;
  IsamFile IndexFile;
  IsamFile DialogFile;
  int NumKeys = 0;
  std::int32_t RowLen = 0;
  std::int32_t RowCount = 0;
  std::vector<KeyDescriptor> Keys;  // entry 0: the data file; entry k: key k
  bool Changed = false;
  // A key operation failed after it had changed pages: the trees may be partly
  // changed, so the marker stays 1 (flush and close fail) until a repair.
  bool Damaged = false;
  std::uint32_t Serial = 0;  // tells fileblocks apart in the page stack's lookup
  // Opened by FileBlockOpenForReading: the files are open for reading only.
  bool ReadOnly = false;
  // The record whose write RecordAddStart began and RecordAddFinish has not ended yet; 0: none.
  std::int32_t AddUnderWay = 0;
  // An index rebuild is under way: the marker on disk is RebuildMarker and stays so through
  // every flush and close until FileBlockEndIndexRebuild.
  bool RebuildPending = false;
  // The database lock this fileblock holds, by the identity of its data file; dropped when the
  // fileblock is freed, on every path.
  struct LockHold {
    std::string Identity;
    LockHold() = default;
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
    ~LockHold();
  } Lock;
};

// ---- little-endian helpers -----------------------------------------------------

inline std::int32_t GetInt32(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t GetWord(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline void PutInt32(unsigned char* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}
inline void PutWord(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// A counter read from the disk may hold any value; counting on wraps instead
// of overflowing.
inline std::int32_t Counted(std::int32_t value, int by) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(by));
}

// ---- fileblock internals (fileblock.cpp) ---------------------------------------

// True when fb is in the open list.
bool IsOpen(const FileBlock* fb);
// Sets Changed and commits the marker byte 1 to the data file, once per change
// period. Nothing else of a change may reach either file before this succeeded.
bool MarkChanged(FileBlock* fb);
// Ends an add that RecordAddStart began, if one is under way: false (status set) when its
// record could not be written, its number then given back.
bool FinishAdd(FileBlock* fb);
std::int64_t PageOffset(const FileBlock* fb, int key, std::int32_t page);
// Encodes key k's IndexHeader from its descriptor.
void EncodeIndexHeader(const KeyDescriptor& d, unsigned char* out);
bool WriteIndexHeader(FileBlock* fb, int key);
// The open list, in the order fileblocks were added.
const std::vector<FileBlock*>& OpenList();

// ---- page stack (page_stack.cpp) -----------------------------------------------

// Copies n <= 32 bytes in a few moves, without a call: the bytes of one key.
static_assert(MaxKeyLen <= 32);
inline void CopyKeyBytes(unsigned char* to, const unsigned char* from, std::size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// One item taken out of a page, while items move between pages. Key holds KeyLen bytes of the
// item as its page had them (past Len: what the page held there, zeros for a new item).
struct PageItem {
  std::int32_t RecordRef = 0;
  std::int32_t Child = 0;
  std::uint8_t Len = 0;
  unsigned char Key[MaxKeyLen] = {};
  std::string_view Text() const { return {reinterpret_cast<const char*>(Key), Len}; }
};

// An item from its layout in a page (RecordRef, Child, length, keyLen bytes of key), and back.
inline PageItem DecodeItem(const unsigned char* p, int keyLen) {
  PageItem item;
  item.RecordRef = GetInt32(p);
  item.Child = GetInt32(p + 4);
  item.Len = p[8];
  CopyKeyBytes(item.Key, p + 9, static_cast<std::size_t>(keyLen));
  return item;
}
inline void EncodeItem(unsigned char* p, const PageItem& item, int keyLen) {
  PutInt32(p, item.RecordRef);
  PutInt32(p + 4, item.Child);
  p[8] = item.Len;
  CopyKeyBytes(p + 9, item.Key, static_cast<std::size_t>(keyLen));
}

// A page in the layout of its slot in the index file: a head of PageHeadSize bytes, then item
// i (1..Count) at Item(i), ItemSize = KeyLen + 9 bytes each: RecordRef, Child, the key's
// length, KeyLen bytes of key. Count and LeftChild are kept apart as well; a write of the
// page puts them into the head. Reading a page and writing it back are thus copies, and a
// search looks at KeyLen + 9 bytes an item.
struct PageImage {
  std::int32_t Count = 0;
  std::int32_t LeftChild = 0;
  std::int32_t ItemSize = ItemSizeFor(MaxKeyLen);
  std::array<unsigned char, PageRecSizeFor(MaxKeyLen)> Bytes{};

  // An empty page of a key of keyLen bytes.
  static PageImage For(int keyLen) {
    PageImage image;
    image.ItemSize = ItemSizeFor(keyLen);
    return image;
  }
  unsigned char* Item(int i) { return Bytes.data() + PageHeadSize + (i - 1) * ItemSize; }
  const unsigned char* Item(int i) const {
    return Bytes.data() + PageHeadSize + (i - 1) * ItemSize;
  }
  std::int32_t Record(int i) const { return GetInt32(Item(i)); }
  std::int32_t Child(int i) const { return GetInt32(Item(i) + 4); }
  std::uint8_t Len(int i) const { return Item(i)[8]; }
  const unsigned char* Key(int i) const { return Item(i) + 9; }
  std::string_view Text(int i) const {
    return {reinterpret_cast<const char*>(Key(i)), Len(i)};
  }
  std::int32_t ChildAt(int i) const { return i == 0 ? LeftChild : Child(i); }
  int KeyLen() const { return ItemSize - 9; }
  // The bytes of the head and of items 1..Count.
  std::size_t UsedBytes() const {
    return static_cast<std::size_t>(PageHeadSize + std::clamp(Count, 0, PageSize) * ItemSize);
  }

  PageItem Get(int i) const { return DecodeItem(Item(i), KeyLen()); }
  void Put(int i, const PageItem& item) { EncodeItem(Item(i), item, KeyLen()); }
  void SetChild(int i, std::int32_t child) { PutInt32(Item(i) + 4, child); }
  // Item goes to place i; items i..Count move one place on.
  void InsertAt(int i, const PageItem& item) {
    std::memmove(Item(i + 1), Item(i), static_cast<std::size_t>((Count - i + 1) * ItemSize));
    Count += 1;
    Put(i, item);
  }
  // Item i goes; items i+1..Count move one place back.
  void RemoveAt(int i) {
    std::memmove(Item(i), Item(i + 1), static_cast<std::size_t>((Count - i) * ItemSize));
    Count -= 1;
  }
};

struct PageBuffer {
  PageImage Image;
  FileBlock* Owner = nullptr;  // none: a free buffer
  std::uint8_t Key = 0;
  std::int32_t Page = 0;
  bool Changed = false;
};

bool PageStackReady();
// The buffer holding page `page` of key k, most recently used. Null on failure
// (status set). A page that fails the checks of what the disk may hold (item
// count, key lengths, child numbers) is a read error, 10070.
PageBuffer* FetchPage(FileBlock* fb, int key, std::int32_t page);
// A buffer for a newly allocated page of key k; its image is the caller's to fill.
PageBuffer* NewPage(FileBlock* fb, int key);
void MarkPageChanged(PageBuffer* buffer);
// Puts the buffer's page onto its key's free chain; the buffer becomes free.
bool FreePage(PageBuffer* buffer);
// Writes every changed buffer of fb; with release, every buffer of fb becomes
// free even when a write fails (the first failure is reported).
bool WriteBack(FileBlock* fb, bool release);
void DropKey(FileBlock* fb, int key);
void DropFileBlock(FileBlock* fb);
// Reads a page image straight from the file, without the cache (checks as FetchPage): the
// whole slot, or with itemsOnly its head and the items the head counts (a walk's read of a
// page it does not keep: the bytes past the items are never used).
bool ReadPageImage(FileBlock* fb, int key, std::int32_t page, PageImage& image,
                   bool itemsOnly = false);
// The buffer holding the page when the page stack has it (its recency unchanged), else null.
PageBuffer* CachedPage(FileBlock* fb, int key, std::int32_t page);
// Counts every change of a page image, page allocation and release.
long PageChanges();
// The buffer count; 0 without a page stack.
int PageStackBuffers();
// Page reads from the file since the page stack was created (for tests and tuning).
long PageStackReads();

}  // namespace recstore
