// The record text in plain and labelled mode and its three switches.
#include <gtest/gtest.h>

#include "app/record_text.h"
#include "tests/screens/screen_fixture.h"

namespace exports {
namespace {

using refdb::Field;
using screentest::MakeRecord;
using Lines = std::vector<std::string>;

// The switches are shared by the whole program, so they are reset before and after each test; one
// left off would drop lines from later tests.
class RecordTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRecordTextSwitches(); }
  void TearDown() override { ResetRecordTextSwitches(); }
};

// Each of the 15 fields holds its own name in lower case, so a line out of place shows at once in
// a failure.
refdb::Record FullRecord() {
  return MakeRecord({{Field::A1, "a1"}, {Field::A2, "a2"}, {Field::T1, "t1"}, {Field::T2, "t2"},
                     {Field::T3, "t3"}, {Field::PB, "pb"}, {Field::CL, "cl"}, {Field::SU, "su"},
                     {Field::DE, "de"}, {Field::N1, "n1"}, {Field::N2, "n2"}, {Field::N3, "n3"},
                     {Field::N4, "n4"}, {Field::N5, "n5"}, {Field::N6, "n6"}});
}

TEST_F(RecordTextTest, PlainModeOfAFullRecord) {
  // Three blank lines frame the two blocks, which makes 18 lines. The first title line and
  // everything from CL on are indented by five blanks; the other lines start at the margin.
  EXPECT_EQ(RecordTextLines(FullRecord(), "None"),
            (Lines{"", "a1", "a2", "     t1", "t2", "t3", "pb", "", "     cl", "     su", "     de",
                   "     n1", "     n2", "     n3", "     n4", "     n5", "     n6", ""}));
}

TEST_F(RecordTextTest, LabelledModeOfAFullRecordHasSixteenLines) {
  for (const char* mode : {"L", "l"}) {
    EXPECT_EQ(RecordTextLines(FullRecord(), mode),
              (Lines{"**", "A1: a1", "A2: a2", "T1: t1", "T2: t2", "T3: t3", "PB: pb", "CL: cl",
                     "SU: su", "DE: de", "N1: n1", "N2: n2", "N3: n3", "N4: n4", "N5: n5",
                     "N6: n6"}));
  }
  // The whole mode text must match, so a leading L is not enough.
  EXPECT_FALSE(report::IsLabelledMode("LB"));
  EXPECT_FALSE(report::IsLabelledMode("ASCII"));
}

TEST_F(RecordTextTest, SecondAuthorAndTitleLinesOnlyBehindAFirstOne) {
  refdb::Record record = MakeRecord({{Field::A2, "a2"}, {Field::T2, "t2"}, {Field::T3, "t3"},
                                     {Field::N3, "n3"}});
  // A2, T2 and T3 are dropped without A1 and T1, but the three blank lines stay, even for an empty
  // record.
  EXPECT_EQ(RecordTextLines(record, "None"), (Lines{"", "", "     n3", ""}));
  EXPECT_EQ(RecordTextLines(record, "L"), (Lines{"**", "N3: n3"}));
  EXPECT_EQ(RecordTextLines(MakeRecord({}), "None"), (Lines{"", "", ""}));
}

TEST_F(RecordTextTest, SwitchesLeaveOutTheirLines) {
  TextSwitches.Subject = false;
  // In the full list index 9 is SU and index 10 is DE; without SU, DE moves up to 9.
  EXPECT_EQ(RecordTextLines(FullRecord(), "None")[9], "     de");
  TextSwitches.Class = false;
  TextSwitches.Descriptor = false;
  // Subject is still off from above, so three of the 16 lines are gone.
  EXPECT_EQ(RecordTextLines(FullRecord(), "L"),
            (Lines{"**", "A1: a1", "A2: a2", "T1: t1", "T2: t2", "T3: t3", "PB: pb", "N1: n1",
                   "N2: n2", "N3: n3", "N4: n4", "N5: n5", "N6: n6"}));
}

TEST_F(RecordTextTest, TextsAreWrittenAsStored) {
  const std::string seventy = "  " + std::string(66, 'x') + "  ";
  refdb::Record record = MakeRecord({{Field::T1, seventy}, {Field::N1, "\x81" "ber"}});
  Lines lines = RecordTextLines(record, "None");
  EXPECT_EQ(lines[1], "     " + seventy);
  // Five blanks of indent plus all 70 stored characters: outer blanks are kept and the long line
  // is not wrapped.
  EXPECT_EQ(lines[1].size(), 75u);
  EXPECT_EQ(lines[3], "     \x81" "ber");
}

}  // namespace
}  // namespace exports
