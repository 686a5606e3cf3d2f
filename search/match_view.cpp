/*
 * Shows a found record and turns keystrokes into control of the caller's scan. ShowMatch carries
 * out save, print, edit and delete itself, and hands B, F and Q back for the scan loop to act on.
 * The loop passes its record number, direction and stop flag by reference, so what is changed here
 * decides the loop's next step. ScanEdgeBox does the same at the two ends, and ExaminedCounter
 * remembers the digits on screen to keep writes few.
 */
#include "search/match_view.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "app/dialogs.h"
#include "app/save_file.h"
#include "app/state.h"
#include "app/window.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "screens/edit.h"
#include "screens/record_display.h"
#include "ui/console.h"
#include "ui/window.h"

namespace search {

namespace {

constexpr std::string_view kAbortText = " Press any key to abort search and return to Main menu...";

// 23 frame characters in white on blue: they cover the " Searching " title (and the marker
// of an earlier display) on the record window's bottom edge.
void CoverSearchingTitle() { ui::TitleWindow(4, ui::Attribute(15, 1), std::string(23, '\xC4')); }


}  // namespace

ui::KeyCode ShowMatch(std::int32_t& recordNumber, ScanDirection& direction, bool& stop) {
  // With no database open the fallback of 1 makes the total read 0; otherwise 501 slots read as
  // "of 500".
  const std::int32_t slots = refdb::Database != nullptr ? recstore::RecordSlots(refdb::Database) : 1;
  app::ClearRecordArea();
  ui::TitleWindow(3, ui::Attribute(7, 1),
                  " Rec: " + app::NumberText(recordNumber) + " of " + app::NumberText(slots - 1) +
                      " ");
  screens::ShowRecord(app::RecordBuffer);
  app::WriteStatus(BrowseBar);
  for (;;) {
    const ui::KeyCode key = app::ReadAnswerKey();
    switch (key) {
      case 'S':
      case 'P':
        if (key == 'S')
          exports::SendToSaveFile();
        else
          exports::PrintRecord(recordNumber);
        // The scan steps forward onto the same record and shows it again.
        if (recordNumber > 0) --recordNumber;
        // A backward scan turns forward here too: record 7 becomes 6, and the caller's increment
        // brings it back to 7.
        direction = ScanDirection::Forward;
        return key;
      case 'E':
        screens::EditRecord(recordNumber);
        stop = true;
        return key;
      case 'D':
        screens::DeleteRecordScreen(recordNumber);
        stop = true;
        return key;
      case 'B':
      case 'F':
      case 'Q':
        return key;
      default:
        break;
    }
  }
}

ui::KeyCode ScanEdgeBox(EdgeKind kind, ScanDirection& direction) {
  // Keys typed ahead during the scan would otherwise answer the box at once.
  app::EmptyKeyboardBuffer();
  ui::KeyCode key = ' ';
  CoverSearchingTitle();
  app::Window box(2, 48, 5, 28, app::RedBox);
  if (kind == EdgeKind::EndOfFile) {
    ui::WriteWindow(1, 2, "End of File Reached.");
    ui::WriteWindow(2, 2, "[R] to reverse direction");
    ui::WriteWindow(3, 2, "[Q] to Quit this search");
    // Any key is accepted and returned, not only R and Q; the caller sets the direction.
    key = app::ReadAnswerKey();
  } else {
    ui::WriteWindow(1, 2, "First Match in File");
    ui::WriteWindow(2, 2, "Press [F] to move");
    ui::WriteWindow(3, 2, "forward in the file.");
    // The caller neither adds nor subtracts while standing, so the first match is read and shown
    // again.
    direction = ScanDirection::Standing;
    ui::TheConsole().Delay(1000);
  }
  box.Close();
  return key;
}

void EndOfFileNotice() {
  ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
  app::ShowStatusLine();
  // The frame in the box's own red: no frame is seen.
  app::Window box(2, 50, 4, 27, ui::WindowStyle{ui::Attribute(15, 4), ui::Attribute(4, 4)});
  ui::WriteWindow(1, 1, "End of File Reached");
  ui::WriteWindow(2, 1, "Press any key to continue");
  app::WaitForKey();
}

void ExaminedCounter::WriteDigits(int from, int count) const {
  ui::WriteWindow(2, 20 + from, std::string_view(shown_ + from, static_cast<std::size_t>(count)));
}

// Going from 1299 to 1300 keeps the leading 1 and writes "300" from the second cell.
void ExaminedCounter::ShowAnyNumber(std::int32_t number) {
  char text[sizeof shown_];
  const int length =
      static_cast<int>(std::to_chars(text, text + sizeof text, number).ptr - text);
  int same = 0;
  while (same < length && same < length_ && text[same] == shown_[same]) ++same;
  // The cells past a shorter number keep the digits of the longer one, as after a plain write.
  std::copy(text, text + length, shown_);
  if (same < length) WriteDigits(same, length - same);
  // After 100, the number 99 leaves "990" in the cells: length_ stays 3 for later comparisons,
  // while digits_ becomes 2 so that Show finds the last digit.
  length_ = std::max(length, length_);
  digits_ = length;
  number_ = number;
}

void WriteAbortBar() {
  app::WriteStatus(std::string(kAbortText) + app::Blanks(78 - static_cast<int>(kAbortText.size())));
}

}  // namespace search
