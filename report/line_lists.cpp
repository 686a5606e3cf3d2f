/*
 * Turns database records into fixed-width text lines, one per record, for disk lists and for the
 * screen. A two-letter kind text picks the heading, the column layout and whether a sort index
 * must be refilled first. WriteLineList does that refill and hands over to WriteLineListBody,
 * whose walk reads each record into the shared context buffer before its line is built.
 * BriefScreenLine is a separate layout that the disk path does not use.
 */
#include "report/line_lists.h"

#include "refdb/rebuild.h"
#include "report/record_walk.h"

namespace report {

using refdb::Field;

namespace {

// The first n characters of a field.
std::string Cut(const refdb::Record& record, Field field, std::size_t n) {
  return std::string(refdb::FieldView(record, field).substr(0, n));
}

// Pads but does not cut: a text longer than width would push the next column to the right, so
// callers cut it first.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The first n characters and `mark` when the field was longer.
std::string Marked(const refdb::Record& record, Field field, std::size_t n, std::string_view mark) {
  // The mark comes on top of the n characters: with n = 20 and "..." a field of 25 gives 23
  // characters, while one of exactly 20 stays bare.
  std::string text = Cut(record, field, n);
  if (refdb::FieldView(record, field).size() > n) text += mark;
  return text;
}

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
  // 40 characters plus the two-byte mark make 42, so padding to 45 leaves at least three blanks
  // before the author.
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

long WriteLineListBody(const Context& context, std::string_view kind, int key, TextSink& out) {
  out.WriteLine(LineListHeading(kind));
  out.WriteLine();
  // The walk refills context.Buffer before each call, so the line has to be built inside the
  // visitor.
  return WalkFromBlank(key, context.Buffer, [&] {
    out.WriteLine(LineListLine(kind, context.Buffer));
    return true;
  });
}

long WriteLineList(const Context& context, std::string_view kind, int key, TextSink& out,
                   refdb::ProgressObserver* observer) {
  const std::string_view sortKind = ListSortKind(kind);
  // The refill must come before the walk, which would otherwise follow whatever order the index
  // last held.
  if (!sortKind.empty()) refdb::BuildSortIndex(sortKind, context.Buffer, observer);
  return WriteLineListBody(context, kind, key, out);
}

}  // namespace report
