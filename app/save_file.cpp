/*
 * Sends the record in app::RecordBuffer along one of two paths. The disk path writes the
 * switch-governed record text through a TextFileWriter; the print path builds lines with
 * PrintedRecordLines and hands them to app::PrintLines. Both senders read the shared buffer, so it
 * must hold the wanted record before either is called.
 */
#include "app/save_file.h"

#include <algorithm>
#include <string>

#include "app/dialogs.h"
#include "app/own_files.h"
#include "app/printer.h"
#include "app/record_text.h"
#include "app/state.h"
#include "app/text_file.h"
#include "app/window.h"
#include "ui/console.h"
#include "ui/window.h"

namespace exports {

using refdb::Field;

void SendToSaveFile() {
  // Asked before the writer is constructed, because opening in append mode would already create
  // the file.
  if (app::RefuseOwnFile(SaveFileName)) return;
  // Append mode creates the file when it does not exist yet.
  app::TextFileWriter saveFile(SaveFileName, app::TextFileWriter::Mode::Append);
  app::Window note(5, 45, 3, 25, app::RedPanel);
  ui::WriteWindow(1, 2, "Writing to QUERY.TXT");
  ui::TheConsole().Delay(500);
  WriteRecordText("None", saveFile);
  // Closing here drains the gathered text while the note is still up; left to the destructor, the
  // box would vanish before the entry was written.
  saveFile.Close();
  note.Close();
}

std::vector<std::string> PrintedRecordLines(const refdb::Record& record) {
  std::vector<std::string> lines;
  auto text = [&record](Field field) { return std::string(refdb::FieldView(record, field)); };
  // An empty field adds no line at all, so its label is dropped with it and the lines below move
  // up.
  auto addIf = [&](std::string_view prefix, Field field) {
    std::string value = text(field);
    if (!value.empty()) lines.push_back(std::string(prefix) + value);
  };
  lines.emplace_back();
  lines.push_back(text(Field::A1));
  addIf("     ", Field::A2);
  addIf("     ", Field::T1);
  addIf("", Field::T2);
  addIf("", Field::T3);
  addIf("", Field::PB);
  lines.emplace_back();
  addIf("Class: ", Field::CL);
  addIf(" Subj: ", Field::SU);
  addIf(" Desc: ", Field::DE);
  addIf(" Note: ", Field::N1);
  for (Field note : {Field::N2, Field::N3, Field::N4, Field::N5, Field::N6}) addIf("       ", note);
  lines.emplace_back();
  return lines;
}

namespace {

// The printer box: "Error!  " and what went wrong, wide enough for the print command's own
// words.
void PrinterErrorBox(std::string_view problem) {
  const std::string first = "Error!  " + std::string(problem);
  // Four columns more than the text, held between 30 and 74: "Error!  Printer not ready." has 26
  // characters and gives exactly 30, while a text of 70 or more gets 74.
  const int width = std::min(74, std::max(30, static_cast<int>(first.size()) + 4));
  app::Window box(5, 5, 4, width, app::RedBox);
  app::AlertChirp();
  ui::WriteWindow(1, 2, first);
  ui::WriteWindow(2, 2, "Press any key to continue");
  app::WaitForKey();
}

}  // namespace

void PrintRecord(std::int32_t /*recordNumber*/) {
  if (!app::PrinterReady(0)) {
    PrinterErrorBox("Printer not ready.");
    return;
  }
  const app::PrintResult printed = app::PrintLines(PrintedRecordLines(app::RecordBuffer));
  switch (printed.Result) {
    // The command may still fail to start between the test and the print.
    case app::PrintResult::Outcome::NotStarted: PrinterErrorBox("Printer not ready."); break;
    case app::PrintResult::Outcome::Failed: PrinterErrorBox(printed.Message); break;
    case app::PrintResult::Outcome::Printed:
    case app::PrintResult::Outcome::Abandoned: break;
  }
}

}  // namespace exports
