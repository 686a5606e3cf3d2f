#include "search/indexed_search.h"

#include <array>
#include <cstdint>
#include <string>

#include "app/dialogs.h"
#include "app/save_file.h"
#include "app/state.h"
#include "app/window.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "refdb/match.h"
#include "screens/edit.h"
#include "screens/record_display.h"
#include "search/match_view.h"
#include "search/query_entry.h"
#include "search/search_menu.h"
#include "ui/console.h"
#include "ui/window.h"

namespace search {

namespace {

constexpr std::size_t kQueryLength = 50;  // characters of the query that are kept
constexpr std::size_t kNearLength = 50;   // characters of a listed neighbour
constexpr int kEntriesBefore = 5;
constexpr int kEntriesAfter = 4;  // besides the one written directly under the query line

const std::uint8_t kMarkerAttr = ui::Attribute(7, 1);

// The text a neighbour is listed by: for the author and title keys up to 50 characters of the
// whole A1 or T1 field, upper-cased, rather than the shorter key; for the others the key text.
std::string NearEntryText(int keyNumber, std::int32_t recordNumber, const std::string& keyText) {
  if (keyNumber != refdb::AuthorKeyNumber && keyNumber != refdb::TitleKeyNumber) return keyText;
  refdb::Record record;
  recstore::RecordGet(refdb::Database, recordNumber, record.data());
  if (!recstore::IsamSuccess) return keyText;  // an index entry whose record cannot be read
  const refdb::Field field =
      keyNumber == refdb::AuthorKeyNumber ? refdb::Field::A1 : refdb::Field::T1;
  return refdb::UpperText(refdb::FieldView(record, field).substr(0, kNearLength));
}

// The no-match screen: the entries filed before the query (from the position the search ended
// at, nearest last), the "No match for" line, and the entries from the first one after it.
// Equal key texts are listed once.
void ShowNearEntries(int keyNumber, const std::string& query, const std::string& foundKey) {
  recstore::FileBlock* db = refdb::Database;
  app::ShowStatusLine();
  ui::WriteWindow(2, 2, "   Search type:" + SearchLabel);
  ui::WriteWindow(3, 2, "  Your request: " + query);
  ui::WriteWindow(5, 2, "No matching entry was found for your request.  Below, KARD displays");
  ui::WriteWindow(6, 2, "entries that would file both before and after the text you searched:");

  std::array<std::string, kEntriesBefore> before;
  std::string previous = foundKey;
  for (int filled = 0; filled < kEntriesBefore;) {
    std::int32_t r = 0;
    std::string text;
    recstore::KeyPrevious(db, keyNumber, r, text);
    if (!recstore::IsamSuccess) break;
    if (text == previous) continue;
    previous = text;
    before[static_cast<std::size_t>(kEntriesBefore - 1 - filled)] = NearEntryText(keyNumber, r, text);
    ++filled;
  }
  for (int i = 0; i < kEntriesBefore; ++i)
    ui::WriteWindow(8 + i, 15, before[static_cast<std::size_t>(i)]);

  const std::uint8_t lineAttr = ui::Attribute(11, 1);
  ui::WriteScreen(15, 5, "No match for \xC4\xC4\xAF", lineAttr);
  ui::WriteScreen(15, 22, query, lineAttr);

  std::int32_t r = 0;
  std::string text = foundKey;
  recstore::KeySearch(db, keyNumber, r, text);
  if (recstore::IsamSuccess) {
    ui::WriteWindow(14, 15, NearEntryText(keyNumber, r, text));
    std::array<std::string, kEntriesAfter> after;
    previous = text;
    for (int filled = 0; filled < kEntriesAfter;) {
      recstore::KeyNext(db, keyNumber, r, text);
      if (!recstore::IsamSuccess) break;
      if (text == previous) continue;
      previous = text;
      after[static_cast<std::size_t>(filled++)] = NearEntryText(keyNumber, r, text);
    }
    for (int i = 0; i < kEntriesAfter; ++i)
      ui::WriteWindow(15 + i, 15, after[static_cast<std::size_t>(i)]);
  }

  const std::string_view prompt = " Press any key to continue ...";
  app::WriteStatus(std::string(prompt) + app::Blanks(79 - static_cast<int>(prompt.size())));
  app::WaitForKey();
  app::ShowStatusLine();
}

// Reads the record of the current entry. An entry whose record cannot be read shows as a
// record that is not live (nothing drawn, edit and delete refuse) rather than as whatever the
// buffer held before.
void ReadEntryRecord(std::int32_t recordNumber) {
  recstore::RecordGet(refdb::Database, recordNumber, app::RecordBuffer.data());
  if (recstore::IsamSuccess) return;
  refdb::ClearRecord(app::RecordBuffer);
  refdb::SetStatusWord(app::RecordBuffer, -1);
}

}  // namespace

int QueryFieldWidth(int keyNumber) {
  switch (keyNumber) {
    case refdb::TitleKeyNumber: return refdb::TitleKeyLength;
    case refdb::SubjectKeyNumber: return refdb::SubjectKeyLength;
    default: return refdb::AuthorKeyLength;  // the author and term keys are 20 long
  }
}

void IndexedSearch(int keyNumber) {
  const std::string typed = EnterQuery(QueryFieldWidth(keyNumber));
  app::CloseTopWindow();  // the search menu window, handed on by the menu
  const std::string query = refdb::UpperText(typed.substr(0, kQueryLength));
  if (query.empty() || refdb::Database == nullptr) return;

  // The record window stays open when the search ends: the search menu closes it.
  screens::OpenRecordWindow().HandOn();
  recstore::FileBlock* db = refdb::Database;
  std::int32_t& r = app::CurrentRecordNumber;
  std::string foundKey = query;
  recstore::KeySearch(db, keyNumber, r, foundKey);
  // The outcome of the last step in the key: the loop runs while it stands on a match.
  bool positioned = recstore::IsamSuccess;
  std::int32_t firstMatch = 0;
  std::int32_t lastMatch = 0;
  bool lastMatchKnown = false;
  // F ran off the end of the matches and the search stands on the last one: it is marked as
  // the last match whatever else it is (the only match, or an entry of the first match's
  // record), until the position changes.
  bool standingOnLast = false;
  bool shown = false;

  while (positioned && refdb::KeyHasPrefix(foundKey, query)) {
    ReadEntryRecord(r);
    if (!shown) firstMatch = r;
    app::ClearRecordArea();
    // The very first display carries no marker; later ones mark the first or last match, or
    // cover an earlier marker with frame characters.
    if (standingOnLast) {
      // The shorter marker leaves no end of " First Match in File " beside it.
      ui::TitleWindow(4, ui::Attribute(15, 1), std::string(24, '\xC4'));
      ui::TitleWindow(4, kMarkerAttr, " Last Match in File ");
    } else if (r == firstMatch && shown)
      ui::TitleWindow(4, kMarkerAttr, " First Match in File ");
    else if (lastMatchKnown && r == lastMatch)
      ui::TitleWindow(4, kMarkerAttr, " Last Match in File ");
    else if (shown)
      ui::TitleWindow(4, ui::Attribute(15, 1), std::string(24, '\xC4'));
    ui::TitleWindow(1, kMarkerAttr, " Query: " + query + " ");
    screens::ShowRecord(app::RecordBuffer);
    shown = true;
    app::WriteStatus(BrowseBar);

    const ui::KeyCode key = app::ReadAnswerKey();
    if (key == 'S') {
      exports::SendToSaveFile();
    } else if (key == 'P') {
      exports::PrintRecord(r);
    } else if (key == 'D') {
      screens::DeleteRecordScreen(r);
      app::ShowStatusLine();
      return;
    } else if (key == 'E') {
      screens::EditRecord(r);
      app::ClearRecordArea();
      app::ShowStatusLine();
      return;
    } else if (key == 'Q') {
      app::ShowStatusLine();
      return;
    } else if (key == 'B') {
      standingOnLast = false;
      recstore::KeyPrevious(db, keyNumber, r, foundKey);
      if (!recstore::IsamSuccess || !refdb::KeyHasPrefix(foundKey, query)) {
        // Before the first match: back onto it.
        recstore::KeyNext(db, keyNumber, r, foundKey);
        firstMatch = r;
      }
      positioned = recstore::IsamSuccess;
    } else if (key == 'F') {
      standingOnLast = false;
      recstore::KeyNext(db, keyNumber, r, foundKey);
      if (!recstore::IsamSuccess || !refdb::KeyHasPrefix(foundKey, query)) {
        // Past the last match: back onto it.
        recstore::KeyPrevious(db, keyNumber, r, foundKey);
        lastMatch = r;
        lastMatchKnown = true;
        standingOnLast = true;
        ui::TitleWindow(4, kMarkerAttr, " Last Match in File ");
      }
      positioned = recstore::IsamSuccess;
    }
  }
  ShowNearEntries(keyNumber, query, foundKey);
}

}  // namespace search
