#include "search/field_search.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "app/dialogs.h"
#include "app/state.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "screens/record_display.h"
#include "search/match_view.h"
#include "search/query_entry.h"
#include "search/search_menu.h"
#include "ui/console.h"
#include "ui/window.h"

namespace search {

using refdb::Field;

namespace {

constexpr std::size_t kQueryLength = 70;  // characters of the query that are kept

constexpr std::array<Field, 1> kPublisherFields = {Field::PB};
constexpr std::array<Field, 1> kClassFields = {Field::CL};
constexpr std::array<Field, 6> kNoteFields = {Field::N1, Field::N2, Field::N3,
                                             Field::N4, Field::N5, Field::N6};
constexpr std::array<Field, 15> kAllFields = {
    Field::A1, Field::A2, Field::T1, Field::T2, Field::T3, Field::PB, Field::CL, Field::SU,
    Field::DE, Field::N1, Field::N2, Field::N3, Field::N4, Field::N5, Field::N6};

std::span<const Field> FieldsOf(std::string_view kind) {
  if (kind == KindPublisher) return kPublisherFields;
  if (kind == KindClass) return kClassFields;
  if (kind == KindNote) return kNoteFields;
  if (kind == KindFull) return kAllFields;
  return {};
}

}  // namespace

bool RecordMatches(const refdb::Record& record, std::string_view kind, std::string_view query) {
  if (!refdb::RecordIsLive(record)) return false;
  // A full search upper-cases every character of every record: the rule is tabulated once and
  // each field is upper-cased into a buffer on the stack (no field is longer than 70).
  static const std::array<char, 256> upperOf = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c)
      table[c] = static_cast<char>(refdb::UpperByte(static_cast<unsigned char>(c)));
    return table;
  }();
  std::array<char, 256> upper;
  for (Field field : FieldsOf(kind)) {
    const std::string_view text = refdb::FieldView(record, field);
    if (text.size() < query.size()) continue;
    for (std::size_t i = 0; i < text.size(); ++i)
      upper[i] = upperOf[static_cast<unsigned char>(text[i])];
    if (std::string_view(upper.data(), text.size()).find(query) != std::string_view::npos)
      return true;
  }
  return false;
}

void FieldSearch(std::string_view kind) {
  const std::string typed = EnterQuery(kind == KindClass ? 40 : 57);
  CloseSearchWindow();  // the query window
  const std::string query = refdb::UpperText(typed.substr(0, kQueryLength));
  if (query.empty() || refdb::Database == nullptr) return;
  CloseSearchWindow();  // the search menu window
  screens::OpenRecordWindow();
  ++app::WindowCount;

  ui::Console& console = ui::TheConsole();
  const std::int32_t n = recstore::RecordSlots(refdb::Database);
  std::int32_t r = 0;
  std::int32_t firstMatch = 0;
  bool found = false;
  ScanDirection direction = ScanDirection::Forward;
  bool stop = false;
  ui::WriteWindow(1, 2, "Query: " + query);
  ui::WriteWindow(1, 40, "Type: " + SearchLabel);
  ui::WriteWindow(2, 2, "Records examined: ");
  WriteAbortBar();

  while (r <= n - 1) {
    // Until the first match any key aborts; it stays in the keyboard buffer for the search
    // menu to discard. From then on the match view reads the keys.
    if (!found && console.KeyPressed()) {
      app::ShowStatusLine();
      return;
    }
    if (found && direction == ScanDirection::Forward && r == n - 1) {
      const ui::KeyCode key = ScanEdgeBox(EdgeKind::EndOfFile, direction);
      direction = ScanDirection::Backward;
      if (key == 'Q') {
        app::ShowStatusLine();
        return;
      }
    }
    if (found && direction == ScanDirection::Backward && r == firstMatch)
      ScanEdgeBox(EdgeKind::FirstMatch, direction);
    if (direction == ScanDirection::Forward && r <= n - 1)
      ++r;
    else if (direction == ScanDirection::Backward && r > 0)
      --r;
    ui::TitleWindow(4, 147, " Searching ");
    // Record N is reached only when nothing matched: the scan ends without testing it.
    const bool inFile = r <= n - 1;
    if (inFile) recstore::RecordGet(refdb::Database, r, app::RecordBuffer.data());
    if (!found) ui::WriteWindow(2, 20, app::NumberText(r - 1));
    // A slot that cannot be read is passed over like a deleted one.
    if (!inFile || !recstore::IsamSuccess || !RecordMatches(app::RecordBuffer, kind, query)) {
      // Standing is only ever asked for on the first match; should that record no longer be
      // read as a match, the scan moves on instead of reading it for ever.
      if (direction == ScanDirection::Standing) direction = ScanDirection::Forward;
      continue;
    }
    ui::TitleWindow(4, ui::Attribute(15, 1), std::string(23, '\xC4'));
    if (!found) firstMatch = r;
    found = true;
    const ui::KeyCode key = ShowMatch(r, direction, stop);
    if (key == 'B') direction = ScanDirection::Backward;
    if (key == 'F') direction = ScanDirection::Forward;
    if (key == 'Q' || stop) {
      app::ShowStatusLine();
      return;
    }
  }
  if (!found) {
    ui::TitleWindow(4, ui::Attribute(15, 1), std::string(23, '\xC4'));
    EndOfFileNotice();
  }
}

}  // namespace search
