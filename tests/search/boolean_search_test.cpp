// The Boolean descriptor search: the query window
// and its refusal, the scan with C, S, P, E, D and Q, the end of the file, and a key pressed
// between matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/boolean_search.h"
#include "search/match_view.h"
#include "search/search_menu.h"
#include "tests/search/search_fixture.h"

namespace search {
namespace {

using namespace ui;
using refdb::Field;

// ----- the search -----

class BooleanSearchTest : public searchtest::SearchTest {
 protected:
  // Slots 1 to 5, slot 3 deleted. COMPUTER AND SOFTWARE matches 1 and 4 (and 3 if it were
  // live); COMPUTER NOT SOFTWARE matches only 5, the last slot.
  void StoreComputing() {
    // Slots are numbered in the order of these calls, and the checks on CurrentRecordNumber depend
    // on it. Remove(3) comes last, when records 4 and 5 already have their numbers.
    Store({{Field::A1, "One"}, {Field::DE, "computers software"}});
    Store({{Field::A1, "Two"}, {Field::DE, "hardware"}});
    Store({{Field::A1, "Three"}, {Field::DE, "computer software"}});
    // COMPUTER is found inside MICROCOMPUTERS, so this record shows that a term matches part of a
    // word.
    Store({{Field::A1, "Four"}, {Field::DE, "microcomputers, software"}});
    Store({{Field::A1, "Five"}, {Field::DE, "computer"}});
    Remove(3);
  }
  void ExpectShown(const char* author) {
    // The blank after the name closes the prefix, so a longer name that begins with the same
    // letters does not pass.
    const std::string line = std::string(" │ Auth:") + author + " ";
    EXPECT_EQ(TrimmedRow(4).substr(0, line.size()), line);
    EXPECT_EQ(TrimmedRow(25), Bar(ContinueBar));
  }
  void ExpectEndOfFile() {
    // The notice is a box laid over part of the scan screen, so its text is looked for within row
    // 3 instead of comparing the whole row.
    EXPECT_NE(TrimmedRow(3).find("│End of File Reached      │"), std::string::npos) << TrimmedRow(3);
    EXPECT_EQ(TrimmedRow(25).substr(0, 5), " KARD");  // the status line is back
  }
  void ExpectMenuAgain() {
    // Two windows remain once SearchMenu() has returned, so three means that only the menu was
    // opened on top of them. A search that left its own window open would make it four.
    EXPECT_EQ(app::WindowCount, 3);
    EXPECT_EQ(AttrAt(14, 20), 0x70);
  }
};

TEST_F(BooleanSearchTest, AQueryWithoutAConnectorIsRefusedAndAskedAgain) {
  // The refusal is up only during a pause of 1400 and is gone before the next key is read, so a
  // step queued with At would come too late. The fixture copies the screen at the pause instead.
  search_->SnapshotAtDelays({1400});
  // Type, Keys, Search and At only queue the script. It runs inside SearchMenu() at the end of the
  // test, each At after the keys queued before it, so totals for the whole run are checked after
  // that call.
  Type("b");
  At([&] {
    EXPECT_EQ(Rows(18, 24),
              "  ┌─────────────────────────────────────────────────────────────────────────┐\n"
              "  │Enter search below using the AND, OR, or NOT connector. Use single word  │\n"
              "  │terms in your search and only 1 connector (e.g., Computer AND software). │\n"
              "  │                                                                         │\n"
              "  │Query >>                                                                 │\n"
              "  └─────────────────────────────────────────────────────────────────────────┘\n"
              "\n");
    // The run covers columns 3 to 79: 10 cells of border and label, the 60 cells of the input
    // field, 5 cells up to the right border and 2 of shadow, 77 in all.
    EXPECT_EQ(AttrRun(22, 3, 77, {{0x1F, 'w'}, {0x70, 'h'}, {0x07, 's'}}),
              std::string(10, 'w') + std::string(60, 'h') + std::string(5, 'w') + "ss");
  });
  Type("computer software");
  Keys({KeyEnter});
  At([&] {
    // Asked again: the help lines, blank rows and the empty field.
    EXPECT_EQ(TrimmedRow(22), "  │Query >>                                                                 │");
    // This must be an assertion, because the next check reads element 0. A count of one also shows
    // that the query was refused once.
    ASSERT_EQ(search_->Snapshots().size(), 1u);
    EXPECT_EQ(Snap(search_->Snapshots()[0], 22, 22),
              "  │Error! Search query MUST contain AND OR or NOT connector                 │\n");
    const std::vector<ToneRecord> beep = {{300, 5}, {700, 8}, {200, 5}};
    EXPECT_EQ(console_->Tones(), beep);
  });
  Keys({KeyEsc});  // an empty query ends the search
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
}

TEST_F(BooleanSearchTest, ShowsEachMatchInRecordOrderUntilTheEndOfTheFile) {
  StoreComputing();
  Search("b", "computer and software");  // typed in lower case
  At([&] {
    EXPECT_EQ(Rows(1, 25),
              "\n"
              " ┌────────────────────────────────────────────────────────────────────────────┐\n"
              " │                                                                            │\n"
              " │ Auth:One                                                                   │\n"
              " │     :                                                                      │\n"
              " │                                                                            │\n"
              " │ Titl:                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │                                                                            │\n"
              " │ Publ:                                                                      │\n"
              " │Class:                                                                      │\n"
              " │ Subj:                                                                      │\n"
              " │ Desc:computers software                                                    │\n"
              " │                                                                            │\n"
              " │ Note:                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │     :                                                                      │\n"
              " │                                                                            │\n"
              " └────────────────────────────────────────────────────────────────────────────┘\n"
              "\n"
              " [C]ontinue search   [E]dit    [D]elete   [S]end to Disk   [P]rint     [Q]uit\n");
    // The frame light grey on blue, the text white on blue, the bar in the status colours.
    const std::map<std::uint8_t, char> legend = {{0x1F, 'w'}, {0x17, 'l'}, {0x30, 's'}};
    EXPECT_EQ(AttrRun(2, 2, 78, legend), std::string(78, 'l'));
    // Border, blank and "Desc:" take 7 cells. The 23 after them reach five cells past the 18
    // characters of text, so the blank part of the field must have the text colour too.
    EXPECT_EQ(AttrRun(14, 2, 30, legend), std::string(7, 'l') + std::string(23, 'w'));
    EXPECT_EQ(AttrRun(25, 1, 80, legend), std::string(80, 's'));
    EXPECT_EQ(app::CurrentRecordNumber, 1);
  });
  Type("x");  // not a key of the bar
  At([&] { EXPECT_EQ(app::CurrentRecordNumber, 1); });
  Type("c");
  At([&] {
    ExpectShown("Four");  // 2 does not match, 3 is deleted
    EXPECT_EQ(app::CurrentRecordNumber, 4);
  });
  Type("C");  // 5 does not match and is the last record
  At([&] { ExpectEndOfFile(); });
  // The notice takes a key for itself: x closes it without reaching the menu, and the q after it
  // leaves the menu.
  Type("x");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
  EXPECT_EQ(app::WindowCount, 2);
}

TEST_F(BooleanSearchTest, TheCounterShowsTheNumberOfTheRecordBeingExamined) {
  StoreComputing();
  // At the fourth test for a key the screen shows 3, the deleted slot. It is counted like the
  // others although it cannot match.
  search_->AtPoll(4, [&] {
    EXPECT_EQ(Rows(3, 4),
              " │ Query: COMPUTER NOT SOFTWARE          Type: Boolean / Descriptor           │\n"
              " │ Records examined: 3                                                        │\n");
    EXPECT_EQ(TrimmedRow(25), " Press any key to abort search and return to Main menu...");
  });
  Search("b", "Computer NOT software");
  At([&] { ExpectShown("Five"); });
  Type("q");
  At([&] {
    ExpectMenuAgain();
    EXPECT_EQ(TrimmedRow(25).substr(0, 5), " KARD");
  });
  Type("q");
  SearchMenu();
  // One test for a key was made per slot, the deleted one included. Waiting in the match view adds
  // none.
  EXPECT_EQ(search_->Polls(), 5);
}

TEST_F(BooleanSearchTest, AfterSendAndPrintTheSameRecordComesUpAgain) {
  StoreComputing();
  UsePrinterFile();
  Search("b", "computer and software");
  Type("s");
  At([&] {
    ExpectShown("One");
    // The saved form has no labels, and an empty title or publisher leaves no line. The printed
    // form below puts "Desc:" before the descriptors.
    EXPECT_EQ(File("QUERY.TXT"), "\r\nOne\r\n\r\n     computers software\r\n\r\n");
  });
  Type("p");
  At([&] {
    ExpectShown("One");
    EXPECT_EQ(File("PRINTED.TXT"), "\r\nOne\r\n\r\n Desc: computers software\r\n\r\n");
  });
  // S and P leave the scan's place unchanged: C moves on from record 1 and passes 2 and 3 to reach
  // 4.
  Type("c");
  At([&] { ExpectShown("Four"); });
  Type("q");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
}

TEST_F(BooleanSearchTest, ADeletedRecordIsPassedOverAndSoIsAnEditedOneThatNoLongerMatches) {
  StoreComputing();
  Search("b", "computer and software");
  Type("d");
  Type("y");  // record 1 deleted: the scan goes on with the next record
  At([&] { ExpectShown("Four"); });
  Type("e");
  // The editor opens on the first author line. Eight steps down lead past the second author line,
  // three title lines, publisher, class and subject to the descriptors.
  for (int i = 0; i < 8; ++i) Keys({KeyDown});
  // The editor overwrites. The old text has 24 characters, so the 8 of "hardware" need 16 blanks
  // after them, or "puters, software" would stay in the field.
  Type("hardware" + std::string(16, ' '));  // over "microcomputers, software"
  Keys({KeyEsc});
  Type("y");
  At([&] { ExpectEndOfFile(); });  // record 4 no longer matches; 5 never did
  Type("x");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
  EXPECT_FALSE(refdb::RecordIsLive(Stored(1)));
  EXPECT_EQ(StoredField(4, Field::DE), "hardware");
}

TEST_F(BooleanSearchTest, AnEditedRecordThatStillMatchesComesUpAgain) {
  StoreComputing();
  Search("b", "computer and software");
  Type("e");
  Type("Uno");  // over "One"
  // Esc leaves the editor and y confirms saving. Only the author has changed, so the descriptors
  // still satisfy the query when the record is tested again.
  Keys({KeyEsc});
  Type("y");
  At([&] { ExpectShown("Uno"); });
  Type("q");
  At([&] { ExpectMenuAgain(); });
  Type("q");
  SearchMenu();
}

TEST_F(BooleanSearchTest, SendOnTheLastRecordEndsWithTheEndOfFile) {
  StoreComputing();
  Search("b", "computer not software");
  At([&] { ExpectShown("Five"); });
  // On the last slot S does not bring the record up again as it does on record 1: the file is
  // written and the search then ends.
  Type("s");
  At([&] {
    ExpectEndOfFile();
    EXPECT_EQ(File("QUERY.TXT"), "\r\nFive\r\n\r\n     computer\r\n\r\n");
  });
  Type("xq");
  SearchMenu();
}

TEST_F(BooleanSearchTest, AnOrQueryMatchesEitherTerm) {
  StoreComputing();
  // HARDWARE selects record 2, and MICRO, as the start of MICROCOMPUTERS, selects record 4.
  // Records 1 and 5 contain neither.
  Search("b", "hardware or micro");
  At([&] { ExpectShown("Two"); });
  Type("c");
  At([&] { ExpectShown("Four"); });
  Type("c");
  At([&] { ExpectEndOfFile(); });
  Type("xq");
  SearchMenu();
}

TEST_F(BooleanSearchTest, AnEmptyDatabaseShowsTheEndOfFileAtOnce) {
  Search("b", "a and b");
  At([&] {
    ExpectEndOfFile();
    // No record is examined, so no number is written after the label and the cells there stay
    // blank.
    EXPECT_EQ(Cells(4, 4, 20), "Records examined:   ");
  });
  Type("xq");
  SearchMenu();
}

TEST_F(BooleanSearchTest, AKeyPressedBetweenMatchesEndsTheSearch) {
  StoreComputing();
  Search("b", "computer and software");
  // While record 1 is on screen the user types C and then, while the scan runs, another key;
  // "a" would start an author search if the menu did not discard it.
  At([&] {
    ExpectShown("One");
    search_->PressAfterPolls(1, 'a');
  });
  Type("c");
  At([&] {
    ExpectMenuAgain();
    EXPECT_EQ(TrimmedRow(25).substr(0, 5), " KARD");
  });
  Type("q");
  SearchMenu();
  // The first test for a key belongs to record 1. The second, at record 2, found the key and ended
  // the scan, so record 4 was not reached.
  EXPECT_EQ(search_->Polls(), 2);
}

}  // namespace
}  // namespace search
