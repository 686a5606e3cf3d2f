#include "export/user_select.h"

#include <optional>
#include <utility>

#include "app/dialogs.h"
#include "app/own_files.h"
#include "app/record_text.h"
#include "app/state.h"
#include "export/key_walk.h"
#include "export/line_input.h"
#include "export/sort_window.h"
#include "refdb/keys.h"
#include "refdb/rebuild.h"
#include "ui/console.h"
#include "ui/window.h"

namespace exports {

using refdb::Field;

bool AuthorSelected = false;
bool TitleSelected = false;
bool PublisherSelected = false;
bool NotesSelected = false;

void ClearSelectionFlags() {
  AuthorSelected = TitleSelected = PublisherSelected = NotesSelected = false;
  ClassSwitch = SubjectSwitch = DescriptorSwitch = false;
}

void SetSelectionFlags(std::string_view digits) {
  ClearSelectionFlags();
  for (char digit : digits) {
    switch (digit) {
      case '1': AuthorSelected = true; break;
      case '2': TitleSelected = true; break;
      case '3': PublisherSelected = true; break;
      case '4': ClassSwitch = true; break;
      case '5': SubjectSwitch = true; break;
      case '6': DescriptorSwitch = true; break;
      case '7': NotesSelected = true; break;
      default: break;
    }
  }
}

std::string_view UserSortKind(char sortDigit) {
  switch (sortDigit) {
    case '1': return "AT";
    case '3': return "PUBL";
    case '4': return "CLASS";
    default: return {};
  }
}

int UserSortKey(char sortDigit) {
  switch (sortDigit) {
    case '1':
    case '3':
    case '4': return refdb::SortKeyNumber;
    case '2': return refdb::TitleKeyNumber;
    case '5': return refdb::SubjectKeyNumber;
    default: return 0;
  }
}

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr Field kNotes[] = {Field::N1, Field::N2, Field::N3, Field::N4, Field::N5, Field::N6};

std::string_view Text(const refdb::Record& record, Field field) {
  return refdb::FieldView(record, field);
}

// The text followed by a period unless it ends in punctuation.
std::string WithPeriod(std::string_view text) {
  std::string result(text);
  if (result.empty() || !app::IsPunctuation(result.back())) result += '.';
  return result;
}

std::string LayoutE(const refdb::Record& record) {
  std::string out;
  auto has = [&](Field field) { return !Text(record, field).empty(); };
  if (AuthorSelected && has(Field::A1)) {
    out += '\t';
    if (has(Field::A2)) {
      out += Text(record, Field::A1);
      out += ' ';
      out += WithPeriod(Text(record, Field::A2));
    } else {
      out += WithPeriod(Text(record, Field::A1));
    }
  }
  if (TitleSelected && has(Field::T1)) {
    // T3 belongs to the paragraph only behind a T2.
    std::string_view last = Text(record, Field::T1);
    std::string titles;
    if (has(Field::T2)) {
      titles += " ";
      titles += Text(record, Field::T1);
      last = Text(record, Field::T2);
      if (has(Field::T3)) {
        titles += " ";
        titles += last;
        last = Text(record, Field::T3);
      }
    }
    out += titles + " " + WithPeriod(last);
  }
  if (PublisherSelected && has(Field::PB)) {
    out += ' ';
    out += WithPeriod(Text(record, Field::PB));
    out += kLineEnd;
  }
  const std::pair<bool, Field> singles[] = {
      {ClassSwitch, Field::CL}, {SubjectSwitch, Field::SU}, {DescriptorSwitch, Field::DE}};
  for (const auto& [selected, field] : singles) {
    if (selected && has(field)) {
      out += ' ';
      out += Text(record, field);
    }
  }
  if (NotesSelected && has(Field::N1)) {
    out += kLineEnd;
    out += '\t';
    out += Text(record, Field::N1);
    for (Field note : kNotes) {
      if (note == Field::N1 || !has(note)) continue;
      out += ' ';
      out += Text(record, note);
    }
    out += kLineEnd;
  }
  return out;
}

std::string LayoutAToD(const refdb::Record& record, char layout) {
  std::string out;
  const bool labelled = layout == 'C';
  std::string prefix = layout == 'B' ? "    " : "";
  auto line = [&](Field field, std::string_view lead) {
    out += labelled ? refdb::InfoOf(field).ExportLabel : lead;
    out += Text(record, field);
    out += kLineEnd;
  };
  auto lineIf = [&](Field field, std::string_view lead) {
    if (!Text(record, field).empty()) line(field, lead);
  };
  auto has = [&](Field field) { return !Text(record, field).empty(); };

  if (AuthorSelected && has(Field::A1)) {
    if (layout == 'C') {
      line(Field::A1, "");
      lineIf(Field::A2, "");
    } else if (layout == 'D') {
      line(Field::A1, "    ");
      lineIf(Field::A2, "    ");
      prefix.clear();
    } else {
      out += Text(record, Field::A1);
      if (has(Field::A2)) {
        out += ' ';
        out += Text(record, Field::A2);
      }
      out += kLineEnd;
    }
  }
  if (TitleSelected && has(Field::T1)) {
    line(Field::T1, prefix);
    lineIf(Field::T2, prefix);
    lineIf(Field::T3, prefix);
  }
  if (PublisherSelected && has(Field::PB)) line(Field::PB, prefix);
  if (ClassSwitch && has(Field::CL)) line(Field::CL, prefix);
  if (SubjectSwitch && has(Field::SU)) line(Field::SU, prefix);
  if (DescriptorSwitch && has(Field::DE)) line(Field::DE, prefix);
  if (NotesSelected && has(Field::N1)) {
    for (Field note : kNotes) lineIf(note, prefix);
  }
  return out;
}

}  // namespace

std::string UserRecordText(const refdb::Record& record, char layout) {
  std::string out = "\r\n\r\n";
  out += layout == 'E' ? LayoutE(record) : LayoutAToD(record, layout);
  return out;
}

long WriteUserRecords(int key, char layout, app::TextFileWriter& out) {
  return WalkWholeKey(key, [&] {
    out.Write(UserRecordText(app::RecordBuffer, layout));
    return true;
  });
}

long WriteUserSelected(std::string_view digits, char sortDigit, char layout,
                       app::TextFileWriter& out, refdb::ProgressObserver* observer) {
  const int key = UserSortKey(sortDigit);
  if (key == 0) return -1;
  ClearSelectionFlags();
  const std::string_view sortKind = UserSortKind(sortDigit);
  if (!sortKind.empty()) refdb::BuildSortIndex(sortKind, app::RecordBuffer, observer);
  SetSelectionFlags(digits);
  return WriteUserRecords(key, layout, out);
}

void UserSelectedExport() {
  ui::OpenWindow(2, 3, 21, 76, ui::Attribute(15, 1), ui::Attribute(7, 1), 1, 0x07, 2, 1);
  ++app::WindowCount;
  ui::TitleWindow(1, ui::Attribute(0, app::StatusBackground), " User-Selected Fields / Sort ");
  auto closeWindow = [] {
    HideCursor();
    ui::CloseWindow();
    --app::WindowCount;
  };
  ui::WriteWindow(2, 2, "This option allows you to select which fields to include in your output");
  ui::WriteWindow(3, 2, "file and further to select the field you want to use for sorting.");
  ui::WriteWindow(5, 2, "1 - Author");
  ui::WriteWindow(5, 15, "3 - Publisher");
  ui::WriteWindow(5, 35, "5 - Subject");
  ui::WriteWindow(5, 52, "7 - Notes ");
  ui::WriteWindow(6, 2, "2 - Title");
  ui::WriteWindow(6, 15, "4 - Classification");
  ui::WriteWindow(6, 35, "6 - Descriptors");
  ui::WriteWindow(8, 2, "Using the number to the left of each field shown above, select which to");
  ui::WriteWindow(9, 2, "include in your file (e.g., for author and title only, enter 12). The ");
  ui::WriteWindow(10, 2, "order of your #'s is not important. Fields appear in the order above.");
  ui::WriteWindow(11, 2, "Available formats ([E] recommended for subsequent word processing):");
  ui::WriteWindow(13, 2, "[A] No Labels. Fields flush left     [B] Fields indented under author ");
  ui::WriteWindow(14, 2, "[C] Labels. Fields flush left        [D] Author (only) indented");
  ui::WriteWindow(15, 2, "[E] Soft returns separate fields.  Hard return after PUBL and/or NOTE");

  ShowCursor();
  ui::WriteWindow(17, 2, "Do you want to continue with this option (y/n)? ");
  const ui::KeyCode go = ReadEchoedKeyAt(17, 50);
  if (go == 'N' || go == ui::KeyTerminate) return closeWindow();

  std::string digits;
  for (;;) {
    ui::WriteWindow(17, 2, app::Blanks(60));
    ui::WriteWindow(17, 2, "Enter field #'s: ");
    std::optional<std::string> typed = ReadLineAt(17, 20);
    if (!typed) return closeWindow();
    if (typed->empty()) continue;
    ui::WriteWindow(18, 2, "Use fields as entered above (Y/N/Q)? ");
    const ui::KeyCode answer = ReadEchoedKeyAt(18, 39);
    ui::WriteWindow(18, 2, app::Blanks(45));
    if (answer == 'Q' || answer == ui::KeyTerminate) return closeWindow();
    if (answer == 'Y') {
      digits = *typed;
      break;
    }
  }

  ClearSelectionFlags();
  ui::KeyCode sortDigit = 0;
  while (sortDigit < '1' || sortDigit > '5') {
    ui::WriteWindow(18, 2, app::Blanks(60));
    ui::WriteWindow(18, 2, "Sort output on field number (1 2 3 4 5): ");
    sortDigit = ReadEchoedKeyAt(18, 43, false);
    if (sortDigit == ui::KeyTerminate) return closeWindow();
  }
  HideCursor();
  const std::string_view sortKind = UserSortKind(static_cast<char>(sortDigit));
  if (!sortKind.empty()) SortIndex(sortKind);

  std::optional<std::string> name;
  for (;;) {
    ui::WriteWindow(18, 2, app::Blanks(70));
    ui::WriteWindow(18, 2, "Enter name for output file (RETURN = USERLIST.TXT): ");
    ShowCursor();
    name = ReadLineAt(18, 54);
    HideCursor();
    if (!name) return closeWindow();
    if (name->empty()) *name = UserListFileName;
    const std::string own = app::OwnFileBehind(*name);
    if (own.empty()) break;
    app::AlertChirp();
    ui::WriteWindow(18, 2, app::Blanks(70));
    ui::WriteWindow(18, 2, "That is " + own + ", KARD5's own file. Press any key to try again...");
    app::WaitForKey();
  }

  SetSelectionFlags(digits);

  ui::KeyCode layout = 0;
  while (layout < 'A' || layout > 'E') {
    ui::WriteWindow(18, 2, app::Blanks(70));
    ui::WriteWindow(18, 2, "Format (A, B, C, D or E): ");
    layout = ReadEchoedKeyAt(18, 29);
    if (layout == ui::KeyTerminate) return closeWindow();
  }

  app::TextFileWriter out(*name, app::TextFileWriter::Mode::Create);
  ui::OpenWindow(13, 35, 6, 40, ui::Attribute(15, 4), ui::Attribute(15, 4), 1, 0x07, 2, 1);
  ++app::WindowCount;
  ui::WriteWindow(2, 2, "Creating file: " + UpperName(*name));
  ui::WriteWindow(3, 2, "Fields: " + digits + "  Sort field: " + static_cast<char>(sortDigit));
  ui::TheConsole().Refresh();
  WriteUserRecords(UserSortKey(static_cast<char>(sortDigit)), static_cast<char>(layout), out);
  ui::CloseWindow();
  --app::WindowCount;
  out.Close();
}

}  // namespace exports
