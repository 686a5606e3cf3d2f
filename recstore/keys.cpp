// Key operations: B-trees of index pages with one sequential position per key.
//
// Entries order by their key bytes (unsigned, a prefix before its longer
// texts) and, when the key allows duplicates, then by record number. The root
// holds 1..62 items, every other page 31..62, all leaves lie at one depth.
// A full page first shifts items into its chosen sibling (the right one, or the
// left one for the last child) and splits 31/promote/31 only when that sibling
// is full too; an underflowing page borrows k = (m - 30) div 2 items from its
// sibling of m items, or merges with it into 62 when k is 0. Which item sits in
// which page after every operation is part of the file format: other programs
// read these files.
//
// Pages are reached only through the page stack, and always again by number
// after a step that may have fetched others; the images are copied out while
// items are moved, then written back to the buffers.
#include <algorithm>

#include "recstore/engine.h"

namespace recstore {

namespace {

struct Entry {
  std::string_view Text;
  std::int32_t Record = 0;
};

// Unsigned byte order of the first n bytes, eight at a time (keys are at most 30 bytes, and
// this is the innermost step of every search).
int CompareBytes(const unsigned char* a, const unsigned char* b, std::size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
      return x < y ? -1 : 1;
    }
  }
  for (; n > 0; ++a, ++b, --n) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

// The entry against an item in its page's layout (RecordRef, Child, length, key bytes).
int Compare(const Entry& a, const unsigned char* item, bool duplicates) {
  const std::size_t len = item[8];
  const std::size_t n = std::min<std::size_t>(a.Text.size(), len);
  const int c = CompareBytes(reinterpret_cast<const unsigned char*>(a.Text.data()), item + 9, n);
  if (c != 0) return c;
  if (a.Text.size() != len) return a.Text.size() < len ? -1 : 1;
  if (!duplicates) return 0;
  const std::int32_t record = GetInt32(item);
  if (a.Record == record) return 0;
  return a.Record < record ? -1 : 1;
}

struct Found {
  int Hi = 0;
  int Mid = 0;
  bool Equal = false;
};

// Binary search of one page: Equal tells that item Mid equals the entry;
// otherwise the entry lies between item Hi and item Hi + 1 (child Hi).
Found SearchPage(const PageImage& page, const Entry& e, bool duplicates) {
  int lo = 1;
  int hi = page.Count;
  // A page image is rarely in the processor's cache when a search begins; asking for the
  // items the first four steps may look at lets those memory reads overlap instead of
  // following one another. Their places, (hi + 1) * k / 2^step, are shifted rather than
  // divided: a division by a number the compiler cannot see costs more than the loop.
  if (hi >= 15) {
    const auto span = static_cast<unsigned>(hi + 1);
    for (unsigned step = 1; step <= 4; ++step) {
      for (unsigned k = 1; k < (1u << step); k += 2)
        __builtin_prefetch(page.Item(static_cast<int>((span * k) >> step)));
    }
  }
  int mid = 0;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    const int c = Compare(e, page.Item(mid), duplicates);
    if (c <= 0) hi = mid - 1;
    if (c >= 0) lo = mid + 1;
  }
  return Found{hi, mid, lo - hi == 2};
}

PageItem MakeItem(const Entry& e, std::int32_t child) {
  PageItem item;
  item.RecordRef = e.Record;
  item.Child = child;
  item.Len = static_cast<std::uint8_t>(e.Text.size());
  std::memcpy(item.Key, e.Text.data(), e.Text.size());
  return item;
}

// Items while they move between pages, in the layout of their pages' slots: the items of two
// pages and the separator between them at most (125), with the LeftChild of the first.
class Run {
 public:
  static constexpr std::size_t Capacity = 2 * PageSize + 2;

  std::int32_t LeftChild = 0;

  explicit Run(int itemSize) : itemSize_(static_cast<std::size_t>(itemSize)) {}
  std::size_t Size() const { return count_; }
  PageItem Get(std::size_t i) const { return DecodeItem(At(i), KeyLen()); }
  // Item goes before item i (0: first); false when the run is full, which no two pages of a
  // sound file can make it.
  bool Insert(std::size_t i, const PageItem& item) {
    if (count_ >= Capacity || i > count_) return false;
    std::memmove(At(i + 1), At(i), (count_ - i) * itemSize_);
    EncodeItem(At(i), item, KeyLen());
    count_ += 1;
    return true;
  }
  bool Append(const PageItem& item) { return Insert(count_, item); }
  // Items from..to - 1 of another run go after the last.
  bool AppendFrom(const Run& other, std::size_t from, std::size_t to) {
    if (to < from || to > other.count_ || count_ + (to - from) > Capacity) return false;
    std::memcpy(At(count_), other.At(from), (to - from) * itemSize_);
    count_ += to - from;
    return true;
  }
  void Keep(std::size_t n) { count_ = std::min(count_, n); }

  static Run Of(const PageImage& image) {
    Run run(image.ItemSize);
    run.LeftChild = image.LeftChild;
    run.count_ = static_cast<std::size_t>(std::clamp(image.Count, 0, PageSize));
    std::memcpy(run.At(0), image.Item(1), run.count_ * run.itemSize_);
    return run;
  }
  // False when the run holds more than a page can.
  bool StoreInto(PageImage& image) const {
    if (count_ > static_cast<std::size_t>(PageSize)) return false;
    image.LeftChild = LeftChild;
    image.Count = static_cast<std::int32_t>(count_);
    std::memcpy(image.Item(1), At(0), count_ * itemSize_);
    return true;
  }

 private:
  int KeyLen() const { return static_cast<int>(itemSize_) - 9; }
  unsigned char* At(std::size_t i) { return bytes_.data() + i * itemSize_; }
  const unsigned char* At(std::size_t i) const { return bytes_.data() + i * itemSize_; }

  std::size_t itemSize_;
  std::size_t count_ = 0;
  std::array<unsigned char, Capacity * ItemSizeFor(MaxKeyLen)> bytes_;
};

// Lays left items, the separator (its Child set to the right page's
// LeftChild) and right items in one sequence and divides it again: the left
// page takes the first leftCount items, the next one becomes the separator, the
// right page takes the rest. The left page keeps its LeftChild.
bool Divide(Run& left, PageItem& separator, Run& right, std::int32_t rightPage,
            std::size_t leftCount) {
  Run seq = left;
  PageItem sep = separator;
  sep.Child = right.LeftChild;
  if (!seq.Append(sep) || !seq.AppendFrom(right, 0, right.Size()) || leftCount >= seq.Size())
    return false;
  left.Keep(0);
  if (!left.AppendFrom(seq, 0, leftCount)) return false;
  PageItem newSep = seq.Get(leftCount);
  right.Keep(0);
  right.LeftChild = newSep.Child;
  if (!right.AppendFrom(seq, leftCount + 1, seq.Size())) return false;
  newSep.Child = rightPage;
  separator = newSep;
  return true;
}

struct Op {
  FileBlock* Fb;
  int Key;
  KeyDescriptor& D;
  Entry E;
  bool Exists = false;  // insert: the entry was there already
  bool Found = false;   // remove: the entry was there
};

bool DiskDamage() {
  ReportError(ErrorShortRead);
  return false;
}

// Writes a run back into its page's buffer.
bool Store(Op& op, std::int32_t page, const Run& run) {
  PageBuffer* b = FetchPage(op.Fb, op.Key, page);
  if (b == nullptr) return false;
  if (!run.StoreInto(b->Image)) return DiskDamage();
  MarkPageChanged(b);
  return true;
}

// ---- insert --------------------------------------------------------------------

// P is full and U goes after its item hi; P is child j of Q. Shifts items into
// the chosen sibling unless that one is full.
bool RotateOnInsert(Op& op, std::int32_t p, int j, std::int32_t q, int hi, const PageItem& u,
                    bool& rotated) {
  rotated = false;
  PageBuffer* qb = FetchPage(op.Fb, op.Key, q);
  if (qb == nullptr) return false;
  const int qn = qb->Image.Count;
  const bool toRight = j < qn;
  if (!toRight && j == 0) return DiskDamage();  // an inner page without items
  const int sepIndex = toRight ? j + 1 : j;
  const std::int32_t s = toRight ? qb->Image.Child(j + 1) : qb->Image.ChildAt(j - 1);
  PageItem separator = qb->Image.Get(sepIndex);
  PageBuffer* sb = FetchPage(op.Fb, op.Key, s);
  if (sb == nullptr) return false;
  if (sb->Image.Count >= PageSize) return true;
  Run sibling = Run::Of(sb->Image);
  PageBuffer* pb = FetchPage(op.Fb, op.Key, p);
  if (pb == nullptr) return false;
  Run full = Run::Of(pb->Image);
  if (!full.Insert(static_cast<std::size_t>(hi), u)) return DiskDamage();
  const std::size_t total = sibling.Size() + full.Size();  // items besides the new separator
  const std::size_t forFull = (total + 1) / 2;
  const std::size_t forSibling = total / 2;
  const bool divided = toRight ? Divide(full, separator, sibling, s, forFull)
                               : Divide(sibling, separator, full, p, forSibling);
  if (!divided) return DiskDamage();
  if (!Store(op, p, full) || !Store(op, s, sibling)) return false;
  qb = FetchPage(op.Fb, op.Key, q);
  if (qb == nullptr) return false;
  qb->Image.Put(sepIndex, separator);
  MarkPageChanged(qb);
  rotated = true;
  return true;
}

// P is full and U goes after its item hi: items 1..31 stay, 32 goes up, 33..63
// go to a new page.
bool Split(Op& op, std::int32_t p, int hi, const PageItem& u, PageItem& up) {
  PageBuffer* pb = FetchPage(op.Fb, op.Key, p);
  if (pb == nullptr) return false;
  Run all = Run::Of(pb->Image);
  if (!all.Insert(static_cast<std::size_t>(hi), u) || all.Size() <= MinItems) return DiskDamage();
  PageBuffer* nb = NewPage(op.Fb, op.Key);
  if (nb == nullptr) return false;
  const std::int32_t n = nb->Page;
  PageItem promoted = all.Get(MinItems);
  Run upper(nb->Image.ItemSize);
  upper.LeftChild = promoted.Child;
  if (!upper.AppendFrom(all, MinItems + 1, all.Size()) || !upper.StoreInto(nb->Image))
    return DiskDamage();
  MarkPageChanged(nb);
  all.Keep(MinItems);
  if (!Store(op, p, all)) return false;
  promoted.Child = n;
  up = promoted;
  return true;
}

bool InsertInto(Op& op, std::int32_t p, int j, std::int32_t q, int level, bool& grown,
                PageItem& up) {
  grown = false;
  if (p == 0) {
    grown = true;
    up = MakeItem(op.E, 0);
    return true;
  }
  if (level > MaxHeight) return DiskDamage();
  PageBuffer* pb = FetchPage(op.Fb, op.Key, p);
  if (pb == nullptr) return false;
  const Found f = SearchPage(pb->Image, op.E, op.D.AllowDuplicates);
  if (f.Equal) {
    op.Exists = true;
    return true;
  }
  const int hi = f.Hi;
  if (!InsertInto(op, pb->Image.ChildAt(hi), hi, p, level + 1, grown, up)) return false;
  if (!grown) return true;
  const PageItem u = up;
  pb = FetchPage(op.Fb, op.Key, p);
  if (pb == nullptr) return false;
  PageImage& image = pb->Image;
  if (image.Count < PageSize) {
    image.InsertAt(hi + 1, u);
    MarkPageChanged(pb);
    grown = false;
    return true;
  }
  if (q != 0) {
    bool rotated = false;
    if (!RotateOnInsert(op, p, j, q, hi, u, rotated)) return false;
    if (rotated) {
      grown = false;
      return true;
    }
  }
  grown = true;
  return Split(op, p, hi, u, up);
}

// ---- remove --------------------------------------------------------------------

// Child j of page A holds fewer than 31 items: borrow from its sibling or merge.
bool RepairChild(Op& op, std::int32_t a, int j, bool& underflow) {
  underflow = false;
  PageBuffer* ab = FetchPage(op.Fb, op.Key, a);
  if (ab == nullptr) return false;
  const int an = ab->Image.Count;
  const bool withRight = j < an;
  if (!withRight && j == 0) return DiskDamage();
  const int sepIndex = withRight ? j + 1 : j;
  const std::int32_t b = ab->Image.ChildAt(j);
  const std::int32_t s = withRight ? ab->Image.Child(j + 1) : ab->Image.ChildAt(j - 1);
  PageItem separator = ab->Image.Get(sepIndex);
  PageBuffer* bb = FetchPage(op.Fb, op.Key, b);
  if (bb == nullptr) return false;
  Run under = Run::Of(bb->Image);
  PageBuffer* sb = FetchPage(op.Fb, op.Key, s);
  if (sb == nullptr) return false;
  Run sibling = Run::Of(sb->Image);
  const int m = static_cast<int>(sibling.Size());
  const int k = (m - 30) / 2;
  const std::int32_t leftPage = withRight ? b : s;
  const std::int32_t rightPage = withRight ? s : b;
  Run& left = withRight ? under : sibling;
  Run& right = withRight ? sibling : under;
  if (k >= 1) {
    const std::size_t leftCount =
        withRight ? under.Size() + static_cast<std::size_t>(k) : static_cast<std::size_t>(m - k);
    if (!Divide(left, separator, right, rightPage, leftCount)) return DiskDamage();
    if (!Store(op, leftPage, left) || !Store(op, rightPage, right)) return false;
    ab = FetchPage(op.Fb, op.Key, a);
    if (ab == nullptr) return false;
    ab->Image.Put(sepIndex, separator);
    MarkPageChanged(ab);
    return true;
  }
  // Merge: the sibling holds 31 (or fewer on a damaged disk), so at most 62 result.
  PageItem sep = separator;
  sep.Child = right.LeftChild;
  if (!left.Append(sep) || !left.AppendFrom(right, 0, right.Size()) ||
      left.Size() > static_cast<std::size_t>(PageSize))
    return DiskDamage();
  if (!Store(op, leftPage, left)) return false;
  ab = FetchPage(op.Fb, op.Key, a);
  if (ab == nullptr) return false;
  PageImage& image = ab->Image;
  image.RemoveAt(sepIndex);
  MarkPageChanged(ab);
  underflow = image.Count < MinItems;
  PageBuffer* rb = FetchPage(op.Fb, op.Key, rightPage);
  if (rb == nullptr) return false;
  return FreePage(rb);
}

// Removes the greatest entry of the subtree at r and puts it in place of item
// mid of page p (taking over that item's Child).
bool TakeGreatest(Op& op, std::int32_t r, std::int32_t p, int mid, int level, bool& underflow) {
  underflow = false;
  if (level > MaxHeight) return DiskDamage();
  PageBuffer* rb = FetchPage(op.Fb, op.Key, r);
  if (rb == nullptr) return false;
  const int n = rb->Image.Count;
  if (n == 0) return DiskDamage();
  const std::int32_t last = rb->Image.Child(n);
  if (last != 0) {
    bool childUnder = false;
    if (!TakeGreatest(op, last, p, mid, level + 1, childUnder)) return false;
    if (childUnder) return RepairChild(op, r, n, underflow);
    return true;
  }
  PageItem item = rb->Image.Get(n);
  rb->Image.Count -= 1;
  MarkPageChanged(rb);
  underflow = n - 1 < MinItems;
  PageBuffer* pb = FetchPage(op.Fb, op.Key, p);
  if (pb == nullptr) return false;
  item.Child = pb->Image.Child(mid);
  pb->Image.Put(mid, item);
  MarkPageChanged(pb);
  return true;
}

bool RemoveFrom(Op& op, std::int32_t p, int level, bool& underflow) {
  underflow = false;
  if (p == 0) return true;
  if (level > MaxHeight) return DiskDamage();
  PageBuffer* pb = FetchPage(op.Fb, op.Key, p);
  if (pb == nullptr) return false;
  const Found f = SearchPage(pb->Image, op.E, op.D.AllowDuplicates);
  const std::int32_t child = pb->Image.ChildAt(f.Hi);
  if (!f.Equal) {
    bool childUnder = false;
    if (!RemoveFrom(op, child, level + 1, childUnder)) return false;
    if (childUnder) return RepairChild(op, p, f.Hi, underflow);
    return true;
  }
  op.Found = true;
  if (child == 0) {
    PageImage& image = pb->Image;
    image.RemoveAt(f.Mid);
    MarkPageChanged(pb);
    underflow = image.Count < MinItems;
    return true;
  }
  bool childUnder = false;
  if (!TakeGreatest(op, child, p, f.Mid, level + 1, childUnder)) return false;
  if (childUnder) return RepairChild(op, p, f.Hi, underflow);
  return true;
}

// ---- sequential position -------------------------------------------------------

bool StepNext(FileBlock* fb, int key, std::int32_t& recordNumber, std::string& text) {
  KeyDescriptor& d = fb->Keys[key];
  if (!d.PositionValid) {
    ReportError(ErrorNextNotAllowed);
    return false;
  }
  d.PositionValid = false;
  std::int32_t x = d.Root;
  if (d.Depth > 0) {
    PageBuffer* b = FetchPage(fb, key, d.Path[d.Depth].Page);
    if (b == nullptr) return false;
    if (d.Path[d.Depth].Index > b->Image.Count) return DiskDamage();
    x = b->Image.ChildAt(d.Path[d.Depth].Index);
  }
  while (x != 0) {
    if (d.Depth >= MaxHeight) return DiskDamage();
    PageBuffer* b = FetchPage(fb, key, x);
    if (b == nullptr) return false;
    d.Depth += 1;
    d.Path[d.Depth] = PathEntry{x, 0};
    x = b->Image.LeftChild;
  }
  if (d.Depth > 0) {
    PageBuffer* b = nullptr;
    for (;;) {
      b = FetchPage(fb, key, d.Path[d.Depth].Page);
      if (b == nullptr) return false;
      if (d.Depth >= 2 && d.Path[d.Depth].Index >= b->Image.Count) {
        d.Depth -= 1;
      } else {
        break;
      }
    }
    PathEntry& at = d.Path[d.Depth];
    if (at.Index < b->Image.Count) {
      at.Index += 1;
      recordNumber = b->Image.Record(at.Index);
      text.assign(b->Image.Text(at.Index));
    } else {
      d.Depth = 0;
    }
  }
  d.PositionValid = true;
  if (d.Depth == 0) {
    ReportError(ErrorNoNextKey);
    return false;
  }
  return true;
}

bool StepPrevious(FileBlock* fb, int key, std::int32_t& recordNumber, std::string& text) {
  KeyDescriptor& d = fb->Keys[key];
  if (!d.PositionValid) {
    ReportError(ErrorPreviousNotAllowed);
    return false;
  }
  d.PositionValid = false;
  std::int32_t x = d.Root;
  if (d.Depth > 0) {
    PathEntry& at = d.Path[d.Depth];
    PageBuffer* b = FetchPage(fb, key, at.Page);
    if (b == nullptr) return false;
    if (at.Index == 0 || at.Index > b->Image.Count) return DiskDamage();
    at.Index -= 1;
    x = b->Image.ChildAt(at.Index);
  }
  while (x != 0) {
    if (d.Depth >= MaxHeight) return DiskDamage();
    PageBuffer* b = FetchPage(fb, key, x);
    if (b == nullptr) return false;
    d.Depth += 1;
    d.Path[d.Depth] = PathEntry{x, static_cast<std::uint8_t>(b->Image.Count)};
    x = b->Image.ChildAt(b->Image.Count);
  }
  if (d.Depth > 0) {
    while (d.Depth >= 2 && d.Path[d.Depth].Index == 0) d.Depth -= 1;
    const PathEntry& at = d.Path[d.Depth];
    if (at.Index > 0) {
      PageBuffer* b = FetchPage(fb, key, at.Page);
      if (b == nullptr) return false;
      if (at.Index > b->Image.Count) return DiskDamage();
      recordNumber = b->Image.Record(at.Index);
      text.assign(b->Image.Text(at.Index));
    } else {
      d.Depth = 0;
    }
  }
  d.PositionValid = true;
  if (d.Depth == 0) {
    ReportError(ErrorNoPreviousKey);
    return false;
  }
  return true;
}

// Checks the fileblock and the key number; reports code when the number is invalid.
bool KeyUsable(FileBlock* fb, int key, int code) {
  if (!IsOpen(fb)) {
    ReportError(ErrorNotOpen);
    return false;
  }
  if (key < 1 || key > fb->NumKeys) {
    ReportError(code);
    return false;
  }
  return true;
}

std::string_view Cut(std::string_view text) { return text.substr(0, std::min<std::size_t>(text.size(), MaxKeyLen)); }

}  // namespace

namespace {

void InsertEntry(FileBlock* fb, int key, std::int32_t recordNumber, std::string_view text) {
  text = Cut(text);
  KeyDescriptor& d = fb->Keys[key];
  if (text.size() > d.KeyLen) return ReportError(ErrorKeyTooLong);
  if (!MarkChanged(fb)) return;
  d.PositionValid = false;
  Op op{fb, key, d, Entry{text, recordNumber}};
  bool grown = false;
  PageItem up;
  if (!InsertInto(op, d.Root, -1, 0, 1, grown, up)) return;
  if (grown) {
    PageBuffer* rb = NewPage(fb, key);
    if (rb == nullptr) return;
    rb->Image.Count = 1;
    rb->Image.LeftChild = d.Root;
    rb->Image.Put(1, up);
    MarkPageChanged(rb);
    d.Root = rb->Page;
    d.HeaderChanged = true;
  }
  if (op.Exists) return ReportError(ErrorDuplicateKey);
  d.EntryCount = Counted(d.EntryCount, 1);
  d.HeaderChanged = true;
}

void RemoveEntry(FileBlock* fb, int key, std::int32_t recordNumber, std::string_view text) {
  text = Cut(text);
  KeyDescriptor& d = fb->Keys[key];
  if (!MarkChanged(fb)) return;
  d.PositionValid = false;
  Op op{fb, key, d, Entry{text, recordNumber}};
  bool underflow = false;
  if (!RemoveFrom(op, d.Root, 1, underflow)) return;
  if (underflow) {
    PageBuffer* rb = FetchPage(fb, key, d.Root);
    if (rb == nullptr) return;
    if (rb->Image.Count == 0) {
      const std::int32_t next = rb->Image.LeftChild;
      d.Root = next;
      d.HeaderChanged = true;
      if (!FreePage(rb)) return;
    }
  }
  if (!op.Found) return ReportError(ErrorKeyNotFound);
  d.EntryCount = Counted(d.EntryCount, -1);
  d.HeaderChanged = true;
}

// A failure after pages were changed leaves the tree partly changed.
template <typename F>
void Guarded(FileBlock* fb, F&& change) {
  const long before = PageChanges();
  change();
  if (!IsamSuccess && PageChanges() != before) fb->Damaged = true;
}

}  // namespace

void KeyInsert(FileBlock* fb, int key, std::int32_t recordNumber, std::string_view text) {
  ResetStatus();
  if (!KeyUsable(fb, key, ErrorKeyNumberInsert)) return;
  Guarded(fb, [&] { InsertEntry(fb, key, recordNumber, text); });
}

void KeyRemove(FileBlock* fb, int key, std::int32_t recordNumber, std::string_view text) {
  ResetStatus();
  if (!KeyUsable(fb, key, ErrorKeyNumberRemove)) return;
  Guarded(fb, [&] { RemoveEntry(fb, key, recordNumber, text); });
}

void KeySearch(FileBlock* fb, int key, std::int32_t& recordNumber, std::string& text) {
  ResetStatus();
  if (!KeyUsable(fb, key, ErrorKeyNumberSearch)) return;
  KeyDescriptor& d = fb->Keys[key];
  d.PositionValid = false;
  d.Depth = 0;
  recordNumber = 0;
  const std::string sought = text;
  const Entry e{sought, 0};
  bool equal = false;
  std::int32_t x = d.Root;
  while (x != 0) {
    if (d.Depth >= MaxHeight) return (void)DiskDamage();
    PageBuffer* b = FetchPage(fb, key, x);
    if (b == nullptr) return;
    d.Depth += 1;
    const Found f = SearchPage(b->Image, e, d.AllowDuplicates);
    if (f.Equal) {
      d.Path[d.Depth] = PathEntry{x, static_cast<std::uint8_t>(f.Mid)};
      recordNumber = b->Image.Record(f.Mid);
      text.assign(b->Image.Text(f.Mid));
      equal = true;
      break;
    }
    d.Path[d.Depth] = PathEntry{x, static_cast<std::uint8_t>(f.Hi)};
    x = b->Image.ChildAt(f.Hi);
  }
  if (!equal) {
    while (d.Depth > 0 && d.Path[d.Depth].Index == 0) d.Depth -= 1;
  }
  d.PositionValid = true;
  if (equal) return;
  if (!StepNext(fb, key, recordNumber, text)) {
    if (IsamError == 0 || (IsamError >= KeyResultFirst && IsamError <= KeyResultLast)) ReportError(ErrorNoKeyAtOrAbove);
  }
}

void KeyNext(FileBlock* fb, int key, std::int32_t& recordNumber, std::string& text) {
  ResetStatus();
  if (!KeyUsable(fb, key, ErrorKeyNumberNext)) return;
  StepNext(fb, key, recordNumber, text);
}

void KeyPrevious(FileBlock* fb, int key, std::int32_t& recordNumber, std::string& text) {
  ResetStatus();
  if (!KeyUsable(fb, key, ErrorKeyNumberPrevious)) return;
  StepPrevious(fb, key, recordNumber, text);
}

void KeyRewind(FileBlock* fb, int key) {
  ResetStatus();
  if (!KeyUsable(fb, key, ErrorKeyNumberRewind)) return;
  fb->Keys[key].Depth = 0;
  fb->Keys[key].PositionValid = true;
}

bool KeyPairExists(FileBlock* fb, int key, std::int32_t recordNumber, std::string_view text) {
  ResetStatus();
  if (!KeyUsable(fb, key, ErrorKeyNumberPairExists)) return false;
  const KeyDescriptor& d = fb->Keys[key];
  const Entry e{Cut(text), recordNumber};
  std::int32_t x = d.Root;
  for (int level = 1; x != 0; ++level) {
    if (level > MaxHeight) return DiskDamage();
    PageBuffer* b = FetchPage(fb, key, x);
    if (b == nullptr) return false;
    const Found f = SearchPage(b->Image, e, d.AllowDuplicates);
    if (f.Equal) return true;
    x = b->Image.ChildAt(f.Hi);
  }
  return false;
}

namespace {

// The walk below page `page` at depth `level`. A page the page stack holds is copied to
// images[level], so that neither the visitor nor the deeper steps can change what this level
// goes through; any other page is read there as the file holds it.
struct WalkLevels {
  std::vector<PageImage> Images;
};

template <typename Sink>
bool WalkBelow(FileBlock* fb, int key, std::int32_t page, int level, WalkLevels& levels,
               Sink& sink, bool& stopped);

// A walk hands the entries of an inner page to sink.Entry one at a time, between the walks of
// its children, and the entries of a leaf to sink.Leaf all at once; either returns false to
// stop the walk. A walk that was not stopped ends with sink.Finish, damage or not.
// With prefetch (a page read from the file, whose children are mostly not cached either),
// the first kilobyte of the next child is asked of memory while one child's entries are
// visited; the processor's own prefetcher follows on from there. More is no faster, and costs
// more while the child's part of the file is not yet mapped.
template <typename Sink>
bool WalkItems(FileBlock* fb, int key, const PageImage& items, bool prefetch, int level,
               WalkLevels& levels, Sink& sink, bool& stopped) {
  if (items.LeftChild == 0) {
    stopped = !sink.Leaf(items);
    return true;
  }
  auto prefetchChild = [&](int i) {
    if (prefetch && i <= items.Count)
      FilePrefetch(fb->IndexFile, PageOffset(fb, key, items.Child(i)),
                   static_cast<std::uint32_t>(std::min<std::int32_t>(fb->Keys[key].SlotSize, 1024)));
  };
  prefetchChild(1);
  if (!WalkBelow(fb, key, items.LeftChild, level + 1, levels, sink, stopped)) return false;
  for (int i = 1; i <= items.Count && !stopped; ++i) {
    if (!sink.Entry(items.Record(i), items.Text(i))) {
      stopped = true;
      break;
    }
    prefetchChild(i + 1);
    if (!WalkBelow(fb, key, items.Child(i), level + 1, levels, sink, stopped)) return false;
  }
  return true;
}

template <typename Sink>
bool WalkBelow(FileBlock* fb, int key, std::int32_t page, int level, WalkLevels& levels,
               Sink& sink, bool& stopped) {
  if (level > MaxHeight) return DiskDamage();
  PageImage& image = levels.Images[level];
  if (const PageBuffer* b = CachedPage(fb, key, page)) {
    image.Count = b->Image.Count;
    image.LeftChild = b->Image.LeftChild;
    image.ItemSize = b->Image.ItemSize;
    std::memcpy(image.Bytes.data(), b->Image.Bytes.data(), b->Image.UsedBytes());
    return WalkItems(fb, key, image, false, level, levels, sink, stopped);
  }
  if (!ReadPageImage(fb, key, page, image, /*itemsOnly=*/true)) return false;
  return WalkItems(fb, key, image, true, level, levels, sink, stopped);
}

// Runs a walk of the whole key into sink; the status and the key's position afterwards are
// those KeyWalk tells of.
template <typename Sink>
void WalkKey(FileBlock* fb, int key, Sink& sink) {
  ResetStatus();
  if (!KeyUsable(fb, key, ErrorKeyNumberNext)) return;
  KeyDescriptor& d = fb->Keys[key];
  d.Depth = 0;
  d.PositionValid = true;
  const std::int32_t root = d.Root;
  if (root == 0) return;
  WalkLevels levels{std::vector<PageImage>(MaxHeight + 1)};
  bool stopped = false;
  const bool walked = WalkBelow(fb, key, root, 1, levels, sink, stopped);
  // The visitor's own calls have set the status since, and may again as the walk finishes;
  // the walk's outcome is what counts.
  const std::uint16_t error = walked ? 0 : IsamError;
  if (!stopped) sink.Finish();
  ResetStatus();
  if (!walked) ReportError(error != 0 ? error : ErrorShortRead);
  if (!IsOpen(fb)) return;
  d.Depth = 0;
  d.PositionValid = true;
}

struct EntrySink {
  const KeyVisitor& Visit;
  bool Entry(std::int32_t record, std::string_view text) { return Visit(record, text); }
  void Finish() {}
  bool Leaf(const PageImage& items) {
    for (int i = 1; i <= items.Count; ++i)
      if (!Visit(items.Record(i), items.Text(i))) return false;
    return true;
  }
};

// Gathers equal neighbours into runs. Entries order by their text first, so a leaf whose first
// and last entries have the text of the run under way holds nothing but entries of it.
struct RunSink {
  const KeyRunVisitor& Visit;
  std::string Text;
  long Count = 0;
  bool Entry(std::int32_t, std::string_view text) {
    if (Count > 0 && text == Text) {
      ++Count;
      return true;
    }
    if (Count > 0 && !Visit(Text, Count)) return false;
    Text.assign(text);
    Count = 1;
    return true;
  }
  bool Leaf(const PageImage& items) {
    const int n = items.Count;
    if (n > 0 && Count > 0 && items.Text(1) == Text && items.Text(n) == Text) {
      Count += n;
      return true;
    }
    for (int i = 1; i <= n; ++i)
      if (!Entry(0, items.Text(i))) return false;
    return true;
  }
  void Finish() {
    if (Count > 0) Visit(Text, Count);
  }
};

}  // namespace

void KeyWalk(FileBlock* fb, int key, const KeyVisitor& visit) {
  EntrySink sink{visit};
  WalkKey(fb, key, sink);
}

void KeyWalkRuns(FileBlock* fb, int key, const KeyRunVisitor& visit) {
  RunSink sink{visit, {}, 0};
  WalkKey(fb, key, sink);
}

void IndexClear(FileBlock* fb, int key) {
  ResetStatus();
  if (!KeyUsable(fb, key, ErrorKeyNumberRemove)) return;
  if (!MarkChanged(fb)) return;
  DropKey(fb, key);
  KeyDescriptor& d = fb->Keys[key];
  d.EntryCount = 0;
  d.FreeHead = -1;
  d.FreeCount = 0;
  d.Allocated = 0;
  d.Root = 0;
  d.Depth = 0;
  d.HeaderChanged = true;
}

}  // namespace recstore
