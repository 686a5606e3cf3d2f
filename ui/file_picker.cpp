/*
 * Lists a directory in a window and lets the user walk the directory tree until a file is chosen
 * or the run is cancelled. SetMask splits typed text into a directory and a name pattern; Run
 * opens the window, Load fills entries_ through List, and each pass of the key loop draws, reads
 * one key, then moves selected_ or loads another directory. Draw scrolls top_ to keep the bar
 * visible, and mouse clicks are mapped through that same top_. Paths keep the file system's
 * spelling and are converted to code page 437 only for display and typed-letter search.
 */
#include "ui/file_picker.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "ui/console.h"
#include "ui/cp437.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace ui {
namespace {

// Interior rows count from 1; the path and the rule take the first two. An interior of 16 rows
// therefore shows 16 - 3 + 1 = 14 entries.
constexpr int kListTop = 3;  // interior row of the first entry

int Fold(int ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; }

// `*` any run, `?` one character or none at the pattern's end, ignoring ASCII case.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  // starP is the last `*` seen and starT the text position where its run currently ends. On a
  // mismatch that star swallows one more character and matching resumes behind it: for "A*C" and
  // "ABCC" it takes "B", then "BC", before the final C fits.
  size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || Fold(static_cast<uint8_t>(pattern[p])) ==
                                         Fold(static_cast<uint8_t>(text[t])))) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
  // The text is used up here, so only wildcards may be left over: "AB?" matches "AB", "AB?C" does
  // not.
  return p == pattern.size();
}

void SplitName(std::string_view name, std::string_view* base, std::string_view* extension,
               bool* hasDot) {
  // Only the last dot splits: "A.TAR.GZ" gives "A.TAR" and "GZ". hasDot tells "NAME." from "NAME",
  // which both have an empty extension. The results are views into name's storage.
  size_t dot = name.rfind('.');
  *hasDot = dot != std::string_view::npos;
  *base = *hasDot ? name.substr(0, dot) : name;
  *extension = *hasDot ? name.substr(dot + 1) : std::string_view();
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

std::string Join(const std::string& directory, const std::string& name) {
  // An empty name leaves a trailing slash, which SetMask relies on Normalize to remove.
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string Parent(const std::string& directory) {
  size_t slash = directory.rfind('/');
  // Expects a normalized path: "/home/a" gives "/home", and "/home" gives "/".
  if (slash == std::string::npos || slash == 0) return "/";
  return directory.substr(0, slash);
}

// Absolute, without "." and ".." parts and without a trailing slash (except the root).
std::string Normalize(const std::string& path) {
  // Works on the text alone, without asking the file system about links. "/a/./b//../c/" becomes
  // "/a/c", and a ".." at the root is ignored.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::string SizeText(const FilePicker::Entry& e) {
  if (e.directory) return "<DIR>";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", e.size);
  return buffer;
}

}  // namespace

bool MaskMatches(std::string_view mask, std::string_view name) {
  if (mask.empty()) mask = "*.*";
  std::string_view maskBase, maskExt, nameBase, nameExt;
  bool maskDot, nameDot;
  SplitName(mask, &maskBase, &maskExt, &maskDot);
  SplitName(name, &nameBase, &nameExt, &nameDot);
  // Without a dot the mask is tried on the whole name and on the base, so "README" also finds
  // "README.TXT".
  if (!maskDot) return GlobMatches(maskBase, name) || GlobMatches(maskBase, nameBase);
  // A name without a dot has an empty extension, which `*` accepts; that is how "*.*" matches
  // "README". The mask "*." matches only names whose extension is empty.
  return GlobMatches(maskBase, nameBase) && GlobMatches(maskExt, nameExt);
}

FilePicker::FilePicker() = default;

FilePicker::~FilePicker() { Remove(); }

void FilePicker::SetWindow(int column1, int row1, int column2, int row2, int frameStyle) {
  column1_ = column1;
  row1_ = row1;
  // The box is at least 16 columns by 6 rows, frame included: corners 8,5 and 10,6 become 8,5 and
  // 23,10.
  column2_ = std::max(column2, column1 + 15);
  row2_ = std::max(row2, row1 + kListTop + 2);
  frameStyle_ = frameStyle;
}

void FilePicker::SetColours(uint8_t frame, uint8_t body, uint8_t title, uint8_t icons) {
  frameAttr_ = frame;
  bodyAttr_ = body;
  titleAttr_ = title;
  iconAttr_ = icons;
}

void FilePicker::SetMask(std::string_view mask) {
  std::string path = Cp437ToUtf8(mask);
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t slash = path.rfind('/');
  std::string directory;
  if (slash != std::string::npos) {
    directory = path.substr(0, slash + 1);
    path = path.substr(slash + 1);
  }
  mask_ = path.empty() ? "*.*" : path;
  if (directory.empty() || directory[0] != '/') directory = Join(CurrentDirectory(), directory);
  directory_ = Normalize(directory);
}

std::vector<FilePicker::Entry> FilePicker::List(const std::string& directory,
                                                std::string_view mask) {
  std::vector<Entry> directories, files;
  // Added by hand because the loop below skips every name starting with a dot. The root must be
  // spelled exactly "/" to be recognized.
  if (directory != "/") directories.push_back(Entry{"..", true, 0});
  DIR* dir = opendir(directory.c_str());
  // A directory that can't be opened raises no error; the listing is then just "..", or empty for
  // the root.
  if (dir != nullptr) {
    while (struct dirent* d = readdir(dir)) {
      std::string name = d->d_name;
      if (name.empty() || name[0] == '.') continue;
      struct stat st;
      // stat follows symbolic links, so a link to a directory is listed as a directory and a
      // dangling link is left out.
      if (stat(Join(directory, name).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode))
        directories.push_back(Entry{name, true, 0});
      else if (S_ISREG(st.st_mode) && MaskMatches(mask, name))
        files.push_back(Entry{name, false, static_cast<long long>(st.st_size)});
    }
    closedir(dir);
  }
  // ".." needs its own rule because names starting with characters such as '!' or '-' would sort
  // before it. Names equal but for case fall back to a byte comparison, which keeps their order
  // fixed.
  auto byName = [](const Entry& a, const Entry& b) {
    if (a.name == "..") return b.name != "..";
    if (b.name == "..") return false;
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  };
  std::sort(directories.begin(), directories.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  directories.insert(directories.end(), files.begin(), files.end());
  return directories;
}

void FilePicker::Load(const std::string& directory) {
  // Expects an absolute, normalized path. The bar goes back to the first entry, so a caller
  // wanting it elsewhere sets selected_ after this call.
  directory_ = directory;
  entries_ = List(directory_, mask_);
  selected_ = 0;
  top_ = 0;
}

void FilePicker::Draw() {
  int width = InteriorWidth();
  int rows = InteriorHeight() - kListTop + 1;
  std::string path = Utf8ToCp437(directory_);
  if (static_cast<int>(path.size()) > width - 2)
    path = "..." + path.substr(path.size() - (width - 5));
  WriteWindowAttr(1, 1, std::string(width, ' '), bodyAttr_);
  WriteWindowAttr(1, 2, path, bodyAttr_);
  WriteWindowAttr(2, 1, std::string(width, '\xC4'), bodyAttr_);
  // Scrolls just far enough to show the bar: with 14 rows and top_ at 0, selecting index 14 moves
  // top_ to 1.
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + rows) top_ = selected_ - rows + 1;
  // Swaps the foreground and background colours and drops the two high bits: 0x17 becomes 0x71.
  uint8_t bar = static_cast<uint8_t>(((bodyAttr_ & 0x07) << 4) | ((bodyAttr_ >> 4) & 0x07));
  for (int i = 0; i < rows; ++i) {
    int index = top_ + i;
    std::string line(width, ' ');
    if (index < static_cast<int>(entries_.size())) {
      const Entry& e = entries_[index];
      std::string name = Utf8ToCp437(e.name) + (e.directory && e.name != ".." ? "\\" : "");
      std::string size = SizeText(e);
      // Keeps 14 columns for the size and one blank at either edge; an interior of 62 leaves 46
      // for the name. A longer name loses its end to a one-character cut mark.
      int nameRoom = width - 2 - 14;
      if (static_cast<int>(name.size()) > nameRoom) name = name.substr(0, nameRoom - 1) + "\xAF";
      line.replace(1, name.size(), name);
      line.replace(width - 1 - size.size(), size.size(), size);
    } else if (index == 0) {
      // Reached only when the list is empty, which can happen only in the root, since elsewhere
      // ".." is present.
      std::string none = "No file matches ";
      none += Utf8ToCp437(mask_);
      line.replace(1, std::min(none.size(), line.size() - 1), none.substr(0, width - 1));
    }
    WriteWindowAttr(kListTop + i, 1, line, index == selected_ && !entries_.empty() ? bar : bodyAttr_);
  }
  // Built by appending: g++ 12 at -O3 warns falsely (restrict) on " " + text + " ".
  std::string title = " ";
  title += Utf8ToCp437(mask_);
  title += ' ';
  TitleWindow(2, titleAttr_, title);
  // Covers columns column1_ + 1 to column1_ + 3 of the top frame row; the click test in Run checks
  // these same cells, so the two must change together.
  TheConsole().PutText(row1_, column1_ + 1, "[\xFE]", iconAttr_);
}

void FilePicker::Run() {
  Console& console = TheConsole();
  // Without an earlier SetMask this fills directory_ from the current directory.
  if (directory_.empty()) SetMask(mask_);
  chosen_.clear();
  // Set in advance so that a window that fails to open reads as a cancelled run.
  lastKey_ = KeyEsc;
  if (!open_) {
    open_ = OpenWindow(row1_, column1_, row2_ - row1_ + 1, column2_ - column1_ + 1,
                       WindowStyle{bodyAttr_, frameAttr_, frameStyle_}.Flat().Still());
    if (!open_) return;
  }
  bool mouseBefore = console.MouseEnabled();
  console.EnableMouse(true);
  Load(directory_);
  int rows = InteriorHeight() - kListTop + 1;
  int count = static_cast<int>(entries_.size());
  for (;;) {
    count = static_cast<int>(entries_.size());
    Draw();
    KeyCode key = console.ReadKey();
    if (key == KeyEsc || key == KeyTerminate) {
      lastKey_ = KeyEsc;
      break;
    }
    if (key == KeyMouseClick) {
      int r = console.MouseRow(), c = console.MouseColumn();
      if (r == row1_ && c >= column1_ + 1 && c <= column1_ + 3) {
        lastKey_ = KeyCloseBox;
        break;
      }
      // Inverts Draw's row layout: with InteriorTop() at 6 and top_ at 0, screen row 8 gives 8 - 6
      // - 3 + 1 = 0, the first entry.
      int index = top_ + (r - InteriorTop() - kListTop + 1);
      if (r >= InteriorTop() + kListTop - 1 && r < InteriorTop() + InteriorHeight() &&
          c >= InteriorLeft() && c < InteriorLeft() + InteriorWidth() && index < count) {
        if (index != selected_) {
          selected_ = index;
          continue;
        }
        key = KeyEnter;  // a click on the selected entry takes it
      } else {
        continue;
      }
    }
    // Inside the switch, `continue` starts the next pass of the key loop, while `break` reaches
    // the `break` after the switch and ends the run.
    switch (key) {
      case KeyUp: selected_ = std::max(0, selected_ - 1); continue;
      // The outer max covers an empty list, where count - 1 is -1.
      case KeyDown: selected_ = std::max(0, std::min(count - 1, selected_ + 1)); continue;
      case KeyPgUp: selected_ = std::max(0, selected_ - rows); continue;
      case KeyPgDn: selected_ = std::max(0, std::min(count - 1, selected_ + rows)); continue;
      case KeyHome: selected_ = 0; continue;
      case KeyEnd: selected_ = std::max(0, count - 1); continue;
      case KeyBackspace:
        if (directory_ != "/") {
          // Copied because Load overwrites directory_. The search below puts the bar on the
          // directory just left; if that isn't listed, the bar stays on the first entry.
          std::string from = directory_;
          Load(Parent(directory_));
          for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
            if (Join(directory_, entries_[i].name) == from) selected_ = i;
        }
        continue;
      case KeyEnter: {
        if (count == 0) continue;
        // A copy, since Load replaces entries_ while the name is still needed.
        const Entry e = entries_[selected_];
        if (e.directory) {
          std::string from = directory_;
          Load(e.name == ".." ? Parent(directory_) : Join(directory_, e.name));
          if (e.name == "..")
            for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
              if (Join(directory_, entries_[i].name) == from) selected_ = i;
          continue;
        }
        chosen_ = Join(directory_, e.name);
        lastKey_ = KeyEnter;
        break;
      }
      default:
        if (key > 32 && key < 256 && count > 0) {
          // The next entry after the bar whose name starts with the typed character.
          for (int k = 1; k <= count; ++k) {
            // Wraps round and tries the current entry last, so repeating a letter cycles through
            // its matches. With the bar on 2 of 3 entries the order is 0, 1, 2.
            int i = (selected_ + k) % count;
            std::string name = Utf8ToCp437(entries_[i].name);
            if (!name.empty() && Fold(static_cast<uint8_t>(name[0])) == Fold(key)) {
              selected_ = i;
              break;
            }
          }
        }
        continue;
    }
    break;
  }
  Draw();
  console.EnableMouse(mouseBefore);
}

void FilePicker::Remove() {
  // open_ makes a second call harmless, as when the destructor follows an explicit Remove.
  if (open_) {
    CloseWindow();
    open_ = false;
  }
}

std::string FilePicker::ChosenPathCp437() const { return Utf8ToCp437(chosen_); }

}  // namespace ui
