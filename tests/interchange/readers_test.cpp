// The four readers on small files written as people and tools write them, and the writers'
// output read back by the readers.
#include <gtest/gtest.h>

#include <string>

#include "interchange/bibtex.h"
#include "interchange/csljson.h"
#include "interchange/csv.h"
#include "interchange/formats.h"
#include "interchange/latex.h"
#include "interchange/ris.h"

namespace interchange {
namespace {

// Feeds small texts to the BibTeX, RIS, CSL JSON and CSV readers and checks the entries and the
// errors they return side by side in a ReadResult. A bad entry is reported with its line while the
// good ones around it are still delivered, so many tests check both lists. Other tests cover LaTeX
// decoding, a written BibTeX entry read back, and the choice of reader by content. Only returns a
// reference into the result it is given, so callers keep that result in a variable for as long as
// they use the entry.
const Entry& Only(const ReadResult& r) {
  EXPECT_EQ(r.Entries.size(), 1u);
  EXPECT_TRUE(r.Errors.empty()) << (r.Errors.empty() ? "" : r.Errors[0].Message);
  // An expectation that fails does not end the test, so an empty entry stands in when there is
  // none. It is static because the reference has to outlive this call.
  static const Entry none;
  return r.Entries.empty() ? none : r.Entries[0];
}

TEST(Latex, DecodesTheFormsPeopleWrite) {
  // The blank after a command such as \ss ends its name and is not text, so "Stra\ss e" gives
  // "Straße"; empty braces do the same for \l. Formatting commands vanish and leave their
  // argument, and a run of blanks and line ends shrinks to one blank.
  const std::pair<const char*, const char*> cases[] = {
      {"{\\\"u}ber", "über"},          {"\\\"{u}ber", "über"},
      {"caf\\'{e}", "café"},           {"caf\\'e", "café"},
      {"Stra{\\ss}e", "Straße"},       {"Stra\\ss e", "Straße"},
      {"\\c c\\c{C}", "çÇ"},           {"\\v{s}\\u{a}", "šă"},
      {"{\\o}re {\\AE}", "øre Æ"},     {"\\l{}\\'{\\i}", "łí"},
      {"{{World Health Organization}}", "World Health Organization"},
      {"A \\& B, 50\\% \\$5 a\\_b \\#1", "A & B, 50% $5 a_b #1"},
      {"1990--1999 --- yes", "1990–1999 — yes"},
      {"x~y  \n z", "x y z"},
      {"\\emph{Very} \\textbf{bold} \\LaTeX", "Very bold LaTeX"},
      {"$\\alpha$-rays", "alpha-rays"},
  };
  for (const auto& [latex, utf8] : cases) EXPECT_EQ(DecodeLatex(latex), utf8) << latex;
}

TEST(Latex, EncodedTextDecodesToItself) {
  // Plain hyphens are the delicate case: "--" written as it stands would be decoded as a dash, so
  // the encoder has to keep the hyphens apart. Only the round trip is fixed here, not the encoded
  // form.
  for (const char* text : {"A & B {x} 50% $ # _ ~ ^ \\ end", "a--b---c", "Müller über €"})
    EXPECT_EQ(DecodeLatex(EncodeLatex(text)), text) << EncodeLatex(text);
}

TEST(Bibtex, ReadsMacrosJoinsCrossrefAndPassesOverCommentsAndPreambles) {
  // The article opens with a parenthesis and must be closed by one, so braces inside it do not end
  // it. The chapter refers to B1 before that book appears, and in another case than its key b1.
  const std::string file =
      "\xEF\xBB\xBF% exported\r\n"
      "@String{ jt = \"Journal of \" }\r\n"
      "@comment{ @article{fake, title={no}} }\r\n"
      "@preamble{ \"\\newcommand{\\noop}[1]{}\" }\r\n"
      "@ARTICLE(a1,\r\n"
      "  Author = {M{\\\"u}ller, J. and van der Berg, Anna and {{Acme Inc.}}},\r\n"
      "  title = \"The {DNA} of \\'{e}tudes\",\r\n"
      "  journal = jt # {Things}, month = jan,\r\n"
      "  volume = 12, number = {3}, pages = {100--120}, year = 2020,\r\n"
      "  keywords = {rivers; lakes, water},\r\n"
      ")\r\n"
      "@incollection{c1, author = {Doe, Jane}, title = {Chapter}, crossref = {B1}}\n"
      "@book{b1, title = {The Book}, editor = {Roe, Rick}, publisher = {P}, year = {1999}}\n";
  const ReadResult r = ReadBibtex(file);
  // The macro, the comment and the preamble yield no entries, and neither does the @article inside
  // the comment.
  ASSERT_EQ(r.Entries.size(), 3u);
  EXPECT_TRUE(r.Errors.empty());
  const Entry& a = r.Entries[0];
  EXPECT_EQ(a.Type, "article");
  EXPECT_EQ(a.Key, "a1");
  // The count starts at the top of the file, so the four lines passed over are included.
  EXPECT_EQ(a.Line, 5);
  ASSERT_EQ(a.Authors.size(), 3u);
  EXPECT_EQ(a.Authors[0], (Name{"Müller", "J.", ""}));
  // The small words before the surname belong to the family name.
  EXPECT_EQ(a.Authors[1], (Name{"van der Berg", "Anna", ""}));
  // The double braces keep "Acme Inc." whole, as a name that is not split into family and given
  // parts.
  EXPECT_EQ(a.Authors[2], (Name{"", "", "Acme Inc."}));
  EXPECT_EQ(a.Title, "The DNA of études");
  EXPECT_EQ(a.Container, "Journal of Things");
  // In a page range the double hyphen becomes a single one, unlike in running text, where it turns
  // into a dash.
  EXPECT_EQ(a.Pages, "100-120");
  EXPECT_EQ(a.Year, "2020");
  EXPECT_EQ(a.Keywords, (std::vector<std::string>{"rivers", "lakes", "water"}));
  const Entry& c = r.Entries[1];
  EXPECT_EQ(c.Container, "The Book");  // the parent's title is the booktitle
  // Publisher, year and editor are absent from the chapter and come from the book it refers to.
  EXPECT_EQ(c.Publisher, "P");
  EXPECT_EQ(c.Year, "1999");
  ASSERT_EQ(c.Editors.size(), 1u);
  EXPECT_EQ(c.Editors[0].Family, "Roe");
}

TEST(Bibtex, RefusesABrokenEntryWithItsLineAndReadsOn) {
  const std::string file =
      "@article{ok1, title = {One}}\n"
      "@article{bad, title = {Two\n"
      "\n"
      "@article{ok2, title = {Three}}\n"
      "@article{bad2, title = undefinedmacro}\n"
      "@book{nocomma title = {x}}\n";
  const ReadResult r = ReadBibtex(file);
  // The unclosed brace swallows the next entry; reading goes on after it.
  std::vector<std::string> keys;
  for (const Entry& e : r.Entries) keys.push_back(e.Key);
  // ok2 follows the entry whose brace never closes and still has to be read.
  EXPECT_EQ(keys, (std::vector<std::string>{"ok1", "ok2"}));
  ASSERT_EQ(r.Errors.size(), 3u);
  // An error carries the line on which its entry starts, not the place where the reader noticed
  // the trouble.
  EXPECT_EQ(r.Errors[0].Line, 2);
  EXPECT_EQ(r.Errors[1].Line, 5);
  EXPECT_NE(r.Errors[1].Message.find("undefinedmacro"), std::string::npos);
  EXPECT_EQ(r.Errors[2].Line, 6);
}

TEST(Bibtex, WrittenEntryReadsBack) {
  Entry e;
  e.Type = "article";
  // Left unprotected, the three words of the second name would read back as a person called
  // Organization, so the writer has to mark it as one unit.
  e.Authors = {{"Müller", "Jörg", ""}, {"", "", "World Health Organization"}};
  // The percent sign, braces, ampersand and underscore all have a meaning in LaTeX, so each must
  // be escaped on writing and restored on reading.
  e.Title = "50% of {all} A & B_c";
  e.Container = "J";
  e.Pages = "1-9";
  e.Year = "2001";
  e.Keywords = {"a", "b c"};
  const ReadResult read = ReadBibtex(WriteBibtexEntry(e, "k1"));
  const Entry& back = Only(read);
  EXPECT_EQ(back.Key, "k1");
  EXPECT_EQ(back.Authors, e.Authors);
  EXPECT_EQ(back.Title, e.Title);
  EXPECT_EQ(back.Pages, "1-9");
  EXPECT_EQ(back.Keywords, e.Keywords);
}

TEST(Ris, ReadsContinuationLinesRepeatedTagsAndBareCr) {
  // Lines end in a bare CR throughout. The indented line has no tag and continues the title above
  // it.
  const std::string file =
      "TY  - JOUR\r"
      "AU  - Smith, John\r"
      "AU  - Doe, Jane\r"
      "TI  - A title that\r"
      "  goes on\r"
      "T2  - Journal\r"
      "SP  - 5\r"
      "EP  - 9\r"
      "PY  - 2004/01/02/\r"
      "KW  - one\r"
      "KW  - two\r"
      "SN  - 1234-5678\r"
      "ER  - \r"
      "TY  - BOOK\r"
      "TI  - No end\r";
  const ReadResult r = ReadRis(file);
  // The book lacks its closing ER but is kept as an entry as well as reported.
  ASSERT_EQ(r.Entries.size(), 2u);
  const Entry& e = r.Entries[0];
  EXPECT_EQ(e.Type, "article");
  EXPECT_EQ(e.Authors.size(), 2u);
  EXPECT_EQ(e.Title, "A title that goes on");
  // The range is put together from the separate SP and EP tags.
  EXPECT_EQ(e.Pages, "5-9");
  EXPECT_EQ(e.Year, "2004");
  EXPECT_EQ(e.Keywords, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(e.Issn, "1234-5678");
  ASSERT_EQ(r.Errors.size(), 1u);
  EXPECT_EQ(r.Errors[0].Line, 14);  // the entry without ER
}

TEST(CslJson, ReadsNamesWithLiteralDatesAndNumbersAndRefusesWhatIsNotAnItem) {
  const std::string file =
      "[\n"
      "  {\"id\": \"x\", \"type\": \"chapter\", \"title\": \"T\",\n"
      "   \"author\": [{\"family\": \"Berg\", \"given\": \"A.\", \"non-dropping-particle\": \"van\"},\n"
      "              {\"literal\": \"The Team\"}],\n"
      "   \"issued\": {\"date-parts\": [[2011, 3]]}, \"volume\": 5, \"page\": \"1–2\",\n"
      "   \"container-title\": \"Book\", \"custom\": {\"subject\": \"S\"}},\n"
      "  42,\n"
      "  {\"id\": \"y\", \"title\": [1]},\n"
      "  {\"id\": \"z\", \"issued\": {\"raw\": \"1999-05\"}}\n"
      "]\n";
  const ReadResult r = ReadCslJson(file);
  // The number 42 is no item and y has a list for its title, so both are refused. The items x and
  // z on either side of them are kept.
  ASSERT_EQ(r.Entries.size(), 2u);
  const Entry& x = r.Entries[0];
  EXPECT_EQ(x.Type, "incollection");
  // The particle is placed in front of the family name, which matches what the BibTeX reader does
  // with "van der Berg".
  EXPECT_EQ(x.Authors[0], (Name{"van Berg", "A.", ""}));
  EXPECT_EQ(x.Authors[1], (Name{"", "", "The Team"}));
  EXPECT_EQ(x.Year, "2011");
  // The volume is a JSON number in the file and becomes text.
  EXPECT_EQ(x.Volume, "5");
  EXPECT_EQ(x.Pages, "1-2");
  EXPECT_EQ(x.Subject, "S");
  EXPECT_EQ(x.Line, 2);
  EXPECT_EQ(r.Entries[1].Year, "1999");
  ASSERT_EQ(r.Errors.size(), 2u);
  EXPECT_EQ(r.Errors[0].Line, 7);
  EXPECT_EQ(r.Errors[1].Line, 8);
  // Broken syntax leaves no items to judge one by one, so the whole text gives a single error.
  EXPECT_EQ(ReadCslJson("[ {\"id\": 1,").Errors.size(), 1u);  // not JSON at all
}

TEST(Csv, ReadsTheThreeShapes) {
  // The fifteen fields by name, in any order.
  ReadResult byName = ReadCsv("t1,a1\r\n\"Title, with comma\",\"Say \"\"hi\"\"\"\r\n");
  ASSERT_EQ(byName.Entries.size(), 1u);
  // RecordFields follows the record's own field order and not the columns: A1 is at 0 and T1 at 2,
  // although t1 is the first column.
  EXPECT_EQ(byName.Entries[0].RecordFields[0], "Say \"hi\"");
  EXPECT_EQ(byName.Entries[0].RecordFields[2], "Title, with comma");
  // Common column names.
  const ReadResult namedFile =
      ReadCsv("Author,Title,Year,DOI\n\"Smith, A.; Jones, B.\",\"Multi\nline\",1999,10.1/x\n");
  const Entry& named = Only(namedFile);
  EXPECT_EQ(named.Authors.size(), 2u);
  // A line break inside quotes belongs to the value and is turned into a blank.
  EXPECT_EQ(named.Title, "Multi line");
  EXPECT_EQ(named.Doi, "10.1/x");
  // The delimited export: no header, fifteen quoted fields, code page 437.
  std::string line;
  for (int i = 0; i < 15; ++i) line += std::string(i ? "," : "") + "\"" + (i == 0 ? "M\x81ller" : "") + "\"";
  // The same row comes twice and must give two entries; taking the first as a header would leave
  // one.
  const ReadResult delimited = ReadCsv(line + "\r\n" + line + "\r\n");
  ASSERT_EQ(delimited.Entries.size(), 2u);
  EXPECT_EQ(delimited.Entries[1].RecordFields[0], "Müller");
  EXPECT_EQ(delimited.Entries[1].Line, 2);
  // A short row is refused with its line; an open quote stops the file.
  const ReadResult shortRow = ReadCsv("title,year\nA,1\nB\n");
  // The last row has one value where the header names two columns.
  ASSERT_EQ(shortRow.Errors.size(), 1u);
  EXPECT_EQ(shortRow.Errors[0].Line, 3);
  EXPECT_EQ(ReadCsv("title\n\"open\n").Errors.size(), 1u);
}

TEST(Formats, DetectsByContentWithTheExtensionAsHint) {
  // The content decides even against the extension, and the blanks before the bracket do not
  // matter.
  EXPECT_EQ(DetectFormat("  [ {} ]", "x.txt"), Format::CslJson);
  EXPECT_EQ(DetectFormat("junk\n@Book{k, title={t}}", "x.txt"), Format::Bibtex);
  EXPECT_EQ(DetectFormat("\xEF\xBB\xBFTY  - JOUR\r\nER  - \r\n", "refs"), Format::Ris);
  EXPECT_EQ(DetectFormat("a,b\n1,2\n", "x.dat"), Format::Csv);
  // A single column has no comma to recognize, so here the extension settles it; "hello" below has
  // neither and gives no format.
  EXPECT_EQ(DetectFormat("title\nx\n", "x.csv"), Format::Csv);
  EXPECT_EQ(DetectFormat("hello", "x"), std::nullopt);
}

}  // namespace
}  // namespace interchange
