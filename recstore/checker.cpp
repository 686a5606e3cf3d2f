// Structural checks of an open fileblock.
#include "recstore/checker.h"

#include <algorithm>
#include <unordered_set>

#include "recstore/engine.h"

namespace recstore {

namespace {

// Orders two entries by key bytes, then a shorter key before a longer one that begins with it,
// then, only with duplicates, by RecordRef. "AB" comes before "ABC", and "AB" with record 7 before
// "AB" with record 9. Without duplicates equal keys give 0 whatever their records, so the caller's
// >= 0 test rejects a repeated key.
int CompareItems(const PageItem& a, const PageItem& b, bool duplicates) {
  const std::size_t n = std::min(a.Len, b.Len);
  const int c = n == 0 ? 0 : std::memcmp(a.Key, b.Key, n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.Len != b.Len) return a.Len < b.Len ? -1 : 1;
  if (!duplicates || a.RecordRef == b.RecordRef) return 0;
  return a.RecordRef < b.RecordRef ? -1 : 1;
}

// State shared by the whole recursion over one key. CheckKey goes on adding the free chain's pages
// to Pages, so a page in both places shows up as a failed insert.
struct Walk {
  FileBlock* Fb;
  int Key;
  const KeyDescriptor& D;
  std::unordered_set<std::int32_t> Pages;
  long Entries = 0;
  int LeafDepth = -1;
  bool HavePrevious = false;
  PageItem Previous;
  std::string Problem;
};

bool Fail(Walk& w, const std::string& what, std::int32_t page) {
  w.Problem = "key " + std::to_string(w.Key) + ", page " + std::to_string(page) + ": " + what;
  return false;
}

// In-order walk: the subtree of child i before item i + 1, so that Previous
// is always the entry just before the one compared.
bool VisitInOrder(Walk& w, std::int32_t page, int depth) {
  // These tests come before the fetch: the depth limit bounds the recursion, and the failed insert
  // stops a child number that leads back to a page already visited.
  if (depth > MaxHeight) return Fail(w, "deeper than MaxHeight", page);
  if (page < 1 || page > w.D.Allocated) return Fail(w, "page number outside 1..Allocated", page);
  if (!w.Pages.insert(page).second) return Fail(w, "page reached twice", page);
  PageBuffer* b = FetchPage(w.Fb, w.Key, page);
  if (b == nullptr) return Fail(w, "page cannot be read, code " + std::to_string(IsamError), page);
  // A copy, because fetching the children below may reuse the buffer while later items of this
  // page are still needed.
  const PageImage image = b->Image;
  const bool root = depth == 1;
  if (image.Count > PageSize || image.Count < (root ? 1 : MinItems)) {
    return Fail(w, "item count " + std::to_string(image.Count), page);
  }
  const bool leaf = image.LeftChild == 0;
  if (leaf) {
    if (w.LeafDepth < 0) w.LeafDepth = depth;
    if (w.LeafDepth != depth) return Fail(w, "leaves at different depths", page);
  }
  // Step 0 has only LeftChild; a page of two items goes child 0, item 1, child 1, item 2, child 2.
  for (int i = 0; i <= image.Count; ++i) {
    const std::int32_t child = image.ChildAt(i);
    if ((child == 0) != leaf) return Fail(w, "leaf and inner items mixed", page);
    if (i > 0) {
      const PageItem item = image.Get(i);
      // Must precede the comparison, since Get copies only KeyLen bytes of key.
      if (item.Len > w.D.KeyLen) return Fail(w, "key length above KeyLen", page);
      if (w.HavePrevious && CompareItems(w.Previous, item, w.D.AllowDuplicates) >= 0) {
        return Fail(w, "entries out of order at item " + std::to_string(i), page);
      }
      w.Previous = item;
      w.HavePrevious = true;
      w.Entries += 1;
    }
    if (!leaf && !VisitInOrder(w, child, depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool CheckKey(FileBlock* fb, int key, std::string& problem) {
  // The page and file reads below may set the status, so it is saved here and put back before
  // returning.
  const bool success = IsamSuccess;
  const std::uint16_t error = IsamError;
  const KeyDescriptor& d = fb->Keys[key];
  Walk w{fb, key, d, {}, 0, -1, false, {}, {}};
  // Root 0 is an empty index: the walk is skipped and EntryCount must then be 0.
  bool ok = d.Root == 0 || VisitInOrder(w, d.Root, 1);
  if (ok && w.Entries != d.EntryCount) {
    w.Problem = "key " + std::to_string(key) + ": " + std::to_string(w.Entries) +
                " entries in the tree, EntryCount " + std::to_string(d.EntryCount);
    ok = false;
  }
  if (ok) {
    std::int32_t n = d.FreeHead;
    // FreeCount bounds the loop. A chain that ends early brings n = -1 into the range test and
    // fails there; one that goes on is caught after the loop.
    for (std::int32_t i = 0; ok && i < d.FreeCount; ++i) {
      if (n < 1 || n > d.Allocated) {
        ok = Fail(w, "free chain leaves 1..Allocated", n);
        break;
      }
      if (!w.Pages.insert(n).second) {
        ok = Fail(w, "free page also in the tree or twice in the chain", n);
        break;
      }
      unsigned char link[4];
      if (!FileReadBlock(fb->IndexFile, PageOffset(fb, key, n), 4, link)) {
        ok = Fail(w, "free chain link cannot be read", n);
        break;
      }
      n = GetInt32(link);
    }
    if (ok && n != -1) ok = Fail(w, "free chain longer than FreeCount", n);
  }
  // The set holds distinct numbers within 1..Allocated, so equal counts mean no page is lost. With
  // Allocated 10, seven tree pages and two free ones leave one unaccounted for.
  if (ok && static_cast<std::int32_t>(w.Pages.size()) != d.Allocated) {
    w.Problem = "key " + std::to_string(key) + ": tree and free chain hold " +
                std::to_string(w.Pages.size()) + " of " + std::to_string(d.Allocated) + " pages";
    ok = false;
  }
  IsamSuccess = success;
  IsamError = error;
  if (!ok) problem = w.Problem;
  return ok;
}

bool CheckRecordFreeChain(FileBlock* fb, std::string& problem) {
  const bool success = IsamSuccess;
  const std::uint16_t error = IsamError;
  const KeyDescriptor& d = fb->Keys[0];
  std::unordered_set<std::int32_t> seen;
  std::int32_t n = d.FreeHead;
  bool ok = true;
  for (std::int32_t i = 0; ok && i < d.FreeCount; ++i) {
    unsigned char link[4];
    // The order matters: the number is checked for range and repetition before it is turned into a
    // file offset. Record n starts at n * SlotSize, as slot 0 is the header.
    if (n < 1 || n > d.Allocated || !seen.insert(n).second ||
        !FileReadBlock(fb->DataFile, static_cast<std::int64_t>(n) * d.SlotSize, 4, link)) {
      problem = "record free chain broken at " + std::to_string(n);
      ok = false;
      break;
    }
    n = GetInt32(link);
  }
  if (ok && n != -1) {
    problem = "record free chain longer than FreeCount";
    ok = false;
  }
  IsamSuccess = success;
  IsamError = error;
  return ok;
}

bool CheckFileBlock(FileBlock* fb, std::string& problem) {
  if (!IsOpen(fb)) {
    problem = "fileblock not open";
    return false;
  }
  // The first failure ends the check, so problem describes that one alone.
  if (!CheckRecordFreeChain(fb, problem)) return false;
  for (int k = 1; k <= fb->NumKeys; ++k) {
    if (!CheckKey(fb, k, problem)) return false;
  }
  return true;
}

}  // namespace recstore
