// The file picker: a window listing a directory by file mask.
//
// Use: create, SetWindow, SetColours, SetMask, Run, Remove (restores the screen beneath),
// ChosenPath, then LastKey: 27 (Esc) and 600 (a click on the close box) mean nothing was chosen.
// The listing shows the directory's path on the first interior row and below it the
// subdirectories (as "NAME\", with ".." first unless the directory is the root) and then the
// files that match the mask, each group sorted ignoring case. Up, Down, PgUp, PgDn, Home and End
// move the bar; a typed letter moves it to the next entry starting with that letter; Enter on a
// directory lists that directory with the same mask, Enter on a file chooses it; Backspace lists
// the parent directory; Esc cancels (so does KeyTerminate). A mouse click on an entry moves the
// bar there, a click on the entry under the bar takes it. The process's current directory is
// never changed.
//
// Masks match as DOS users expect, ignoring case: a mask is a name pattern and an extension
// pattern split at the last dot ("*.TXT"; "*.*" matches every name, with or without an
// extension; a mask without a dot matches any extension); `*` matches any run of characters,
// `?` any one character or none at the pattern's end. An empty mask means "*.*". A mask may have
// a directory part ("DOCS\*.TXT", "/tmp/*.*"); `\` and `/` both separate; without one the mask is
// taken in the current directory. Names starting with a dot are not listed.
//
// Names from the file system are shown converted to code page 437; ChosenPath() is the path as
// the file system spells it (for opening), ChosenPathCp437() the same for showing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// True when `name` (file system name, no directory) matches the DOS-style mask (no directory).
bool MaskMatches(std::string_view mask, std::string_view name);

class FilePicker {
 public:
  FilePicker();
  ~FilePicker();
  FilePicker(const FilePicker&) = delete;
  FilePicker& operator=(const FilePicker&) = delete;

  // Window by screen columns and rows of its outer box, frame included.
  void SetWindow(int column1, int row1, int column2, int row2, int frameStyle);
  // Frame, body (the list), title and icons (close box); the bar is the body reversed.
  void SetColours(uint8_t frame, uint8_t body, uint8_t title, uint8_t icons);
  // Mask in code page 437 text, as typed.
  void SetMask(std::string_view mask);
  // Runs until Enter on a file, Esc or a click on the close box; the window stays on screen.
  void Run();
  // Removes the window, restoring the screen beneath (also done by the destructor).
  void Remove();

  // The listed directory followed by the chosen entry; empty when nothing was chosen.
  std::string ChosenPath() const { return chosen_; }
  std::string ChosenPathCp437() const;
  // The key that ended the run: 13, 27 or 600.
  int LastKey() const { return lastKey_; }

  struct Entry {
    std::string name;  // file system spelling
    bool directory = false;
    long long size = 0;
  };
  // The listing of a directory under a mask, in the order shown (for tests and the demo).
  static std::vector<Entry> List(const std::string& directory, std::string_view mask);

 private:
  void Draw();
  void Load(const std::string& directory);

  int column1_ = 8, row1_ = 5, column2_ = 71, row2_ = 22, frameStyle_ = 1;
  uint8_t frameAttr_ = 0x1E, bodyAttr_ = 0x17, titleAttr_ = 0x1F, iconAttr_ = 0x1F;
  std::string mask_ = "*.*";   // name part, file system spelling
  std::string directory_;      // listed directory, absolute, ends without '/' except the root
  std::vector<Entry> entries_;
  int selected_ = 0;
  int top_ = 0;
  bool open_ = false;
  std::string chosen_;
  int lastKey_ = 27;
};

}  // namespace ui
