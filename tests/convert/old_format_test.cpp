// The old-format reader: field moves into the new layout and the reading of
// whole, short and damaged files.
#include <gtest/gtest.h>

#include <vector>

#include "convert/old_format.h"

namespace convert {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the length byte and the text but leaves the bytes behind them alone, so whatever filled
// the record before stays as leftovers. The caller must leave text.size() + 1 bytes free at that
// offset.
void PutText(Bytes& file, std::size_t at, const std::string& text) {
  file[at] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) file[at + 1 + i] = text[i];
}

// An old record whose every field names itself, with leftovers behind each text.
Bytes OldRecordBytes(std::uint32_t status = 0) {
  Bytes rec(OldRecordSize, 0xAB);
  // The status is stored low byte first: 3 becomes 03 00 00 00.
  for (int i = 0; i < 4; ++i) rec[i] = static_cast<std::uint8_t>(status >> (8 * i));
  // Each offset is the one before plus the field's maximum and its length byte: 4 + 71 = 75, and
  // later 288 + 41 = 329 and 329 + 31 = 360.
  PutText(rec, 4, "author");
  PutText(rec, 75, "title one");
  PutText(rec, 146, "title two");
  PutText(rec, 217, "publisher");
  PutText(rec, 288, "class");
  PutText(rec, 329, "subject");
  PutText(rec, 360, "desc words");
  // The notes start at 421, 492 and so on up to 776, so the last one ends at byte 846, the end of
  // the record.
  for (int i = 1; i <= 6; ++i) PutText(rec, 421 + 71 * (i - 1), "note " + std::to_string(i));
  return rec;
}

Bytes FileOf(std::initializer_list<Bytes> records) {
  Bytes file(OldRecordSize, 0x55);  // header: content ignored
  for (const Bytes& r : records) file.insert(file.end(), r.begin(), r.end());
  return file;
}

TEST(OldFormat, FieldsMoveToTheNewLayout) {
  Bytes old = OldRecordBytes();
  refdb::Record rec = ConvertOldRecord(OldRecord(old.data(), OldRecordSize));
  using refdb::Field;
  // A2 and T3 have no source in the old record and must come out empty; the others must hold the
  // text that names them.
  const std::pair<Field, std::string> want[] = {
      {Field::A1, "author"},  {Field::A2, ""},          {Field::T1, "title one"},
      {Field::T2, "title two"}, {Field::T3, ""},        {Field::PB, "publisher"},
      {Field::CL, "class"},   {Field::SU, "subject"},   {Field::DE, "desc words"},
      {Field::N1, "note 1"},  {Field::N2, "note 2"},    {Field::N3, "note 3"},
      {Field::N4, "note 4"},  {Field::N5, "note 5"},    {Field::N6, "note 6"},
  };
  for (const auto& [f, text] : want) EXPECT_EQ(refdb::FieldText(rec, f), text) << refdb::InfoOf(f).Name;
  EXPECT_TRUE(refdb::RecordIsLive(rec));
  // These bytes have no counterpart in the old record, so the conversion has to set them itself.
  EXPECT_EQ(rec[563], ' ');
  EXPECT_EQ(rec[564], ' ');
  EXPECT_EQ(rec[565], ' ');
  EXPECT_EQ(rec[566], 0);
  // The bytes behind a text are copied along: the last note ends at byte 999.
  EXPECT_EQ(rec[4 + 1 + 6], 0xAB);
  EXPECT_EQ(rec[999], 0xAB);
  EXPECT_EQ(rec[75], 0);  // A2 empty
}

TEST(OldFormat, LengthAboveTheMaximumIsCut) {
  Bytes old = OldRecordBytes();
  // One length is far too large and the other just one over its maximum. Copied as they are, they
  // would make a text run on into the field behind it.
  old[4] = 250;   // author
  old[329] = 31;  // subject, maximum 30
  refdb::Record rec = ConvertOldRecord(OldRecord(old.data(), OldRecordSize));
  EXPECT_EQ(rec[4], 70);
  // The subject moves from 329 to 471, that is by 2 * 71, because A2 and T3 now stand before it.
  EXPECT_EQ(rec[471], 30);
}

struct ConvertRun {
  ConversionResult result;
  int stars = 0;
  std::vector<refdb::Record> added;
};

// Runs the conversion on bytes in memory and records both callbacks, so that stars and added
// records can be compared separately.
ConvertRun Convert(const Bytes& file) {
  ConvertRun run;
  MemorySource source(file);
  run.result = ConvertOldData(source, [&] { ++run.stars; },
                              [&](const refdb::Record& r) { run.added.push_back(r); });
  return run;
}

TEST(OldFormat, ReadingTable) {
  Bytes live = OldRecordBytes(0);
  Bytes deleted = OldRecordBytes(0xFFFFFFFF);
  Bytes linked = OldRecordBytes(3);
  Bytes empty(OldRecordSize, 0);  // live, all texts empty: converted like any other
  struct Case {
    const char* name;
    Bytes file;
    int stars;
    std::size_t added;
    int error;
    std::int64_t failedRecord;
  };
  Bytes cut = FileOf({live, live});
  // Three blocks of 847 bytes make 2541; with 100 gone, the header and record 1 are whole and
  // record 2 is short.
  cut.resize(cut.size() - 100);
  Bytes shortHeader(500, 0);
  // After the file come the expected stars, records added, error and failed record. The second row
  // gives four stars but two records, since only live and empty have status 0. A failed record of
  // 0 together with an error means that the header itself could not be read.
  const Case cases[] = {
      {"header only", FileOf({}), 0, 0, 0, 0},
      {"live, deleted, linked, empty", FileOf({live, deleted, linked, empty}), 4, 2, 0, 0},
      {"cut inside the second record", cut, 2, 1, DiskReadError, 2},
      {"shorter than the header", shortHeader, 0, 0, DiskReadError, 0},
      {"empty file", Bytes{}, 0, 0, DiskReadError, 0},
  };
  for (const Case& c : cases) {
    ConvertRun run = Convert(c.file);
    EXPECT_EQ(run.stars, c.stars) << c.name;
    EXPECT_EQ(run.added.size(), c.added) << c.name;
    EXPECT_EQ(run.result.RecordsLive, static_cast<std::int64_t>(c.added)) << c.name;
    EXPECT_EQ(run.result.Error, c.error) << c.name;
    EXPECT_EQ(run.result.FailedRecord, c.failedRecord) << c.name;
  }
}

}  // namespace
}  // namespace convert
