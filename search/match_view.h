// What the searches share for showing a found record: the two key bars, the match view of the
// scanning field searches with its record counter, the boxes at either end of a scan, and the
// "End of File Reached" notice.
//
// All of them work in the record window (22 x 78 at row 2, column 2), which the calling search
// has open and counts in app::WindowCount; the boxes they open themselves are counted while
// they are up and closed before they return. The record on screen is app::RecordBuffer; the
// record number is the caller's variable, which edit, delete and print act on.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/keys.h"

namespace search {

// The bar of the indexed searches and of the field searches' match view (80 characters).
inline constexpr std::string_view BrowseBar =
    " [F]orward  [B]ackward  [E]dit  [D]elete   [S]end to Disk   [P]rint    [Q]uit   ";
// The bar of the Boolean descriptor search (80 characters).
inline constexpr std::string_view ContinueBar =
    " [C]ontinue search   [E]dit    [D]elete   [S]end to Disk   [P]rint     [Q]uit   ";

// The way a scan moves through the data file. Standing reads the same record once more.
enum class ScanDirection { Forward, Backward, Standing };

// The match view of a scanning search for record `recordNumber`, already read into
// app::RecordBuffer: the record with the counter " Rec: r of n " top right and the browse bar.
// Reads keys until one of S, D, B, F, P, Q, E and returns it, upper-cased. S and P save or print
// the record and then step the record number back by one (when above 0) with the direction set
// to forward, so the scan reads and shows the same record again; E and D edit or delete the
// record and set `stop`; B, F and Q are for the caller.
ui::KeyCode ShowMatch(std::int32_t& recordNumber, ScanDirection& direction, bool& stop);

enum class EdgeKind { EndOfFile, FirstMatch };

// The box at either end of a scan (after emptying the keyboard buffer and covering the
// " Searching " title). End of file: "End of File Reached." with its two lines; returns the key
// then read, upper-cased. First match: "First Match in File" for one second; sets the direction
// to standing and returns a blank.
ui::KeyCode ScanEdgeBox(EdgeKind kind, ScanDirection& direction);

// The red "End of File Reached" / "Press any key to continue" box; restores the status line
// first and waits for a key.
void EndOfFileNotice();

// The "Records examined" number of a scan screen (row 2, column 20 of the record window), shown
// anew for every record: the cells end up as a plain write of the number's digits leaves them,
// but only the digits that differ from the number this counter last showed are written (the
// last one or two, nearly always). The caller writes nothing else there while it counts.
class ExaminedCounter {
 public:
  void Show(std::int32_t number) {
    // The next number with no carry: one digit changes.
    if (std::int64_t{number} == std::int64_t{number_} + 1 && digits_ > 0 && number_ >= 0 &&
        shown_[digits_ - 1] != '9') {
      ++shown_[digits_ - 1];
      number_ = number;
      WriteDigits(digits_ - 1, 1);
      return;
    }
    ShowAnyNumber(number);
  }

 private:
  void ShowAnyNumber(std::int32_t number);
  void WriteDigits(int from, int count) const;

  char shown_[12] = {};   // the cells as this counter left them
  int length_ = 0;        // how many of them it wrote; 0 before the first number
  int digits_ = 0;        // the digits of the last number
  std::int32_t number_ = 0;
};

// The status line while a scan looks for its first match: " Press any key to abort search and
// return to Main menu..." in 78 characters.
void WriteAbortBar();

}  // namespace search
