// The field mapping: where each part of a reference lands, what is cut and counted, and the
// way back from a record.
#include "interchange/mapping.h"

#include <gtest/gtest.h>

#include <string>

#include "interchange/formats.h"

namespace interchange {
namespace {

using refdb::Field;

// Checks the conversion between a parsed reference and the fixed fields of a database record, in
// both directions. EntryToRecord joins the parts of an entry, converts them from UTF-8 to code
// page 437, spreads long text over a group's fields and reports what it had to cut or replace.
// RecordToEntry takes the fields apart again by their punctuation and labels. The last test chains
// the format writers and readers with both mappings and requires the result to settle after one
// pass.
std::string F(const refdb::Record& r, Field f) { return refdb::FieldText(r, f); }

// Two entries cover the two shapes of the imprint in PB: a journal article with volume, number and
// pages, and a chapter with place and publisher.
TEST(Mapping, PutsEachPartInItsField) {
  Entry e;
  e.Type = "article";
  e.Key = "smith2020";
  e.Authors = {{"Smith", "John", ""}, {"Müller", "Jörg", ""}};
  e.Title = "Main title";
  e.Subtitle = "and its subtitle";
  e.Container = "Journal of Things";
  e.Volume = "12";
  e.Number = "3";
  e.Pages = "100-120";
  e.Year = "2020";
  e.Doi = "10.1000/xyz";
  e.CallNumber = "QA 76";
  e.Subject = "Hydrology";
  e.Keywords = {"rivers", "water quality"};
  e.Note = "A note.";
  e.Abstract = "Short.";
  const MappedRecord m = EntryToRecord(e);
  // The ü and ö have bytes of their own in code page 437, so converting them does not count as a
  // loss.
  EXPECT_TRUE(m.Lossless());
  EXPECT_EQ(F(m.Record, Field::A1), "Smith, John; M\x81ller, J\x94rg");
  EXPECT_EQ(F(m.Record, Field::T1), "Main title: and its subtitle");
  EXPECT_EQ(F(m.Record, Field::PB), "Journal of Things 12(3):100-120, 2020");
  EXPECT_EQ(F(m.Record, Field::CL), "QA 76");
  EXPECT_EQ(F(m.Record, Field::SU), "Hydrology");
  EXPECT_EQ(F(m.Record, Field::DE), "rivers; water quality");
  EXPECT_EQ(F(m.Record, Field::N1), "DOI: 10.1000/xyz");
  EXPECT_EQ(F(m.Record, Field::N2), "Note: A note.");
  // The citation key and the entry type share one note field, so both can be found again from the
  // record.
  EXPECT_EQ(F(m.Record, Field::N3), "Key: smith2020 (article)");
  EXPECT_EQ(F(m.Record, Field::N4), "Abstract: Short.");

  Entry book;
  book.Type = "incollection";
  book.Editors = {{"Roe", "R.", ""}};
  book.Title = "Chapter";
  book.Container = "The Book";
  book.Place = "London";
  book.Publisher = "Penguin";
  book.Year = "1999";
  book.Pages = "5-9";
  const MappedRecord b = EntryToRecord(book);
  // With no authors given, the editor takes their place in A1, marked "(ed.)".
  EXPECT_EQ(F(b.Record, Field::A1), "Roe, R. (ed.)");
  EXPECT_EQ(F(b.Record, Field::PB), "London: Penguin, 1999, pp. 5-9");
  // For a chapter PB holds the publisher's details, so the book's title goes to a note with "In:".
  // For the article above, the container opened PB instead.
  EXPECT_EQ(F(b.Record, Field::N1), "In: The Book");
}

TEST(Mapping, ContinuesOnTheGroupsNextLineThenCutsAndCountsIt) {
  Entry e;
  // Joined with "; " the twelve names come to 156 characters, more than A1 and A2 hold together.
  for (int i = 0; i < 12; ++i) e.Authors.push_back({"Author" + std::to_string(i), "A.", ""});
  e.Title = std::string(150, 'x') + " " + std::string(60, 'y') + " " + std::string(60, 'z');
  e.Url = "https://example.org/" + std::string(100, 'u');
  e.Keywords = {"one", "two", "three", "four", "five six", "seven", "eight", "nine"};
  // These characters stand at the very end of a title that is too long, yet all three replacements
  // are counted, so the count covers the text before it is cut. The ó is not counted because code
  // page 437 has it.
  e.Title += " Łódź €";
  const MappedRecord m = EntryToRecord(e);
  // Authors break between names: A1 ends with ";" and A2 goes on.
  EXPECT_EQ(F(m.Record, Field::A1).back(), ';');
  EXPECT_FALSE(F(m.Record, Field::A2).empty());
  // A cut is reported under the last field of its group, since the text first runs on through the
  // fields before it.
  EXPECT_EQ(m.CutFields, (std::vector<std::string>{"A2", "T3", "DE"}));
  // An identifier without blanks goes on character by character.
  EXPECT_EQ(F(m.Record, Field::N1).size(), 70u);
  // With its label the address is 125 characters: 70 go to N1 and 55 to N2. Joining the two gives
  // back the exact text, so nothing is added at the break, and neither field counts as cut.
  EXPECT_EQ(F(m.Record, Field::N1) + F(m.Record, Field::N2), "URL: " + e.Url);
  // At most eight terms.
  EXPECT_EQ(F(m.Record, Field::DE), "one; two; three; four; five six; seven; eight");
  EXPECT_EQ(m.Transliterated, 3);  // Ł, ź and € (as EUR)
  EXPECT_EQ(m.ChangedCharacters, "Łź€");
  EXPECT_FALSE(m.Lossless());

  // Keywords that fit DE only without the blanks are joined without them.
  Entry tight;
  tight.Title = "t";
  // The three keywords have 58 letters. Two separators with blanks would make 62 characters, and
  // without blanks 60, which is what DE can take.
  tight.Keywords = {std::string(20, 'a'), std::string(20, 'b'), std::string(18, 'c')};
  const MappedRecord t = EntryToRecord(tight);
  EXPECT_EQ(F(t.Record, Field::DE), std::string(20, 'a') + ";" + std::string(20, 'b') + ";" + std::string(18, 'c'));
  EXPECT_TRUE(t.CutFields.empty());
}

TEST(Mapping, EveryFormOfAnAccentedLetterFilesTheSameCodePageByte) {
  struct Case {
    const char* utf8;
    const char* cp437;
    int transliterated;
  };
  const Case cases[] = {
      {"\u00C9tude f\u00FCr \u00C5ngstr\u00F6m", "\x90tude f\x81r \x8Fngstr\x94m", 0},    // composed
      {"E\u0301tude fu\u0308r A\u030Angstro\u0308m", "\x90tude f\x81r \x8Fngstr\x94m", 0},  // decomposed
      {"\u212Bngstr\u00F6m", "\x8Fngstr\x94m", 0},  // the angstrom sign is the letter
      {"\u0151r\u00FClt \u00B5", "\x94r\x81lt \xE6", 1},  // o double acute has a stand-in
  };
  for (const Case& c : cases) {
    Entry e;
    e.Title = c.utf8;
    const MappedRecord m = EntryToRecord(e);
    EXPECT_EQ(F(m.Record, Field::T1), c.cp437) << c.utf8;
    EXPECT_EQ(m.Transliterated, c.transliterated) << c.utf8;
    // A combining accent that was not joined to its letter would have no byte of its own and would
    // show up here.
    EXPECT_EQ(m.Dropped, 0) << c.utf8;
  }
}

TEST(Mapping, RecordsTypedByHandReadBackAsTheUserMeantThem) {
  refdb::Record r;
  refdb::ClearRecord(r);
  refdb::SetFieldText(r, Field::A1, "Smith, J.");
  // A1 does not end in ";", yet A2 is still read as a second author and not as the rest of the
  // first.
  refdb::SetFieldText(r, Field::A2, "Jones, K.");
  refdb::SetFieldText(r, Field::T1, "A long title cut");
  refdb::SetFieldText(r, Field::T2, "over two lines");
  refdb::SetFieldText(r, Field::PB, "Oxford: Clarendon Press, 1987");
  // Without a separator the two words cannot be told from one phrase, so they come back as a
  // single keyword.
  refdb::SetFieldText(r, Field::DE, "rivers lakes");
  refdb::SetFieldText(r, Field::N1, "Reprinted");
  refdb::SetFieldText(r, Field::N2, "with corrections");
  const Entry e = RecordToEntry(r);
  // The type comes from the form of PB: "place: publisher, year" makes a book.
  EXPECT_EQ(e.Type, "book");
  ASSERT_EQ(e.Authors.size(), 2u);
  EXPECT_EQ(e.Authors[1], (Name{"Jones", "K.", ""}));
  EXPECT_EQ(e.Title, "A long title cut over two lines");
  EXPECT_EQ(e.Place, "Oxford");
  EXPECT_EQ(e.Publisher, "Clarendon Press");
  EXPECT_EQ(e.Year, "1987");
  EXPECT_EQ(e.Keywords, (std::vector<std::string>{"rivers lakes"}));
  EXPECT_EQ(e.Note, "Reprinted with corrections");

  // Only PB changes, so the volume, number and pages in it are what turn the same record into an
  // article.
  refdb::SetFieldText(r, Field::PB, "Nature 412(6):33-35, 2001");
  const Entry article = RecordToEntry(r);
  EXPECT_EQ(article.Type, "article");
  EXPECT_EQ(article.Container, "Nature");
  EXPECT_EQ(article.Volume, "412");
  EXPECT_EQ(article.Number, "6");
  EXPECT_EQ(article.Pages, "33-35");
  EXPECT_EQ(article.Year, "2001");
}

// Records as users type them; each is written in each format, read back and mapped again.
// After one cycle a second one changes nothing.
TEST(Mapping, ASecondCycleThroughEveryFormatChangesNothing) {
  // The records include characters that BibTeX must escape, an editor, code page letters, a title
  // that fills T1 and runs on, notes with a gap between N1 and N6, and an imprint that is only a
  // year.
  const std::vector<std::vector<std::pair<Field, std::string>>> typed = {
      {{Field::A1, "Smith, J."}, {Field::A2, "Jones, K."}, {Field::T1, "Rivers"},
       {Field::PB, "Nature 412(6):33-35, 2001"}, {Field::DE, "rivers; lakes"}},
      {{Field::A1, "World Health Organization"}, {Field::T1, "Report & 50% more"},
       {Field::PB, "Geneva: WHO, 1999"}, {Field::CL, "WA 100"}, {Field::SU, "Health"},
       {Field::N1, "DOI: 10.1/x"}, {Field::N2, "plain note"}},
      {{Field::A1, "M\x81ller, J\x94rg (ed.)"}, {Field::T1, std::string(70, 'a')},
       {Field::T2, "b"}, {Field::N1, "first"}, {Field::N6, "last"}},
      {{Field::T1, "Only a title"}, {Field::PB, "1980"}},
  };
  for (Format format : {Format::Bibtex, Format::Ris, Format::CslJson, Format::Csv}) {
    for (const auto& fields : typed) {
      refdb::Record record;
      refdb::ClearRecord(record);
      for (const auto& [f, text] : fields) refdb::SetFieldText(record, f, text);
      auto cycle = [&](const refdb::Record& in) {
        RecordWriter writer(format);
        const std::string text = writer.Begin() + writer.Add(in) + writer.End();
        const ReadResult read = ReadEntries(format, text);
        EXPECT_EQ(read.Entries.size(), 1u) << text;
        EXPECT_TRUE(read.Errors.empty()) << text;
        // The failed expectation above does not stop the test, so a blank record is returned
        // rather than reaching into an empty list.
        return read.Entries.empty() ? refdb::Record{} : EntryToRecord(read.Entries[0]).Record;
      };
      const refdb::Record once = cycle(record);
      // The first pass may tidy a typed record, for instance by moving A2 into A1. The tidied
      // record must then come through unchanged, or repeated exchange would keep altering it.
      const refdb::Record twice = cycle(once);
      for (const refdb::FieldInfo& info : refdb::Fields) {
        EXPECT_EQ(F(twice, info.Id), F(once, info.Id)) << FormatName(format) << " " << info.Name;
        // CSV carries the record's fields by name, so even the first pass has to return each one
        // exactly, notes included.
        if (format == Format::Csv) {
          EXPECT_EQ(F(once, info.Id), F(record, info.Id)) << "csv " << info.Name;
        }
      }
      // The typed authors (A1 and A2 may be joined), title and imprint survive the first
      // cycle in every format.
      EXPECT_EQ(RecordToEntry(once).Authors, RecordToEntry(record).Authors) << FormatName(format);
      EXPECT_EQ(RecordToEntry(once).Editors, RecordToEntry(record).Editors) << FormatName(format);
      for (Field f : {Field::T1, Field::PB, Field::CL, Field::SU})
        EXPECT_EQ(F(once, f), F(record, f)) << FormatName(format) << " " << refdb::InfoOf(f).Name;
    }
  }
}

}  // namespace
}  // namespace interchange
