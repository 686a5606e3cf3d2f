#include "export/line_lists.h"

#include "app/dialogs.h"
#include "app/own_files.h"
#include "app/state.h"
#include "export/key_walk.h"
#include "export/line_input.h"
#include "export/sort_window.h"
#include "refdb/rebuild.h"
#include "ui/console.h"
#include "ui/window.h"

namespace exports {

using refdb::Field;

namespace {

// The first n characters of a field.
std::string Cut(const refdb::Record& record, Field field, std::size_t n) {
  return std::string(refdb::FieldView(record, field).substr(0, n));
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The first n characters and `mark` when the field was longer.
std::string Marked(const refdb::Record& record, Field field, std::size_t n, std::string_view mark) {
  std::string text = Cut(record, field, n);
  if (refdb::FieldView(record, field).size() > n) text += mark;
  return text;
}

bool IsBriefKind(std::string_view kind) { return kind == "TI" || kind == "SU" || kind == "AU"; }

constexpr std::string_view kScreenMark = " \xAF";  // " »"
constexpr std::string_view kDiskMark = "...";

}  // namespace

std::string_view ListSortKind(std::string_view kind) {
  if (kind == "AT" || kind == "AU") return "AT";
  if (kind == "CA") return "CA";
  return {};
}

std::string_view LineListHeading(std::string_view kind) {
  if (kind == "AT") return "Author                   Title                              Class";
  if (kind == "CA") return "Class                          Author                Title";
  if (kind == "TI") return "Title                                            Author";
  if (kind == "SU") return "Subject                             Title (abbr)";
  if (kind == "AU") return "author                                           Title (abbr)";
  return {};
}

std::string LineListLine(std::string_view kind, const refdb::Record& record) {
  if (kind == "AT")
    return Padded(Cut(record, Field::A1, 23), 23) + "  " + Padded(Cut(record, Field::T1, 33), 33) +
           "  " + Cut(record, Field::CL, 20);
  if (kind == "CA")
    return Padded(Cut(record, Field::CL, 30), 30) + " " + Padded(Cut(record, Field::A1, 20), 20) +
           "  " + Cut(record, Field::T1, 26);
  if (kind == "TI")
    return Padded(Cut(record, Field::T1, 45), 45) + "  " + Marked(record, Field::A1, 20, kDiskMark);
  if (kind == "SU")
    return Padded(Cut(record, Field::SU, 30), 33) + "  " + Marked(record, Field::T1, 40, kDiskMark);
  if (kind == "AU")
    return Padded(Cut(record, Field::A1, 45), 45) + "  " + Marked(record, Field::T1, 28, kDiskMark);
  return {};
}

std::string BriefScreenLine(std::string_view kind, const refdb::Record& record) {
  if (kind == "TI")
    return Padded(Marked(record, Field::T1, 40, kScreenMark), 45) +
           Marked(record, Field::A1, 22, kScreenMark);
  if (kind == "SU")
    return Padded(Cut(record, Field::SU, 30), 33) + Marked(record, Field::T1, 38, kScreenMark);
  if (kind == "AU")
    return Padded(Marked(record, Field::A1, 40, kScreenMark), 45) +
           Marked(record, Field::T1, 25, kScreenMark);
  return {};
}

long WriteLineListBody(std::string_view kind, int key, app::TextFileWriter& out) {
  out.WriteLine(LineListHeading(kind));
  out.WriteLine();
  return WalkFromBlank(key, [&] {
    out.WriteLine(LineListLine(kind, app::RecordBuffer));
    return true;
  });
}

long WriteLineListTo(std::string_view kind, int key, app::TextFileWriter& out,
                     refdb::ProgressObserver* observer) {
  const std::string_view sortKind = ListSortKind(kind);
  if (!sortKind.empty()) refdb::BuildSortIndex(sortKind, app::RecordBuffer, observer);
  return WriteLineListBody(kind, key, out);
}

namespace {

// The file behind the "Writing NAME" box.
void LineListToDisk(std::string_view kind, int key, std::string_view fileName) {
  if (app::RefuseOwnFile(fileName)) return;
  ui::OpenWindow(13, 51, 5, 25, ui::Attribute(15, 4), ui::Attribute(15, 4), 1, 0x07, 2, 1);
  ++app::WindowCount;
  ui::WriteWindow(2, 2, "Writing " + UpperName(fileName));
  ui::TheConsole().Refresh();
  app::TextFileWriter out(fileName, app::TextFileWriter::Mode::Create);
  WriteLineListBody(kind, key, out);
  out.Close();
  ui::CloseWindow();
  --app::WindowCount;
}

// True for S at "Send to [S]creen or [D]isk (S/D)? ".
bool AskForScreen() {
  ui::OpenWindow(10, 10, 5, 43, ui::Attribute(15, 4), ui::Attribute(15, 4), 1, 0x07, 2, 1);
  ++app::WindowCount;
  ui::WriteWindow(2, 2, "Send to [S]creen or [D]isk (S/D)? ");
  ShowCursor();
  const ui::KeyCode key = ReadUpperKeyAt(2, 36);
  HideCursor();
  ui::CloseWindow();
  --app::WindowCount;
  return key == 'S';
}

}  // namespace

void BriefListOnScreen(std::string_view kind, int key) {
  std::string_view title = kind == "TI"   ? " Title List (Brief) "
                           : kind == "SU" ? " Subject List "
                                          : "  Author List (Brief) ";
  std::string_view heading =
      kind == "TI"   ? "Title (abbr)                                  author (abbr)"
      : kind == "SU" ? "SUBJECT                          Title (Abbr)"
                     : "Author (Abbr)                                  Title (abbr)";
  ui::OpenWindow(2, 2, 22, 77, ui::Attribute(15, 1), ui::Attribute(7, 1), 1, 0x07, 2, 1);
  ++app::WindowCount;
  const std::uint8_t titleAttr = ui::Attribute(0, app::StatusBackground);
  ui::TitleWindow(1, titleAttr, title);
  ui::TitleWindow(3, titleAttr, " \xAF = truncated ");
  ui::WriteWindow(2, 2, heading);
  auto clearPage = [] {
    for (int row = 4; row <= 20; ++row) ui::WriteWindow(row, 2, app::Blanks(74));
  };
  clearPage();
  int row = 4;
  bool quit = false;
  WalkFromBlank(key, [&] {
    if (row > 18) {
      ui::TitleWindow(5, titleAttr, " Q to Quit, any other key to continue ");
      const ui::KeyCode answer = app::ReadKey();
      if (answer == 'Q' || answer == 'q' || answer == ui::KeyTerminate) {
        quit = true;
        return false;
      }
      clearPage();
      row = 4;
    }
    ui::WriteWindow(row, 2, BriefScreenLine(kind, app::RecordBuffer));
    ++row;
    return true;
  });
  if (!quit) {
    ui::TitleWindow(5, titleAttr, " End of File.  Any key to continue... ");
    app::WaitForKey();
  }
  ui::CloseWindow();
  --app::WindowCount;
}

void WriteLineList(std::string_view kind, int key, std::string_view fileName) {
  if (LineListHeading(kind).empty()) return;
  const std::string_view sortKind = ListSortKind(kind);
  if (!sortKind.empty()) SortIndex(sortKind);
  if (IsBriefKind(kind) && AskForScreen()) {
    BriefListOnScreen(kind, key);
    return;
  }
  LineListToDisk(kind, key, fileName);
}

}  // namespace exports
