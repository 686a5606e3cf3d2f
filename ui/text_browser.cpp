/*
 * Shows text in a scrollable window that can be searched, resized, moved and zoomed. LoadFile or
 * SetLines fills lines_ with tab-expanded lines and records the greatest length in longest_. Run
 * then opens the window and turns keys into changes of the scroll position and the window
 * rectangle. It lets the scroll position overshoot; Draw corrects it through Clamp before
 * painting. FindNext leaves its hit in matchLine_ and matchColumn_, which Draw marks and the next
 * n continues from.
 */
#include "ui/text_browser.h"

#include <algorithm>
#include <cstdio>

#include "refdb/charset.h"
#include "refdb/keys.h"
#include "ui/console.h"
#include "ui/cp437.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace ui {
namespace {

// A longer line is cut there; the rest of it up to the line end is skipped.
constexpr size_t kMaxLineLength = 4096;
constexpr int kMinHeight = 4;
constexpr int kMinWidth = 12;

// Tab stops are 8 columns apart: in "ab\tc" the c lands at index 8, and a tab already on a stop
// adds 8 spaces because the loop pushes before it tests. Lines can grow here, so longest_ is
// measured afterwards.
std::string ExpandTabs(const std::string& raw) {
  std::string line;
  for (char c : raw) {
    if (c == '\t') {
      do line.push_back(' ');
      while (line.size() % 8 != 0);
    } else {
      line.push_back(c);
    }
  }
  return line;
}

}  // namespace

TextBrowser::TextBrowser() = default;
TextBrowser::~TextBrowser() = default;

// False means that the file could not be opened, which leaves no lines, or that it has more than
// MaxLines lines, of which the first MaxLines are kept.
bool TextBrowser::LoadFile(const std::string& path) {
  lines_.clear();
  longest_ = 0;
  topLine_ = leftColumn_ = 0;
  matchLine_ = static_cast<size_t>(-1);
  size_t slash = path.find_last_of('/');
  title_ = Utf8ToCp437(slash == std::string::npos ? path : path.substr(slash + 1));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // Raw lines first (room for a whole line of four-byte characters), so that the whole file
  // decides whether it is UTF-8.
  constexpr size_t kMaxRawLength = kMaxLineLength * 4;
  std::vector<std::string> raws;
  std::string raw;
  bool complete = true;
  // True while bytes have been read since the last line end, so "a\nb" and "a\nb\n" both give two
  // lines, without an empty third.
  bool any = false;
  int ch;
  auto finish = [&] {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    raws.push_back(std::move(raw));
    raw.clear();
  };
  while ((ch = std::fgetc(file)) != EOF) {
    if (ch == 0x1A) break;  // the DOS end-of-text mark
    any = true;
    if (ch == '\n') {
      if (raws.size() >= MaxLines) {
        complete = false;
        break;
      }
      finish();
      any = false;
      continue;
    }
    if (raw.size() < kMaxRawLength) raw.push_back(static_cast<char>(ch));
  }
  if (any && complete) {
    if (raws.size() >= MaxLines)
      complete = false;
    else
      finish();
  }
  std::fclose(file);

  // The text is converted only if a multi-byte character and no invalid sequence was found. One
  // bad byte makes the whole file pass through unchanged, as code page 437.
  bool utf8 = false;
  bool valid = true;
  for (const std::string& line : raws) {
    if (!valid) break;
    for (size_t i = 0; i < line.size() && valid;) {
      char32_t c = 0;
      int length = refdb::DecodeUtf8(line, i, &c);
      // A line cut at the length limit may end inside a character.
      if (length == 0 && line.size() >= kMaxRawLength) break;
      if (length <= 0) valid = false;
      if (length > 1) utf8 = true;
      i += length > 0 ? static_cast<size_t>(length) : 1;
    }
  }
  utf8 = utf8 && valid;
  lines_.reserve(raws.size());
  for (std::string& line : raws) {
    std::string text = utf8 ? refdb::Utf8ToCp437(line).text : std::move(line);
    // Cut after the conversion, when one byte is one character; the raw limit alone would let
    // 16384 single-byte characters through.
    if (text.size() > kMaxLineLength) text.resize(kMaxLineLength);
    lines_.push_back(ExpandTabs(text));
    longest_ = std::max(longest_, lines_.back().size());
  }
  return complete;
}

void TextBrowser::SetLines(std::vector<std::string> lines) {
  lines_.clear();
  longest_ = 0;
  for (auto& line : lines) {
    if (lines_.size() >= MaxLines) break;
    lines_.push_back(ExpandTabs(line));
    longest_ = std::max(longest_, lines_.back().size());
  }
  topLine_ = leftColumn_ = 0;
}

void TextBrowser::SetColours(uint8_t frame, uint8_t body, uint8_t title, uint8_t icons) {
  frameAttr_ = frame;
  bodyAttr_ = body;
  titleAttr_ = title;
  iconAttr_ = icons;
}

void TextBrowser::SetWindow(int column1, int row1, int column2, int row2, int frameStyle) {
  int rows = TheConsole().Rows();
  // The first corner is clamped before the second, whose lower bound depends on it. With 80
  // columns column1_ is at most 69, so the lower bound for column2_ reaches at most 80 and
  // std::clamp gets a valid range.
  column1_ = std::clamp(column1, 1, ScreenColumns - kMinWidth + 1);
  row1_ = std::clamp(row1, 1, rows - kMinHeight + 1);
  column2_ = std::clamp(column2, column1_ + kMinWidth - 1, ScreenColumns);
  row2_ = std::clamp(row2, row1_ + kMinHeight - 1, rows);
  frameStyle_ = frameStyle;
}

int TextBrowser::BodyRows() const { return row2_ - row1_ + 1 - (frameStyle_ == 0 ? 0 : 2); }
int TextBrowser::BodyColumns() const {
  return column2_ - column1_ + 1 - (frameStyle_ == 0 ? 0 : 2);
}

void TextBrowser::Clamp() {
  size_t rows = static_cast<size_t>(std::max(1, BodyRows()));
  size_t columns = static_cast<size_t>(std::max(1, BodyColumns()));
  // 100 lines in 20 rows give a largest top line of 80, which keeps the last page full. A shorter
  // text gives 0, as the unsigned subtraction would wrap.
  size_t maxTop = lines_.size() > rows ? lines_.size() - rows : 0;
  size_t maxLeft = longest_ > columns ? longest_ - columns : 0;
  topLine_ = std::min(topLine_, maxTop);
  leftColumn_ = std::min(leftColumn_, maxLeft);
}

void TextBrowser::Draw() {
  Clamp();
  int rows = BodyRows(), columns = BodyColumns();
  for (int r = 1; r <= rows; ++r) {
    size_t index = topLine_ + r - 1;
    std::string text;
    // substr throws when its start is past the end, so a line that ends left of the view stays
    // empty here and is padded to a blank row.
    if (index < lines_.size() && leftColumn_ < lines_[index].size())
      text = lines_[index].substr(leftColumn_, columns);
    text.resize(columns, ' ');
    WriteWindowAttr(r, 1, text, bodyAttr_);
    if (index == matchLine_ && !search_.empty()) {
      // The match in the body's colours swapped, where it is in view.
      uint8_t marked = static_cast<uint8_t>(((bodyAttr_ & 0x0F) << 4) | ((bodyAttr_ >> 4) & 0x0F));
      // Goes cell by cell so that a match partly out of view is marked as far as it shows. A body
      // attribute of 0x17 becomes 0x71.
      for (size_t k = 0; k < search_.size(); ++k) {
        size_t at = matchColumn_ + k;
        if (at < leftColumn_ || at >= leftColumn_ + static_cast<size_t>(columns)) continue;
        TheConsole().PutAttr(row1_ + (frameStyle_ == 0 ? 0 : 1) + r - 1,
                             column1_ + (frameStyle_ == 0 ? 0 : 1) + static_cast<int>(at - leftColumn_),
                             marked);
      }
    }
  }
  if (frameStyle_ != 0) {
    if (!title_.empty()) TitleWindow(2, titleAttr_, " " + title_ + " ");
    char where[48];
    std::snprintf(where, sizeof where, " %zu/%zu ", lines_.empty() ? 0 : topLine_ + 1,
                  lines_.size());
    TitleWindow(6, titleAttr_, where);
    // These three cells, column1_ + 1 to column1_ + 3, are the ones Run tests mouse clicks
    // against; change both together.
    TheConsole().PutText(row1_, column1_ + 1, "[\xFE]", iconAttr_);
  }
}

// Edits on the window's bottom row and leaves the prompt there, so the caller must redraw. Only
// Enter with some text replaces search_; otherwise the previous search remains for n.
bool TextBrowser::AskSearchText() {
  Console& console = TheConsole();
  constexpr size_t kMaxSearch = 40;
  const int row = row2_;
  const int column = column1_ + 1;
  const int width = std::max(0, column2_ - column1_ - 1);
  CursorShape shape = console.GetCursorShape();
  console.SetCursorShape(CursorShape::Underline);
  std::string text;
  bool done = false;
  for (;;) {
    // The trailing space overwrites the character Backspace removed and is where the cursor
    // stands.
    std::string prompt = " Find: " + text + " ";
    std::string shown = prompt.substr(0, static_cast<size_t>(width));
    console.PutText(row, column, shown, titleAttr_);
    console.SetCursor(row, column + std::min(width - 1, static_cast<int>(prompt.size()) - 1));
    KeyCode key = console.ReadKey();
    if (key == KeyEnter) {
      done = !text.empty();
      break;
    }
    if (key == KeyEsc || key == KeyTerminate) break;
    if (key == KeyBackspace) {
      if (!text.empty()) text.pop_back();
    } else if (key >= 0x20 && key <= 0xFF && key != 0x7F && text.size() < kMaxSearch) {
      text.push_back(static_cast<char>(key));
    }
  }
  console.SetCursorShape(shape);
  if (done) search_ = text;
  return done;
}

// Case is ignored by comparing upper-cased copies. The position found is used as a column of the
// original line, which relies on UpperText keeping the length. A failure leaves the earlier match
// and the view alone.
bool TextBrowser::FindNext(size_t line, size_t column) {
  if (search_.empty() || lines_.empty()) return false;
  const std::string wanted = refdb::UpperText(search_);
  const size_t count = lines_.size();
  // Every line once from `line` on, wrapping to the top, and `line` again from its start.
  for (size_t step = 0; step <= count; ++step) {
    size_t index = (line + step) % count;
    size_t at = refdb::UpperText(lines_[index]).find(wanted, step == 0 ? column : 0);
    if (at == std::string::npos) continue;
    matchLine_ = index;
    matchColumn_ = at;
    topLine_ = index;
    size_t columns = static_cast<size_t>(std::max(1, BodyColumns()));
    // Scrolls sideways only if part of the match is out of view. With 78 columns, a match of 5 at
    // column 100 gives 105 - 78 = 27, which puts its end at the right edge.
    if (at + wanted.size() > leftColumn_ + columns || at < leftColumn_)
      leftColumn_ = at + wanted.size() > columns ? at + wanted.size() - columns : 0;
    return true;
  }
  return false;
}

int TextBrowser::Run() {
  Console& console = TheConsole();
  bool mouseBefore = console.MouseEnabled();
  console.EnableMouse(true);
  // Closes the old window before opening the new one, so exactly one is open during the loop for
  // the final CloseWindow to close.
  auto reopen = [&](bool first) {
    if (!first) CloseWindow();
    OpenWindow(row1_, column1_, row2_ - row1_ + 1, column2_ - column1_ + 1,
               WindowStyle{bodyAttr_, frameAttr_, frameStyle_}.Flat().Still());
    Draw();
  };
  SetWindow(column1_, row1_, column2_, row2_, frameStyle_);
  reopen(true);
  enum class Mode { Browse, Resize, Move } mode = Mode::Browse;
  int result = KeyEsc;
  for (;;) {
    KeyCode key = console.ReadKey();
    size_t page = static_cast<size_t>(std::max(1, BodyRows()));
    if (key == KeyTerminate) break;
    if (key == KeyMouseClick) {
      if (console.MouseRow() == row1_ && console.MouseColumn() >= column1_ + 1 &&
          console.MouseColumn() <= column1_ + 3) {
        result = KeyCloseBox;
        break;
      }
      continue;
    }
    // Here Enter and Esc end the mode, not the browser, and keep the rectangle reached.
    if (mode != Mode::Browse) {
      int rows = console.Rows();
      if (key == KeyEnter || key == KeyEsc || (mode == Mode::Resize && key == KeyAltF5) ||
          (mode == Mode::Move && key == KeyCtrlF5)) {
        mode = Mode::Browse;
        continue;
      }
      int dr = key == KeyUp ? -1 : key == KeyDown ? 1 : 0;
      int dc = key == KeyLeft ? -1 : key == KeyRight ? 1 : 0;
      if (dr == 0 && dc == 0) continue;
      if (mode == Mode::Resize) {
        row2_ = std::clamp(row2_ + dr, row1_ + kMinHeight - 1, rows);
        column2_ = std::clamp(column2_ + dc, column1_ + kMinWidth - 1, ScreenColumns);
      } else {
        // Both edges are tested before either moves, so the window keeps its size at the screen's
        // edge.
        if (row1_ + dr >= 1 && row2_ + dr <= rows) {
          row1_ += dr;
          row2_ += dr;
        }
        if (column1_ + dc >= 1 && column2_ + dc <= ScreenColumns) {
          column1_ += dc;
          column2_ += dc;
        }
      }
      // The next F5 then zooms from this new rectangle instead of restoring the saved one.
      zoomed_ = false;
      reopen(false);
      continue;
    }
    if (key == 'q' || key == 'Q') key = KeyEsc;
    if (key == '/' || key == 'n' || key == 'N') {
      // A new search starts at the top line shown; n goes on after the marked match.
      bool asked = key == '/' ? AskSearchText() : !search_.empty();
      bool found = false;
      // Starting one column further also finds overlapping matches: "aa" in "aaa" at 0, then at 1.
      if (asked && key != '/' && matchLine_ != static_cast<size_t>(-1))
        found = FindNext(matchLine_, matchColumn_ + 1);
      else if (asked)
        found = FindNext(topLine_, 0);
      if (asked && !found) console.RefusalBeep();
      reopen(false);
      continue;
    }
    // After `break` the window is redrawn, after `continue` it is not. Steps down and right may
    // overshoot because Clamp limits them; steps up and left are tested here, as the unsigned
    // positions would wrap below 0.
    switch (key) {
      case KeyEsc: break;
      case KeyUp: if (topLine_ > 0) --topLine_; break;
      case KeyDown: ++topLine_; break;
      case KeyPgUp: topLine_ = topLine_ > page ? topLine_ - page : 0; break;
      case KeyPgDn: topLine_ += page; break;
      case KeyLeft: if (leftColumn_ > 0) --leftColumn_; break;
      case KeyRight: ++leftColumn_; break;
      case KeyHome: leftColumn_ = 0; break;
      case KeyEnd: leftColumn_ = longest_; break;
      case KeyCtrlPgUp: topLine_ = 0; leftColumn_ = 0; break;
      case KeyCtrlPgDn: topLine_ = lines_.size(); break;
      case KeyF5:
        if (zoomed_) {
          column1_ = savedColumn1_, row1_ = savedRow1_, column2_ = savedColumn2_, row2_ = savedRow2_;
          zoomed_ = false;
        } else {
          savedColumn1_ = column1_, savedRow1_ = row1_, savedColumn2_ = column2_, savedRow2_ = row2_;
          column1_ = 1, row1_ = 1, column2_ = ScreenColumns, row2_ = console.Rows();
          zoomed_ = true;
        }
        reopen(false);
        continue;
      case KeyAltF5: mode = Mode::Resize; continue;
      case KeyCtrlF5: mode = Mode::Move; continue;
      default: continue;
    }
    if (key == KeyEsc) break;
    Draw();
  }
  CloseWindow();
  console.EnableMouse(mouseBefore);
  return result;
}

}  // namespace ui
