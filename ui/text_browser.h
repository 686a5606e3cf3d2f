// The text browser: a window showing a text file that can be scrolled, zoomed, resized and moved.
//
// Use: create, LoadFile, SetColours, SetWindow, Run (until Esc, q or a click on the close box;
// the screen beneath is restored when Run returns). Lines are code page 437, ended by CR LF or
// LF; a tab advances to the next multiple of 8 columns; every other byte shows as its glyph; a
// Ctrl-Z byte ends the text, as DOS programs wrote it. A file that is valid UTF-8 and holds
// characters beyond ASCII (a Linux tool's file, or one written under KARD5_TEXT=utf8) is shown
// as those characters instead, transliterated where code page 437 lacks them. At most MaxLines lines are taken and a line is cut
// at 4096 characters, so that a huge file cannot exhaust memory (LoadFile then returns false;
// the caller may ignore the result).
//
// Keys: Up/Down one line, PgUp/PgDn one window, Left/Right one column, Home the first column,
// End the last column of the longest line, Ctrl-PgUp the top of the text, Ctrl-PgDn its end;
// F5 toggles zoom to the whole screen; Alt-F5 enters resizing (the arrow keys move the bottom
// right corner) and Ctrl-F5 moving (the arrow keys move the window), each ended by Enter, Esc or
// the same key again; Esc, q (or KeyTerminate) closes. `/` asks on the bottom frame for a text
// and shows the next line that holds it (letter case aside) at the top, the match marked; `n`
// finds the next match of the same text; a text not found rings the error beep. The close box "[■]" sits at the left of the
// top frame; the file name is the title, the position ("12/340") sits at the bottom right.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TextBrowser {
 public:
  static constexpr size_t MaxLines = 100000;

  TextBrowser();
  ~TextBrowser();
  TextBrowser(const TextBrowser&) = delete;
  TextBrowser& operator=(const TextBrowser&) = delete;

  // Reads the file (file system spelling of the path); false when it cannot be opened or was cut
  // at MaxLines.
  bool LoadFile(const std::string& path);
  // Sets the text directly (code page 437 lines), for callers that have it in memory.
  void SetLines(std::vector<std::string> lines);
  const std::vector<std::string>& Lines() const { return lines_; }

  void SetColours(uint8_t frame, uint8_t body, uint8_t title, uint8_t icons);
  // Window by screen columns and rows of its outer box, frame included.
  void SetWindow(int column1, int row1, int column2, int row2, int frameStyle);
  // Runs until closed; returns the closing key (27 or 600).
  int Run();

  // Position, for tests: first shown line and column (0-based), and the box.
  size_t TopLine() const { return topLine_; }
  size_t LeftColumn() const { return leftColumn_; }
  int Column1() const { return column1_; }
  int Row1() const { return row1_; }
  int Column2() const { return column2_; }
  int Row2() const { return row2_; }
  bool Zoomed() const { return zoomed_; }
  // The marked match: its line (0-based), or npos when there is none.
  size_t MatchLine() const { return matchLine_; }

 private:
  void Draw();
  // Reads the search text on the bottom frame; false when abandoned with Esc.
  bool AskSearchText();
  // Finds search_ from (line, column) on, wrapping to the top; marks it and scrolls to it;
  // false when it is nowhere.
  bool FindNext(size_t line, size_t column);
  int BodyRows() const;
  int BodyColumns() const;
  void Clamp();

  std::vector<std::string> lines_;
  std::string title_;
  size_t longest_ = 0;
  uint8_t frameAttr_ = 0x1F, bodyAttr_ = 0x17, titleAttr_ = 0x1F, iconAttr_ = 0x1F;
  int column1_ = 2, row1_ = 2, column2_ = 77, row2_ = 22, frameStyle_ = 3;
  int savedColumn1_ = 0, savedRow1_ = 0, savedColumn2_ = 0, savedRow2_ = 0;
  bool zoomed_ = false;
  size_t topLine_ = 0;
  size_t leftColumn_ = 0;
  std::string search_;
  size_t matchLine_ = static_cast<size_t>(-1);
  size_t matchColumn_ = 0;
};

}  // namespace ui
