/*
 * Walks the database one slot at a time: each turn of the outer loop brings the number into range,
 * reads that slot into app::RecordBuffer, draws it and waits for a key that moves or acts. The
 * edit, delete and SaveFile screens are called with the slot already in the buffer, and afterwards
 * the slot is read and drawn afresh. The number lives in app::CurrentRecordNumber, so the last
 * slot shown is still set there when the browse ends.
 */
#include "screens/browse.h"

#include <string>

#include "app/dialogs.h"
#include "app/save_file.h"
#include "app/state.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "screens/edit.h"
#include "screens/record_display.h"
#include "ui/console.h"
#include "ui/window.h"

namespace screens {

namespace {

constexpr std::string_view kLiveBar =
    " [F] Forward   [B] Backward   [E] Edit   [D] Delete   [S]end to Disk   [Q]uit ";
constexpr std::string_view kEmptyBar =
    " [F] Forward   [B] Backward                                            [Q]uit ";

void ShowEmptySlotPage() {
  ui::WriteWindow(7, 2, "Empty record.");
  ui::WriteWindow(9, 2, "The structure of this record will be used again when new records are");
  ui::WriteWindow(10, 2, "added to your database.");
  ui::WriteWindow(12, 2, "If you begin to accumulate a large number of empty records in your ");
  ui::WriteWindow(13, 2, "file (and do not envision adding new records soon), you may purge these");
  ui::WriteWindow(14, 2, "empty records from your database by running the file rebuild utility");
  ui::WriteWindow(15, 2, "KARD5Rx.");
}

void Click() { ui::TheConsole().Tone(450, 1); }

// Reads slot r into the record buffer. Slot 0 is the data file's header, not a record: an
// empty database (and a read the record store refuses) shows the empty-record page instead
// of whatever the buffer held before.
void ReadSlot(std::int32_t r) {
  // The success flag belongs to the latest store call, so it is tested directly after RecordGet.
  if (r >= 1 && refdb::Database != nullptr) {
    recstore::RecordGet(refdb::Database, r, app::RecordBuffer.data());
    if (recstore::IsamSuccess) return;
  }
  // ClearRecord zeroes the status word too, so the -1 must be set after it.
  refdb::ClearRecord(app::RecordBuffer);
  refdb::SetStatusWord(app::RecordBuffer, -1);
}

}  // namespace

void ListBrowse() {
  const std::uint8_t titleAttr = ui::Attribute(7, 1);
  ui::KeyCode lastKey = ' ';
  const std::int32_t m = refdb::Database != nullptr ? recstore::RecordSlots(refdb::Database) : 1;
  // The record window stays open when the browse ends: the main loop closes it.
  OpenRecordWindow().HandOn();
  std::int32_t& r = app::CurrentRecordNumber;
  // The slot count includes the header slot 0: with 11 slots the records are 1 to 10, and the
  // browse starts at 10.
  r = m - 1;
  while (lastKey != 'Q') {
    // The order of the two limits matters. With only the header slot (m = 1) the first raises r to
    // 1 and the second lowers it to 0, which ReadSlot turns into the empty-record page.
    if (r < 1) r = 1;
    if (r > m - 1) r = m - 1;
    ui::TitleWindow(3, titleAttr,
                    " Rec: " + app::NumberText(r) + " of " + app::NumberText(m - 1) + " ");
    if (r == 1) {
      Click();
      ui::TitleWindow(1, titleAttr, " First Record ");
    }
    if (r == m - 1) {
      ui::TitleWindow(1, titleAttr, " Last Record ");
      Click();
    }
    ReadSlot(r);
    // Between the two ends, 29 line characters paint over a First or Last Record title left by an
    // earlier turn.
    if (r != 1 && r != m - 1) ui::TitleWindow(1, ui::Attribute(15, 1), std::string(29, '\xC4'));
    app::ClearRecordArea();
    if (refdb::RecordIsLive(app::RecordBuffer)) {
      ShowRecord(app::RecordBuffer);
      app::WriteStatus(kLiveBar);
    } else {
      app::WriteStatus(kEmptyBar);
      ShowEmptySlotPage();
    }
    // Unknown keys stay in this loop without a redraw; a blank leaves it and reads the same slot
    // again.
    for (;;) {
      lastKey = app::ReadAnswerKey();
      if (lastKey == 'F') {
        ++r;
      } else if (lastKey == 'B') {
        --r;
      } else if (lastKey == 'E') {
        EditRecord(r);
        lastKey = ' ';
      } else if (lastKey == 'D') {
        DeleteRecordScreen(r);
        lastKey = ' ';
      } else if (lastKey == 'S') {
        exports::SendToSaveFile();
        lastKey = ' ';
      } else if (lastKey != 'Q' && lastKey != ' ') {
        continue;
      }
      break;
    }
  }
  app::ShowStatusLine();
}

}  // namespace screens
