/*
 * Defines the state shared by the screens, puts it back to its start values, and draws row 25 from
 * it. All status output passes through WriteStatus, which takes its colours from StatusAttribute
 * at the time of the call, so a colour change shows only at the next write.
 */
#include "app/state.h"

#include "app/dialogs.h"
#include "recstore/file_layer.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "ui/window.h"

namespace app {

refdb::Record RecordBuffer{};
std::int32_t CurrentRecordNumber = 0;
bool ReadOnlyMode = false;
int StatusForeground = 0;
int StatusBackground = 3;
bool TallScreenMode = false;
std::string EditorPath;
int WindowCount = 0;
std::string ProgramPath;
std::string HomeDirectory;
bool QuitRequested = false;

namespace {

// Columns 1-42 of the status line.
constexpr std::string_view kBanner = " KARD5 5.0 - Literature Reference Manager ";
// The SaveFile note must start in column 43, so a changed banner has to keep this length.
static_assert(kBanner.size() == 42);

}  // namespace

void ResetProgramState() {
  refdb::ClearRecord(RecordBuffer);
  CurrentRecordNumber = 0;
  ReadOnlyMode = false;
  StatusForeground = 0;
  StatusBackground = 3;
  TallScreenMode = false;
  EditorPath.clear();
  WindowCount = 0;
  ProgramPath.clear();
  HomeDirectory.clear();
  QuitRequested = false;
  // These two belong to refdb but are reset here as well; a new field needs its start value both
  // here and at its definition.
  refdb::BaseName = refdb::DefaultBaseName;
  refdb::FlushCounter = 0;
}

std::uint8_t StatusAttribute() { return ui::Attribute(StatusForeground, StatusBackground); }

void WriteStatus(std::string_view text) { ui::WriteScreen(25, 1, text, StatusAttribute()); }

void ShowStatusLine() {
  std::string line(kBanner);
  // Both notes are 19 characters long, which keeps the record count in the same column.
  line += recstore::FileExists("QUERY.TXT") ? "SaveFile: QUERY.TXT" : "No SaveFile        ";
  line += "   Records: ";
  // With no database open the line shows a count of 0.
  std::int32_t inUse = refdb::Database != nullptr ? recstore::RecordsInUse(refdb::Database) : 0;
  std::string digits = NumberText(inUse);
  line += digits;
  // Blanks up to seven places for the number, but never more than six.
  int pad = 7 - static_cast<int>(digits.size());
  // A three-digit number gets four blanks, and the line comes to 42 + 19 + 12 + 7 = 80 characters.
  if (pad > 6) pad = 6;
  line += Blanks(pad);
  WriteStatus(line);
}

}  // namespace app
