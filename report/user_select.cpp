/*
 * Writes the export in which the user picks the fields, the order and one of five layouts. The
 * digits become flags in the shared context, the sort digit becomes a key and perhaps a refill of
 * the sort index, and the walk then formats each record by those flags. The flags are split:
 * author, title, publisher and notes are in the selection, while class, subject and descriptor use
 * the record text switches. WriteUserRecords takes flags and index as they stand, so
 * WriteUserSelected prepares both first.
 */
#include "report/user_select.h"

#include <utility>

#include "refdb/keys.h"
#include "refdb/rebuild.h"
#include "report/record_walk.h"

namespace report {

using refdb::Field;

// Covers the ASCII ranges ! to /, : to @ and [ to `. Braces, the bar and the tilde (123 to 126)
// are not counted, nor are bytes from 128 up.
bool IsPunctuation(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96);
}

// The context holds references, so this changes the program's shared flags although the context
// itself is const.
void ClearSelectionFlags(const Context& context) {
  context.Selection = FieldSelection{};
  context.Switches.Class = context.Switches.Subject = context.Switches.Descriptor = false;
}

void SetSelectionFlags(const Context& context, std::string_view digits) {
  ClearSelectionFlags(context);
  FieldSelection& selection = context.Selection;
  RecordTextSwitches& switches = context.Switches;
  // Order and repeats do not matter and other characters are skipped: "1461" selects author, class
  // and descriptor.
  for (char digit : digits) {
    switch (digit) {
      case '1': selection.Author = true; break;
      case '2': selection.Title = true; break;
      case '3': selection.Publisher = true; break;
      case '4': switches.Class = true; break;
      case '5': switches.Subject = true; break;
      case '6': switches.Descriptor = true; break;
      case '7': selection.Notes = true; break;
      default: break;
    }
  }
}

// Has to agree with UserSortKey: a digit given a sort kind here must lead to the sort key there,
// or the refilled index would not be the one walked.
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
    // 0 stands for no key; WriteUserSelected turns it into its -1 result.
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
  // "Press" becomes "Press." while "(2nd ed.)" stays as it is. An empty text would become a lone
  // period, so the callers test the field first.
  std::string result(text);
  if (result.empty() || !IsPunctuation(result.back())) result += '.';
  return result;
}

// Runs the fields together as a paragraph. Author and title add no line end of their own; the
// publisher and the notes do, so the result may stop in the middle of a line.
std::string LayoutE(const refdb::Record& record, const FieldSelection& selection,
                    const RecordTextSwitches& switches) {
  std::string out;
  auto has = [&](Field field) { return !Text(record, field).empty(); };
  if (selection.Author && has(Field::A1)) {
    out += '\t';
    if (has(Field::A2)) {
      out += Text(record, Field::A1);
      out += ' ';
      out += WithPeriod(Text(record, Field::A2));
    } else {
      out += WithPeriod(Text(record, Field::A1));
    }
  }
  if (selection.Title && has(Field::T1)) {
    // T3 belongs to the paragraph only behind a T2.
    std::string_view last = Text(record, Field::T1);
    // `last` is the part that gets the period, and parts before it move into `titles`. T1 "a", T2
    // "b", T3 "c" give " a b c."; T1 alone gives " a.".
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
  if (selection.Publisher && has(Field::PB)) {
    out += ' ';
    out += WithPeriod(Text(record, Field::PB));
    out += kLineEnd;
  }
  const std::pair<bool, Field> singles[] = {{switches.Class, Field::CL},
                                            {switches.Subject, Field::SU},
                                            {switches.Descriptor, Field::DE}};
  for (const auto& [selected, field] : singles) {
    if (selected && has(field)) {
      out += ' ';
      out += Text(record, field);
    }
  }
  if (selection.Notes && has(Field::N1)) {
    // Ends the line in progress. Straight after a publisher, which has already ended its line,
    // this leaves an empty line before the notes.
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

// Writes one field per line. B puts the authors flush and indents the rest by four blanks, D
// indents the authors and leaves the rest flush, C puts the field's label in front instead. Any
// other letter is laid out as A, with nothing indented.
std::string LayoutAToD(const refdb::Record& record, char layout, const FieldSelection& selection,
                       const RecordTextSwitches& switches) {
  std::string out;
  const bool labelled = layout == 'C';
  std::string prefix = layout == 'B' ? "    " : "";
  // Does not test the field, so callers check it first or go through lineIf; an empty one would
  // leave a bare label or indent.
  auto line = [&](Field field, std::string_view lead) {
    out += labelled ? refdb::InfoOf(field).ExportLabel : lead;
    out += Text(record, field);
    out += kLineEnd;
  };
  auto lineIf = [&](Field field, std::string_view lead) {
    if (!Text(record, field).empty()) line(field, lead);
  };
  auto has = [&](Field field) { return !Text(record, field).empty(); };

  if (selection.Author && has(Field::A1)) {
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
  if (selection.Title && has(Field::T1)) {
    line(Field::T1, prefix);
    lineIf(Field::T2, prefix);
    // Unlike in layout E, a T3 is written here even when T2 is empty.
    lineIf(Field::T3, prefix);
  }
  if (selection.Publisher && has(Field::PB)) line(Field::PB, prefix);
  if (switches.Class && has(Field::CL)) line(Field::CL, prefix);
  if (switches.Subject && has(Field::SU)) line(Field::SU, prefix);
  if (switches.Descriptor && has(Field::DE)) line(Field::DE, prefix);
  // N1 decides for the whole group: without it the later notes are left out, as in layout E.
  if (selection.Notes && has(Field::N1)) {
    for (Field note : kNotes) lineIf(note, prefix);
  }
  return out;
}

}  // namespace

std::string UserRecordText(const refdb::Record& record, char layout,
                           const FieldSelection& selection, const RecordTextSwitches& switches) {
  // These two line ends close a line that the record before may have left open in layout E, and
  // separate the records.
  std::string out = "\r\n\r\n";
  out += layout == 'E' ? LayoutE(record, selection, switches)
                       : LayoutAToD(record, layout, selection, switches);
  return out;
}

long WriteUserRecords(const Context& context, int key, char layout, TextSink& out) {
  // Walks from the key's first entry, so records whose key text is empty are included, which the
  // walk from a blank would pass over.
  return WalkWholeKey(key, context.Buffer, [&] {
    out.Write(UserRecordText(context.Buffer, layout, context.Selection, context.Switches));
    return true;
  });
}

long WriteUserSelected(const Context& context, std::string_view digits, char sortDigit,
                       char layout, TextSink& out, refdb::ProgressObserver* observer) {
  const int key = UserSortKey(sortDigit);
  // Leaves before the flags, the index or the output are touched; -1 tells an unknown sort digit
  // from a walk that wrote 0 records.
  if (key == 0) return -1;
  ClearSelectionFlags(context);
  const std::string_view sortKind = UserSortKind(sortDigit);
  if (!sortKind.empty()) refdb::BuildSortIndex(sortKind, context.Buffer, observer);
  SetSelectionFlags(context, digits);
  return WriteUserRecords(context, key, layout, out);
}

}  // namespace report
