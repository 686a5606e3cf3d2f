/*
 * Creates the output file for each whole-file listing, lets the matching report writer fill it and
 * then closes it. File names are used as given, so callers must do any confirmation or own-file
 * test beforehand.
 */
#include "export/listings.h"

#include "app/record_text.h"
#include "app/state.h"
#include "app/text_file.h"
#include "export/sort_window.h"
#include "report/listings.h"

namespace exports {

void ListByKey(int key, std::string_view mode, std::string_view fileName) {
  app::TextFileWriter out(fileName, app::TextFileWriter::Mode::Create);
  SortingWindow sorting;
  // The writer receives the address of `sorting`, so that window object has to exist for the whole
  // call.
  report::WriteListing(Reports(), key, mode, out, &sorting);
  out.Close();
}

void WriteDelimited(std::string_view fileName) {
  app::TextFileWriter out(fileName, app::TextFileWriter::Mode::Create);
  const report::DelimitedCounts counts = report::WriteDelimited(Reports(), out);
  // The program's current record number follows the loop, as it always has.
  if (counts.LastSlot > 0) app::CurrentRecordNumber = counts.LastSlot;
  out.Close();
}

void WriteTermList(std::string_view fileName) {
  app::TextFileWriter out(fileName, app::TextFileWriter::Mode::Create);
  report::WriteTermList(out);
  out.Close();
}

}  // namespace exports
