// The page stack: one cache of index page buffers shared by every open
// fileblock and every key.
//
// Buffers are kept in recency order, from the least to the most recently
// used. Fetching a page moves its buffer to the most recently used position; a
// miss or a new page takes the least recently used buffer (writing it back
// first when it is changed). Freed buffers go to the least recently used end,
// keeping their relative order, so they are reused before any buffer that holds
// a page. That order is kept as two parts: a queue of the free buffers (the
// least recently used end) and a ring of the buffers holding pages, whose
// starting point is its least recently used buffer. Freeing one buffer thus
// costs O(1) instead of a reordering of every buffer. A hash index from
// (fileblock, key, page) to buffer makes a lookup cost the same however many
// buffers there are; the order alone decides reuse.
//
// A key operation works on at most three pages at once (a page, its parent and
// one sibling) and fetches pages again by number after a deeper step; with at
// least MaxHeight buffers the buffer a fetch takes is never one of those.
#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <new>

#include "recstore/engine.h"
#include "recstore/large_memory.h"

namespace recstore {

namespace {

struct PageId {
  std::uint32_t Serial;
  std::uint8_t Key;
  std::int32_t Page;
  bool operator==(const PageId&) const = default;
};

std::uint64_t HashOf(const PageId& id) {
  std::uint64_t h = (static_cast<std::uint64_t>(id.Serial) << 40) ^
                    (static_cast<std::uint64_t>(id.Key) << 32) ^ static_cast<std::uint32_t>(id.Page);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// The lookup from page to buffer: open addressing with linear probing in a table of at least
// twice as many slots as there are buffers, so that probe sequences stay short; the ids are
// kept in the table, so that a lookup touches no buffer.
class PageTable {
 public:
  void Reserve(std::size_t buffers) {
    std::size_t n = 16;
    while (n < 2 * buffers) n *= 2;
    slots_.assign(n, Slot{});
    mask_ = n - 1;
  }
  int Find(const PageId& id) const { return slots_[Position(id)].Buffer; }
  void Put(const PageId& id, int buffer) { slots_[Position(id)] = Slot{id, buffer}; }
  void Erase(const PageId& id) {
    std::size_t hole = Position(id);
    if (slots_[hole].Buffer < 0) return;
    // Later members of the probe sequence move back into the hole, so that no sequence is cut.
    for (std::size_t j = (hole + 1) & mask_; slots_[j].Buffer >= 0; j = (j + 1) & mask_) {
      const std::size_t home = HashOf(slots_[j].Id) & mask_;
      if (((j - home) & mask_) >= ((j - hole) & mask_)) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole] = Slot{};
  }

 private:
  struct Slot {
    PageId Id{0, 0, 0};
    int Buffer = -1;  // -1: an empty slot
  };
  // The slot holding id, else the empty slot that ends its probe sequence.
  std::size_t Position(const PageId& id) const {
    std::size_t i = HashOf(id) & mask_;
    while (slots_[i].Buffer >= 0 && !(slots_[i].Id == id)) i = (i + 1) & mask_;
    return i;
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// A buffer's neighbours in the recency order, kept apart from the page images so that
// reordering touches only this small array; and the bytes of head and items its image had
// when it was last read or changed, which tell how much of the image a search or a
// write-back will read.
struct Link {
  int Prev = -1;
  int Next = -1;
  std::size_t Used = 0;
};

struct PageStack {
  std::vector<PageBuffer, LargeAllocator<PageBuffer>> Buffers;
  std::vector<Link> Links;
  int Head = -1;  // least recently used buffer holding a page; -1: none
  std::deque<int> Free;  // free buffers, the next one to reuse first
  PageTable Lookup;
  long Reads = 0;
};

PageStack* stack = nullptr;
long pageChanges = 0;

PageId IdOf(const PageBuffer& b) { return PageId{b.Owner->Serial, b.Key, b.Page}; }

int IndexOf(const PageBuffer* b) { return static_cast<int>(b - stack->Buffers.data()); }

void Unlink(int i) {
  std::vector<Link>& links = stack->Links;
  if (links[i].Next == i) {
    stack->Head = -1;
  } else {
    links[links[i].Prev].Next = links[i].Next;
    links[links[i].Next].Prev = links[i].Prev;
    if (stack->Head == i) stack->Head = links[i].Next;
  }
  links[i].Prev = links[i].Next = -1;
}

// Puts a buffer that is in no part of the order at the most recently used end.
void LinkMostRecent(int i) {
  std::vector<Link>& links = stack->Links;
  if (stack->Head < 0) {
    links[i].Prev = links[i].Next = i;
    stack->Head = i;
    return;
  }
  const int mru = links[stack->Head].Prev;
  links[i].Prev = mru;
  links[i].Next = stack->Head;
  links[mru].Next = i;
  links[stack->Head].Prev = i;
}

void MoveToMostRecent(int i) {
  std::vector<Link>& links = stack->Links;
  if (i == stack->Head) {
    stack->Head = links[i].Next;  // the ring's starting point advances
    return;
  }
  if (i == links[stack->Head].Prev) return;
  Unlink(i);
  LinkMostRecent(i);
}

// The buffer holds no page afterwards; it is still in the ring.
void ForgetPage(PageBuffer& b) {
  if (b.Owner != nullptr) stack->Lookup.Erase(IdOf(b));
  b.Owner = nullptr;
  b.Key = 0;
  b.Page = 0;
  b.Changed = false;
}

// Frees one buffer: it goes behind the buffers that are free already.
void FreeBuffer(PageBuffer& b) {
  ForgetPage(b);
  const int i = IndexOf(&b);
  Unlink(i);
  stack->Free.push_back(i);
}

// Frees every buffer that `which` selects, keeping their recency order.
template <typename Which>
void FreeBuffers(Which which) {
  std::vector<int> chosen;
  const int head = stack->Head;
  if (head < 0) return;
  int i = head;
  do {
    if (which(stack->Buffers[i])) chosen.push_back(i);
    i = stack->Links[i].Next;
  } while (i != head);
  for (int b : chosen) FreeBuffer(stack->Buffers[b]);
}

bool WritePage(PageBuffer& b) {
  FileBlock* fb = b.Owner;
  PageImage& image = b.Image;
  // Only the head and the items are written; the bytes after the last item stay as the file
  // has them.
  PutWord(image.Bytes.data(), static_cast<std::uint16_t>(std::clamp(image.Count, 0, PageSize)));
  PutInt32(image.Bytes.data() + 2, image.LeftChild);
  if (!FileWriteBlock(fb->IndexFile, PageOffset(fb, b.Key, b.Page),
                      static_cast<std::uint32_t>(image.UsedBytes()), image.Bytes.data())) {
    return false;
  }
  b.Changed = false;
  return true;
}

// Takes page numbers for a new page of key k: the free chain first, else a new
// number, adding a row of zeros to the index file when no key used it yet.
bool AllocatePage(FileBlock* fb, int key, std::int32_t& page) {
  KeyDescriptor& d = fb->Keys[key];
  d.HeaderChanged = true;
  if (d.FreeHead != -1) {
    unsigned char link[4];
    if (d.FreeHead < 1 || d.FreeHead > d.Allocated || d.FreeCount < 1) {
      ReportError(ErrorShortRead);
      return false;
    }
    if (!FileReadBlock(fb->IndexFile, PageOffset(fb, key, d.FreeHead), 4, link)) return false;
    const std::int32_t next = GetInt32(link);
    // A link outside the chain's possible values, or one that disagrees with
    // the count, is damage: refuse rather than hand out a page twice.
    const bool valid = next == -1 ? d.FreeCount == 1
                                  : next >= 1 && next <= d.Allocated && next != d.FreeHead &&
                                        d.FreeCount > 1;
    if (!valid) {
      ReportError(ErrorShortRead);
      return false;
    }
    d.TookFromFreeList = true;
    page = d.FreeHead;
    d.FreeHead = next;
    d.FreeCount -= 1;
    return true;
  }
  if (d.Allocated == INT32_MAX) {
    ReportError(ErrorShortWrite);
    return false;
  }
  d.TookFromFreeList = false;
  d.Allocated += 1;
  if (d.Allocated > fb->RowCount) {
    // The new row of zeros goes to the file in one write.
    static const std::vector<unsigned char> zeros(
        static_cast<std::size_t>(MaxKeys) * PageRecSizeFor(MaxKeyLen), 0);
    const auto rowLen = static_cast<std::uint32_t>(fb->RowLen);
    const std::int64_t at = static_cast<std::int64_t>(fb->RowCount + 1) * fb->RowLen;
    const bool added = rowLen <= zeros.size() ? FileWriteBlock(fb->IndexFile, at, rowLen, zeros.data())
                                              : FileZeroFill(fb->IndexFile, at, rowLen);
    if (!added) {
      d.Allocated -= 1;
      return false;
    }
    fb->RowCount += 1;
  }
  page = d.Allocated;
  return true;
}

// Takes the least recently used buffer for reuse: written back when changed,
// then free. Null when the write-back failed (the buffer keeps its page).
// The buffer is out of the order until the caller links it in (or gives it
// back with ReturnUnused).
PageBuffer* TakeLeastRecent() {
  if (!stack->Free.empty()) {
    const int i = stack->Free.front();
    stack->Free.pop_front();
    return &stack->Buffers[i];
  }
  PageBuffer& b = stack->Buffers[stack->Head];
  if (b.Changed && !WritePage(b)) return nullptr;
  ForgetPage(b);
  Unlink(IndexOf(&b));
  return &b;
}

// Asks memory for the part of buffer i's image that holds items, and for the fields that name
// its page. Nothing of it is read here: a read would wait for the memory.
void AskForImage(int i) {
  const auto* from = reinterpret_cast<const unsigned char*>(&stack->Buffers[i]);
  const std::size_t bytes = offsetof(PageImage, Bytes) + stack->Links[i].Used;
  for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(from + at);
  __builtin_prefetch(from + offsetof(PageBuffer, Owner));
}

// The buffers the next two misses will write back, asked of memory ahead, so that their items
// are in the processor's cache by then (the buffers are far too many to stay there).
void PrefetchNextVictim() {
  if (!stack->Free.empty() || stack->Head < 0) return;
  AskForImage(stack->Head);
  AskForImage(stack->Links[stack->Head].Next);
}

// A taken buffer that got no page: the first to be reused again.
void ReturnUnused(PageBuffer* b) { stack->Free.push_front(IndexOf(b)); }

}  // namespace

bool ReadPageImage(FileBlock* fb, int key, std::int32_t page, PageImage& image, bool itemsOnly) {
  const KeyDescriptor& d = fb->Keys[key];
  if (page < 1 || page > d.Allocated) {
    ReportError(ErrorShortRead);
    return false;
  }
  const int itemSize = ItemSizeFor(d.KeyLen);
  // The slot of the longest key; a key's slot is never longer.
  const auto length = static_cast<std::uint32_t>(
      std::clamp<std::int32_t>(d.SlotSize, PageHeadSize, static_cast<std::int32_t>(image.Bytes.size())));
  const std::int64_t at = PageOffset(fb, key, page);
  image.Count = 0;
  image.LeftChild = 0;
  image.ItemSize = itemSize;
  if (itemsOnly) {
    // The head first, then only the items it counts (a page is seldom full); the open made
    // sure that the file holds every page's whole slot.
    if (!FileReadBlock(fb->IndexFile, at, PageHeadSize, image.Bytes.data())) return false;
    const int counted = std::min<int>(GetWord(image.Bytes.data()), PageSize);
    const auto items = static_cast<std::uint32_t>(counted * itemSize);
    if (items > 0 && PageHeadSize + items <= length &&
        !FileReadBlock(fb->IndexFile, at + PageHeadSize, items, image.Bytes.data() + PageHeadSize))
      return false;
  } else if (!FileReadBlock(fb->IndexFile, at, length, image.Bytes.data())) {
    return false;
  }
  if (stack != nullptr) stack->Reads += 1;
  const int count = GetWord(image.Bytes.data());
  const std::int32_t left = GetInt32(image.Bytes.data() + 2);
  // What the disk claims is checked before it is used: a count above 62, a key
  // length above KeyLen, a child outside the key's pages or a page that is its
  // own child, or a page that mixes leaf and inner items.
  auto childOk = [&](std::int32_t c) { return c >= 0 && c <= d.Allocated && c != page; };
  bool valid = count <= PageSize && PageHeadSize + count * itemSize <= static_cast<int>(length) &&
               childOk(left);
  for (int i = 1; valid && i <= count; ++i) {
    const unsigned char* p = image.Item(i);
    const std::int32_t child = GetInt32(p + 4);
    valid = p[8] <= d.KeyLen && childOk(child) && ((child == 0) == (left == 0));
  }
  if (!valid) {
    ReportError(ErrorShortRead);
    return false;
  }
  image.Count = count;
  image.LeftChild = left;
  return true;
}

int PageStackCreate(int buffers) {
  ResetStatus();
  if (buffers < MaxHeight) {
    ReportError(ErrorPageStackTooSmall);
    return 0;
  }
  PageStack* fresh = new (std::nothrow) PageStack;
  if (fresh == nullptr) {
    ReportError(ErrorPageStackTooSmall);
    return 0;
  }
  try {
    fresh->Buffers.resize(static_cast<std::size_t>(buffers));
    fresh->Links.resize(static_cast<std::size_t>(buffers));
    fresh->Lookup.Reserve(static_cast<std::size_t>(buffers));
  } catch (const std::bad_alloc&) {
    delete fresh;
    ReportError(ErrorPageStackTooSmall);
    return 0;
  }
  for (int i = 0; i < buffers; ++i) fresh->Free.push_back(i);
  fresh->Head = -1;
  // A second page stack replaces the first; what the first holds is written
  // back so that no change is lost.
  PageStackRelease();
  stack = fresh;
  ResetStatus();
  return buffers;
}

void PageStackRelease() {
  if (stack == nullptr) return;
  // Fileblocks are closed before the page stack goes; one still open would
  // otherwise lose its changed pages and then close as clean. Its pages are
  // written back, and when that fails its marker stays set.
  const bool success = IsamSuccess;
  const std::uint16_t error = IsamError;
  for (FileBlock* fb : OpenList()) {
    if (!WriteBack(fb, true)) fb->Damaged = true;
  }
  IsamSuccess = success;
  IsamError = error;
  delete stack;
  stack = nullptr;
}

bool PageStackReady() { return stack != nullptr; }
int PageStackBuffers() { return stack == nullptr ? 0 : static_cast<int>(stack->Buffers.size()); }
long PageStackReads() { return stack == nullptr ? 0 : stack->Reads; }

PageBuffer* CachedPage(FileBlock* fb, int key, std::int32_t page) {
  if (stack == nullptr) return nullptr;
  const int hit = stack->Lookup.Find(PageId{fb->Serial, static_cast<std::uint8_t>(key), page});
  return hit < 0 ? nullptr : &stack->Buffers[hit];
}

PageBuffer* FetchPage(FileBlock* fb, int key, std::int32_t page) {
  if (stack == nullptr) {
    ReportError(ErrorPageStackTooSmall);
    return nullptr;
  }
  const int hit = stack->Lookup.Find(PageId{fb->Serial, static_cast<std::uint8_t>(key), page});
  if (hit >= 0) {
    // The image is seldom in the processor's cache: all of its lines the caller's search may
    // look at are asked for at once, rather than one after another as the search goes.
    AskForImage(hit);
    MoveToMostRecent(hit);
    return &stack->Buffers[hit];
  }
  // The page's bytes are asked of memory before the buffer it goes to is written back, so
  // that fetching them overlaps that work.
  const KeyDescriptor& d = fb->Keys[key];
  if (page >= 1 && page <= d.Allocated) {
    FilePrefetch(fb->IndexFile, PageOffset(fb, key, page),
                 static_cast<std::uint32_t>(std::max<std::int32_t>(d.SlotSize, PageHeadSize)));
  }
  // So is the buffer to be reused, should a hit since the last miss have moved another one to
  // its place; its write-back reads it next.
  PrefetchNextVictim();
  PageBuffer* b = TakeLeastRecent();
  if (b == nullptr) return nullptr;
  if (!ReadPageImage(fb, key, page, b->Image)) {
    ReturnUnused(b);
    return nullptr;
  }
  b->Owner = fb;
  b->Key = static_cast<std::uint8_t>(key);
  b->Page = page;
  b->Changed = false;
  stack->Lookup.Put(IdOf(*b), IndexOf(b));
  LinkMostRecent(IndexOf(b));
  stack->Links[IndexOf(b)].Used = b->Image.UsedBytes();
  PrefetchNextVictim();
  return b;
}

PageBuffer* NewPage(FileBlock* fb, int key) {
  if (stack == nullptr) {
    ReportError(ErrorPageStackTooSmall);
    return nullptr;
  }
  PageBuffer* b = TakeLeastRecent();
  if (b == nullptr) return nullptr;
  std::int32_t page = 0;
  if (!AllocatePage(fb, key, page)) {
    ReturnUnused(b);
    return nullptr;
  }
  ++pageChanges;
  b->Owner = fb;
  b->Key = static_cast<std::uint8_t>(key);
  b->Page = page;
  b->Changed = false;
  b->Image.Count = 0;
  b->Image.LeftChild = 0;
  b->Image.ItemSize = ItemSizeFor(fb->Keys[key].KeyLen);
  stack->Lookup.Put(IdOf(*b), IndexOf(b));
  LinkMostRecent(IndexOf(b));
  stack->Links[IndexOf(b)].Used = b->Image.UsedBytes();
  return b;
}

void MarkPageChanged(PageBuffer* buffer) {
  buffer->Changed = true;
  stack->Links[IndexOf(buffer)].Used = buffer->Image.UsedBytes();
  ++pageChanges;
}

long PageChanges() { return pageChanges; }

bool FreePage(PageBuffer* buffer) {
  ++pageChanges;
  FileBlock* fb = buffer->Owner;
  const int key = buffer->Key;
  const std::int32_t page = buffer->Page;
  KeyDescriptor& d = fb->Keys[key];
  d.HeaderChanged = true;
  unsigned char link[4];
  PutInt32(link, d.FreeHead);
  const bool written = FileWriteBlock(fb->IndexFile, PageOffset(fb, key, page), 4, link);
  if (written) {
    d.FreeHead = page;
    d.FreeCount = Counted(d.FreeCount, 1);
  }
  FreeBuffer(*buffer);
  return written;
}

bool WriteBack(FileBlock* fb, bool release) {
  if (stack == nullptr) return true;
  bool ok = true;
  std::uint16_t firstCode = 0;
  for (PageBuffer& b : stack->Buffers) {
    if (b.Owner != fb) continue;
    if (b.Changed && !WritePage(b)) {
      if (!release) return false;  // a flush stops at the first failure
      if (ok) firstCode = IsamError;
      ok = false;
    }
  }
  if (release) {
    FreeBuffers([fb](const PageBuffer& b) { return b.Owner == fb; });
    if (!ok) ReportError(firstCode);
  }
  return ok;
}

void DropKey(FileBlock* fb, int key) {
  if (stack == nullptr) return;
  FreeBuffers([fb, key](const PageBuffer& b) { return b.Owner == fb && b.Key == key; });
}

void DropFileBlock(FileBlock* fb) {
  if (stack == nullptr) return;
  FreeBuffers([fb](const PageBuffer& b) { return b.Owner == fb; });
}

}  // namespace recstore
