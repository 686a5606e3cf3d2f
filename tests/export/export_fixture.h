// The fixture of the export tests: the record screen fixture (fresh temporary directory, fresh
// database, headless console, program state at its start values, all three record text
// switches on) plus a small database of awkward records, the lines each record gives in the
// listings, and the two windows the main loop has open when the export menu is called.
//
// The stored records, in record-number order:
//   1  Knuth: every group filled, two authors, two titles, a note in N3 with a u-umlaut
//   2  deleted; key 2 still holds a stale entry for it, so walks must pass it over
//   3  no A1 (only A2), T1 and T3 without T2, no subject, a note only in N2
//   4  double quotes in most fields; A1 begins with '"', which packs below a blank
//   5  every field at its maximum length
//   6  A1 begins with A-umlaut (packs below a blank), T1 with U-umlaut
//   7  Adams: short fields, two descriptors
// Sort index "AT" in key order: 6, 4, 7, 1, 5, 3 (from one blank on: 7, 1, 5, 3).
#pragma once

#include <string>
#include <vector>

#include "app/record_text.h"
#include "app/state.h"
#include "app/text_file.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/keys.h"
#include "tests/screens/screen_fixture.h"
#include "ui/window.h"

namespace exporttest {

using refdb::Field;
using Lines = std::vector<std::string>;

inline const std::string kLongA1 = "Long" + std::string(66, 'a');
inline const std::string kLongA2 = "Second" + std::string(64, 'b');
inline const std::string kLongT1 = "Title" + std::string(65, 't');
inline const std::string kLongT2 = "Sub" + std::string(67, 'u');
inline const std::string kLongT3 = "Third" + std::string(65, 'v');
inline const std::string kLongPB = "Press" + std::string(65, 'p');
inline const std::string kLongCL = "CL" + std::string(38, '9');
inline const std::string kLongSU = "Subject" + std::string(23, 's');
inline const std::string kLongDE = "long" + std::string(56, 'd');
inline std::string LongNote(int n) { return "Note" + std::to_string(n) + std::string(65, 'n'); }

// Lines joined with CR LF after each.
inline std::string Crlf(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

class ExportTest : public screentest::ScreenTest {
 protected:
  void StoreAwkwardRecords() {
    Store({{Field::A1, "Knuth, Donald E."}, {Field::A2, "Patashnik, O."},
           {Field::T1, "The art of computer programming"}, {Field::T2, "Volume 1"},
           {Field::PB, "Addison-Wesley, 1968"}, {Field::CL, "QA76.6 .K64"},
           {Field::SU, "Algorithms"}, {Field::DE, "lists, trees; sorting"},
           {Field::N1, "Classic"}, {Field::N3, "M\x81nchen copy"}});
    const std::int32_t gone = Store({{Field::A1, "Zed, Deleted"}, {Field::T1, "Gone"},
                                     {Field::SU, "Gone"}, {Field::DE, "gone"}});
    Store({{Field::A2, "Second, Only"}, {Field::T1, "Untitled \"draft\""},
           {Field::T3, "third line"}, {Field::N2, "note two"}});
    Store({{Field::A1, "\"Quoted\" Author"}, {Field::T1, "A \"quoted\" title"},
           {Field::PB, "Press \"X\""}, {Field::CL, "C\"1"}, {Field::SU, "Quote\"s"},
           {Field::DE, "quotes"}, {Field::N1, "say \"hi\""}});
    Store({{Field::A1, kLongA1}, {Field::A2, kLongA2}, {Field::T1, kLongT1},
           {Field::T2, kLongT2}, {Field::T3, kLongT3}, {Field::PB, kLongPB},
           {Field::CL, kLongCL}, {Field::SU, kLongSU}, {Field::DE, kLongDE},
           {Field::N1, LongNote(1)}, {Field::N2, LongNote(2)}, {Field::N3, LongNote(3)},
           {Field::N4, LongNote(4)}, {Field::N5, LongNote(5)}, {Field::N6, LongNote(6)}});
    Store({{Field::A1, "\x8Erger, Hans"}, {Field::T1, "\x9A" "ber Alles"},
           {Field::SU, "Psychology"}, {Field::DE, "computers"}});
    Store({{Field::A1, "Adams, Ann"}, {Field::T1, "Databases"}, {Field::CL, "QA76.9"},
           {Field::SU, "Computing"}, {Field::DE, "computers databases"}});
    // Deleted last, so that no later add takes its slot again.
    Remove(gone);
    recstore::KeyInsert(refdb::Database, refdb::TitleKeyNumber, gone, "GONE");
  }

  // The logo window and the main menu window, as the main loop leaves them for a screen.
  void OpenMainMenuWindows() {
    ui::OpenWindow(2, 3, 9, 75, {0x3F, 0x33, 1, 0x07, 2, 0});
    ui::OpenWindow(12, 10, 12, 62, {0x1F, 0x17, 4, 0x07, 2, 0});
    app::WindowCount = 2;
    screenWithMenu_ = ui::TheConsole().ScreenText();
  }
  // The screen as OpenMainMenuWindows left it.
  std::string screenWithMenu_;
};

// The plain record texts (full listing, class switch on and the other two as at start).
inline const Lines kPlain1 = {"", "Knuth, Donald E.", "Patashnik, O.",
                              "     The art of computer programming", "Volume 1",
                              "Addison-Wesley, 1968", "", "     QA76.6 .K64", "     Algorithms",
                              "     lists, trees; sorting", "     Classic",
                              "     M\x81nchen copy", ""};
inline const Lines kPlain3 = {"", "     Untitled \"draft\"", "third line", "", "     note two", ""};
inline const Lines kPlain4 = {"", "\"Quoted\" Author", "     A \"quoted\" title", "Press \"X\"", "",
                              "     C\"1", "     Quote\"s", "     quotes", "     say \"hi\"", ""};
inline const Lines kPlain5 = {"", kLongA1, kLongA2, "     " + kLongT1, kLongT2, kLongT3, kLongPB,
                              "", "     " + kLongCL, "     " + kLongSU, "     " + kLongDE,
                              "     " + LongNote(1), "     " + LongNote(2), "     " + LongNote(3),
                              "     " + LongNote(4), "     " + LongNote(5), "     " + LongNote(6),
                              ""};
inline const Lines kPlain6 = {"", "\x8Erger, Hans", "     \x9A" "ber Alles", "", "     Psychology",
                              "     computers", ""};
inline const Lines kPlain7 = {"", "Adams, Ann", "     Databases", "", "     QA76.9",
                              "     Computing", "     computers databases", ""};

// Several records' lines in the order given, as one file.
inline std::string Listing(std::initializer_list<const Lines*> records) {
  std::string text;
  for (const Lines* lines : records) text += Crlf(*lines);
  return text;
}

}  // namespace exporttest
