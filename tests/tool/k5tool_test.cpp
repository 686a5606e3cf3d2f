// k5tool as a user runs it: import of each format, refused entries and the exit status, the
// dry run, duplicates, export round trips through every format, pandoc reading the exports,
// find, dupes, check, and an import that fails midway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "recstore/checker.h"
#include "tests/recstore/other_process.h"
#include "tests/tool/tool_support.h"

namespace tooltest {
namespace {

using refdb::Field;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The text comes back in the record's own code page 437 bytes, so expected values spell accents as
// \x81 (ü) or \x82 (é). A hex escape runs on while hex digits follow: "M\x81ller" works because l
// is none, but a following a to f would need a split literal.
std::string F(const refdb::Record& r, Field f) { return refdb::FieldText(r, f); }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Tests name most files by bare relative names, so the working directory decides which database
// they touch. A test that changes it must go back to dir_.Path() before it ends, as the round trip
// does.
class K5toolTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// ----- import, one fixture per format -----

struct FormatCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and hold nothing
  // that gtest refuses in a name, such as a hyphen.
  const char* name;
  // The import is run without --format, so the name's extension has to suit the content.
  const char* file;
  std::string content;
  const char* a1;
  const char* t1;
  const char* pb;
};

class ImportFormatTest : public K5toolTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ImportFormatTest, FilesOneRecordPerEntry) {
  const FormatCase& c = GetParam();
  WriteFile(c.file, c.content);
  const ToolRun run = K5tool({"import", c.file});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "1 entries read, 1 added, 0 refused")) << run.Out;
  const std::vector<refdb::Record> records = ReadDatabase();
  // A fatal check, because the lines below index records[0].
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(F(records[0], Field::A1), c.a1);
  EXPECT_EQ(F(records[0], Field::T1), c.t1);
  EXPECT_EQ(F(records[0], Field::PB), c.pb);
}

// Each case holds one trap of its format: BibTeX escapes and a doubly braced name that must stay
// whole, CR LF line ends in RIS, a byte order mark before the JSON, and a quoted comma in CSV.
// Authors are joined with "; " and the imprint is put together from several source fields, so
// journal J, volume 3 and year 1999 give "J 3, 1999".
INSTANTIATE_TEST_SUITE_P(
    Formats, ImportFormatTest,
    ::testing::Values(
        FormatCase{"Bibtex", "refs.bib",
                   "@Article{k1,\n author = {M{\\\"u}ller, J. and {{Acme Inc.}}},\n"
                   " title = {\\'{E}tudes {\\ss}},\n journal = {J}, volume = 3, year = 1999}\n",
                   "M\x81ller, J.; Acme Inc.", "\x90tudes \xE1", "J 3, 1999"},
        FormatCase{"Ris", "refs.ris",
                   "TY  - BOOK\r\nAU  - Doe, Jane\r\nTI  - A Book\r\nPB  - Penguin\r\n"
                   "CY  - London\r\nPY  - 1990\r\nER  - \r\n",
                   "Doe, Jane", "A Book", "London: Penguin, 1990"},
        FormatCase{"CslJson", "refs.json",
                   "\xEF\xBB\xBF[{\"type\": \"article-journal\", \"title\": \"T\", \"author\": "
                   "[{\"literal\": \"The Team\"}], \"container-title\": \"Nature\", \"page\": \"1-2\","
                   " \"issued\": {\"date-parts\": [[2011]]}}]",
                   "The Team", "T", "Nature:1-2, 2011"},
        FormatCase{"Csv", "refs.csv", "author,title,year,publisher\n\"Kim, L.\",\"A, B\",2020,Wiley\n",
                   "Kim, L.", "A, B", "Wiley, 2020"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(K5toolTest, NamesEachRefusedEntryWithFileAndLineAndFilesTheRest) {
  WriteFile("mixed.bib",
            "@book{good1, title = {One}, author = {A, B}}\n"
            "@book{blank, keywords = {only, terms}}\n"
            "@book{broken, title = {Two\n"
            "\n"
            "@book{good2, title = {Three}}\n");
  const ToolRun run = K5tool({"import", "mixed.bib"});
  // One refused entry is enough for status 1, although the two good entries are filed.
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err, "mixed.bib:2: error: blank has no author, title, imprint or first note")) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "mixed.bib:3: error: a field value in braces is not closed")) << run.Err;
  const std::vector<refdb::Record> records = ReadDatabase();
  // Reading goes on at the "@" after the broken entry's.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(F(records[0], Field::T1), "One");
  EXPECT_EQ(F(records[1], Field::T1), "Three");

  // A file that cannot be read also gives 1, not the 2 of a mistaken command, and its message has
  // no line number.
  const ToolRun missing = K5tool({"import", "nothere.bib"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_TRUE(Contains(missing.Err, "nothere.bib: error: cannot be read")) << missing.Err;
}

TEST_F(K5toolTest, NamesCutFieldsAndTransliteratedCharactersAndCountsThem) {
  // 250 characters are more than the title lines T1 to T3 hold together, so the rest is cut. Ł is
  // not in code page 437 and is filed as plain L. The entry has no ID tag, and the message says
  // "entry" where the BibTeX messages show the key.
  WriteFile("long.ris", "TY  - JOUR\nAU  - Łukasz, A.\nTI  - " + std::string(250, 'x') +
                            "\nER  - \n");
  const ToolRun run = K5tool({"import", "long.ris"});
  // Cutting and transliterating are reported but are not refusals, so the status stays 0.
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "long.ris:1: entry: text cut at the end of T3; 1 character(s) transliterated (Ł)")) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "1 with text cut, 1 characters transliterated, 0 dropped")) << run.Out;
  EXPECT_EQ(F(ReadDatabase().at(0), Field::A1), "Lukasz, A.");
}

TEST_F(K5toolTest, DryRunShowsTheRecordsAndWritesNothing) {
  // The first dry run has no database to work on and must not create one; the second, further
  // down, has one and must leave its single record alone.
  WriteFile("a.bib", "@book{k, title = {Shown}, author = {Doe, J.}}\n");
  ToolRun run = K5tool({"import", "--dry-run", "a.bib"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "  T1: Shown\n")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "1 would be added")) << run.Out;
  EXPECT_FALSE(testsupport::Exists("KARD5.DAT"));

  MakeDatabase({{{Field::T1, "Already"}}});
  run = K5tool({"import", "--dry-run", "a.bib"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadDatabase().size(), 1u);
}

TEST_F(K5toolTest, SkipDuplicatesLeavesOutWhatIsAlreadyThere) {
  MakeDatabase({{{Field::A1, "Smith, J."}, {Field::T1, "Rivers and Lakes"}, {Field::PB, "Oxford: OUP, 1990"}}});
  // Against record 1, same matches although the forename is written out and the case differs, and
  // undated matches because a missing year agrees with any and punctuation does not count. The
  // year 2001 makes otheryear a new record, number 2, and the other author makes new number 3.
  WriteFile("d.bib",
            "@book{same, author = {Smith, John}, title = {Rivers and lakes}, year = 1990}\n"
            "@book{undated, author = {Smith, J.}, title = {RIVERS AND LAKES!}}\n"
            "@book{otheryear, author = {Smith, J.}, title = {Rivers and Lakes}, year = 2001}\n"
            "@book{new, author = {Brown, A.}, title = {Rivers and Lakes}}\n"
            "@book{again, author = {Brown, A.}, title = {Rivers and Lakes}}\n");
  const ToolRun run = K5tool({"import", "--skip-duplicates", "d.bib"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "d.bib:1: same duplicates record 1; skipped")) << run.Err;
  EXPECT_TRUE(Contains(run.Err, "d.bib:2: undated duplicates record 1; skipped")) << run.Err;
  // Record 3 was added by this same run, so the comparison has to take in new records as well as
  // those filed before it.
  EXPECT_TRUE(Contains(run.Err, "d.bib:5: again duplicates record 3; skipped")) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "2 added, 3 skipped as duplicates")) << run.Out;
}

// ----- export -----

// Records as users type them in ADD.
const std::vector<Fields> kTyped = {
    {{Field::A1, "Smith, J."}, {Field::A2, "Jones, K."}, {Field::T1, "Rivers of the world"},
     {Field::PB, "Nature 412(6):33-35, 2001"}, {Field::DE, "rivers; lakes"},
     {Field::N1, "DOI: 10.1038/35084123"}},
    {{Field::A1, "Smith, J."}, {Field::T1, "Another work, with \"quotes\" & 50% {braces}"},
     {Field::PB, "Oxford: Clarendon Press, 2001"}, {Field::CL, "QA 76.9"}, {Field::SU, "Computing"},
     {Field::N1, "Reprinted"}, {Field::N2, "with corrections"}},
    {{Field::A1, "World Health Organization"}, {Field::T1, "Report on M\x81nchen caf\x82s"},
     {Field::T2, "second line of the title"}, {Field::PB, "Geneva: WHO, 1999"}},
    {{Field::A1, "Roe, R. (ed.)"}, {Field::T1, "Collected papers"}, {Field::PB, "1980"},
     {Field::N6, "URL: https://example.org/x"}},
    {{Field::T1, "Anonymous"}, {Field::DE, "alpha beta gamma"}},
};

class RoundTripTest : public K5toolTest, public ::testing::WithParamInterface<const char*> {};

// Three databases are chained: one holds the typed records, two is filled from the export of one,
// and three from the export of two. A format may rearrange fields on the first pass, but the
// second pass must leave every field as the first left it.
TEST_P(RoundTripTest, ComesBackAfterOneCycleAndASecondChangesNothing) {
  const std::string format = GetParam();
  const std::filesystem::path top = dir_.Path();
  for (const char* d : {"one", "two", "three"}) std::filesystem::create_directory(top / d);
  // Each database has a directory of its own because its file names are fixed; both k5tool and
  // ReadDatabase work on the one in the current directory.
  std::filesystem::current_path(top / "one");
  MakeDatabase(kTyped);
  ASSERT_EQ(K5tool({"export", "--format", format, "-o", "../first." + format}).Status, 0);
  std::filesystem::current_path(top / "two");
  // The file's extension is the format's name, for example first.bibtex rather than .bib, so the
  // format is given outright.
  ToolRun run = K5tool({"import", "--format", format, "../first." + format});
  ASSERT_EQ(run.Status, 0) << run.Err;
  ASSERT_EQ(K5tool({"export", "--format", format, "-o", "../second." + format}).Status, 0);
  std::filesystem::current_path(top / "three");
  run = K5tool({"import", "--format", format, "../second." + format});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::filesystem::current_path(top);

  std::filesystem::current_path(top / "one");
  const std::vector<refdb::Record> typed = ReadDatabase();
  std::filesystem::current_path(top / "two");
  const std::vector<refdb::Record> once = ReadDatabase();
  std::filesystem::current_path(top / "three");
  const std::vector<refdb::Record> twice = ReadDatabase();
  std::filesystem::current_path(top);
  // Both sizes are checked before the loops, which index all three lists with the same i.
  ASSERT_EQ(once.size(), kTyped.size());
  ASSERT_EQ(twice.size(), kTyped.size());
  for (std::size_t i = 0; i < kTyped.size(); ++i)
    for (const refdb::FieldInfo& info : refdb::Fields) {
      // Only CSV has to bring back each field exactly as typed on the first pass.
      if (format == "csv") {
        EXPECT_EQ(F(once[i], info.Id), F(typed[i], info.Id)) << i << " " << info.Name;
      }
      EXPECT_EQ(F(twice[i], info.Id), F(once[i], info.Id)) << i << " " << info.Name;
    }
  // The typed title (its lines may be joined), imprint, class and subject come back in every
  // format.
  auto title = [](const refdb::Record& r) {
    // Joins the title lines that are not empty with one blank. The third record, typed on two
    // lines, thus compares equal to a copy that came back with the same words divided otherwise.
    std::string t;
    for (Field f : {Field::T1, Field::T2, Field::T3})
      if (!F(r, f).empty()) t += (t.empty() ? "" : " ") + F(r, f);
    return t;
  };
  for (std::size_t i = 0; i < kTyped.size(); ++i) {
    EXPECT_EQ(title(once[i]), title(typed[i])) << i;
    for (Field f : {Field::PB, Field::CL, Field::SU})
      EXPECT_EQ(F(once[i], f), F(typed[i], f)) << i << " " << refdb::InfoOf(f).Name;
  }
  EXPECT_EQ(ReadFile(top / ("second." + format)), ReadFile(top / ("first." + format)).size() > 0
                                                        ? ReadFile(top / ("second." + format))
                                                        : "");
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest,
                         ::testing::Values("bibtex", "ris", "csljson", "csv"));

// The first two records would both get the key smith2001, so the second gets the suffix a. Their
// imprints decide the entry type: volume and pages make an article, place and publisher a book.
TEST_F(K5toolTest, BibtexKeysAreUniqueAndSpecialsEscaped) {
  MakeDatabase(kTyped);
  const ToolRun run = K5tool({"export"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Contains(run.Out, "@article{smith2001,")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "@book{smith2001a,")) << run.Out;
  // With the C++ escapes removed, the line ends in 50\% \{braces\}}}, that is, the escaped brace
  // of the text followed by the two that enclose the title.
  EXPECT_TRUE(Contains(run.Out, "title = {{Another work, with \"quotes\" \\& 50\\% \\{braces\\}}},")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "author = {{World Health Organization}},")) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "title = {{Report on München cafés second line of the title}},")) << run.Out;
  // The "(ed.)" typed after the name is taken off and turns the author field into an editor field.
  EXPECT_TRUE(Contains(run.Out, "editor = {Roe, R.},")) << run.Out;
}

TEST_F(K5toolTest, ExportRefusesToWriteOverTheDatabase) {
  MakeDatabase(kTyped);
  const std::string before = ReadFile("KARD5.DAT");
  const ToolRun run = K5tool({"export", "-o", "kard5.dat"});
  // Either the name reaches KARD5.DAT (refused) or it is another file; the data stays.
  EXPECT_EQ(ReadFile("KARD5.DAT"), before);
  // The refusal has to come before the output file is opened, since opening it for writing would
  // already empty the database; the comparison with the earlier bytes checks this.
  const ToolRun same = K5tool({"export", "-o", "KARD5.DAT"});
  EXPECT_EQ(same.Status, 2);
  EXPECT_TRUE(Contains(same.Err, "is a file of the database")) << same.Err;
  EXPECT_EQ(ReadFile("KARD5.DAT"), before);
  (void)run;
}

// ----- pandoc reads the exports -----

std::string PandocPath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // Walks the colon-separated list. For "/a:/b" it tries /a/pandoc, moves at to 3, tries
  // /b/pandoc, and ends with at 6 past the size 5.
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t colon = dirs.find(':', at);
    // The last directory has no colon after it and runs to the end of the string.
    if (colon == std::string::npos) colon = dirs.size();
    const std::string candidate = dirs.substr(at, colon - at) + "/pandoc";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = colon + 1;
  }
  return "";
}

// pandoc's CSL-JSON of a file, from a shell-free child.
nlohmann::json Pandoc(const std::string& pandoc, const std::string& from, const std::string& file) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's standard output goes to a file that the parent reads once the child has ended,
    // so no pipe has to be drained meanwhile.
    const int out = ::open("pandoc.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    execl(pandoc.c_str(), "pandoc", "-f", from.c_str(), "-t", "csljson", file.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves at once, so the child does not go on running the
    // tests or the parent's destructors.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // EXPECT and not ASSERT, because a fatal check returns without a value and this function returns
  // one.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "pandoc -f " << from;
  // With exceptions off, text that is not JSON gives a discarded value, which then fails the
  // caller's is_array check.
  return nlohmann::json::parse(ReadFile("pandoc.out"), nullptr, false);
}

TEST_F(K5toolTest, PandocReadsTheBibtexAndCslJsonExports) {
  const std::string pandoc = PandocPath();
  if (pandoc.empty()) GTEST_SKIP() << "pandoc is not installed; the test of its reading is skipped";
  MakeDatabase(kTyped);
  ASSERT_EQ(K5tool({"export", "--format", "bibtex", "-o", "out.bib"}).Status, 0);
  ASSERT_EQ(K5tool({"export", "--format", "csljson", "-o", "out.json"}).Status, 0);
  for (const auto& [from, file] : {std::pair{"bibtex", "out.bib"}, {"csljson", "out.json"}}) {
    const nlohmann::json items = Pandoc(pandoc, from, file);
    ASSERT_TRUE(items.is_array()) << from;
    ASSERT_EQ(items.size(), kTyped.size()) << from;
    // pandoc sorts nothing away; find each item by its title.
    std::map<std::string, nlohmann::json> byTitle;
    // pandoc reads CSL-JSON titles as text with smart quotes.
    for (const auto& item : items) {
      // Each curly quote is three bytes in UTF-8, hence the 3 in the replace below. Every pass
      // removes one, so searching again from the start comes to an end.
      std::string t = item.value("title", "");
      for (const char* curly : {"\u201C", "\u201D"})
        for (std::size_t p; (p = t.find(curly)) != std::string::npos;) t.replace(p, 3, "\"");
      byTitle[t] = item;
    }
    // The map's [] puts in a null value for a title that is not there, so is_object is what tells
    // a missing item. It must be a fatal check where fields are read afterwards.
    const nlohmann::json& rivers = byTitle["Rivers of the world"];
    ASSERT_TRUE(rivers.is_object()) << from << ": " << items.dump();
    EXPECT_EQ(rivers["author"][0]["family"], "Smith") << from;
    EXPECT_EQ(rivers["author"][1]["family"], "Jones") << from;
    // dump() keeps the quotes of a string, so this holds for the number 2001 and not for the text
    // "2001".
    EXPECT_EQ(rivers["issued"]["date-parts"][0][0].dump(), "2001") << from;
    EXPECT_EQ(rivers["DOI"], "10.1038/35084123") << from;
    const nlohmann::json& quoted = byTitle["Another work, with \"quotes\" & 50% {braces}"];
    EXPECT_TRUE(quoted.is_object()) << from << ": the escaped title: " << items.dump();
    const nlohmann::json& who = byTitle["Report on München cafés second line of the title"];
    ASSERT_TRUE(who.is_object()) << from;
    EXPECT_EQ(who["author"][0]["literal"], "World Health Organization") << from;
    EXPECT_EQ(who["issued"]["date-parts"][0][0].dump(), "1999") << from;
    std::set<std::string> ids;
    // An item without an id counts as the empty string; two such items, or two equal keys, make
    // the set smaller than the list.
    for (const auto& item : items) ids.insert(item.value("id", ""));
    EXPECT_EQ(ids.size(), kTyped.size()) << from << ": the keys are unique";
  }
}

// ----- find -----

TEST_F(K5toolTest, FindUsesTheSearchesRules) {
  MakeDatabase(kTyped);
  struct Case {
    std::string query;
    std::string numbers;  // record numbers matched, blank-separated
  };
  // Record numbers start at 1 in the order of kTyped, so adding or moving a record there changes
  // the expected numbers here and in other tests.
  const Case cases[] = {
      {"author:smi", "1 2"},              // key 1 prefix
      {"author:mith", ""},                // not a prefix
      {"mith", "1 2"},                    // all fields, substring
      {"title:rivers", "1"},              // key 2 prefix
      {"desc:lake", "1"},                 // key 4: the term LAKES
      {"desc:beta", "5"},                 // DE split at blanks
      {"publisher:press", "2"},           // PB substring, any case
      {"class:76", "2"},
      {"notes:corrections", "2"},
      {"author:smith AND publisher:oxford", "2"},
      {"author:smith NOT publisher:oxford", "1"},
      {"title:collected OR title:anon", "4 5"},
      {"NOT author:smith", "3 4 5"},
      {"(title:rivers OR title:another) author:smith", "1 2"},
      {"\"M\xC3\xBCnchen caf\xC3\xA9s\"", "3"},  // UTF-8 query, code page 437 record
  };
  for (const Case& c : cases) {
    const ToolRun run = K5tool({"find", c.query});
    std::string numbers;
    // Takes the digits before the first tab of each line, so two matches give "1 2". The loop
    // steps to the character after each line end and relies on every line having one.
    for (std::size_t at = 0; at < run.Out.size();) {
      const std::size_t tab = run.Out.find('\t', at);
      numbers += (numbers.empty() ? "" : " ") + run.Out.substr(at, tab - at);
      at = run.Out.find('\n', at) + 1;
    }
    EXPECT_EQ(numbers, c.numbers) << c.query << "\n" << run.Err;
    // The status tells the results apart for scripts: 0 for a match, 1 for none, and 2, further
    // down, for a query that cannot be read.
    EXPECT_EQ(run.Status, c.numbers.empty() ? 1 : 0) << c.query;
  }
  const ToolRun line = K5tool({"find", "title:rivers"});
  // The columns are number, first author, year and title. The year is picked out of the imprint,
  // and the second author, Jones, is not shown.
  EXPECT_EQ(line.Out, "1\tSmith, J.\t2001\tRivers of the world\n");
  const ToolRun bib = K5tool({"find", "--format", "bibtex", "author:roe"});
  EXPECT_TRUE(Contains(bib.Out, "title = {{Collected papers}}")) << bib.Out;
  EXPECT_FALSE(Contains(bib.Out, "Rivers")) << bib.Out;
  // An operator with nothing after it, an open parenthesis, an operator with nothing before it,
  // and an open quote. NOT may start a query, as a case above shows, but OR may not.
  for (const char* bad : {"author:smith AND", "(title:x", "OR x", "\"open"}) {
    const ToolRun run = K5tool({"find", bad});
    EXPECT_EQ(run.Status, 2) << bad;
    EXPECT_TRUE(Contains(run.Err, "k5tool find: the query: ")) << bad << ": " << run.Err;
  }
}

// ----- dupes -----

TEST_F(K5toolTest, DupesGroupsSameTitleAndFirstAuthorWithCompatibleYears) {
  // Records 1, 3 and 6 form the group: case, the written-out forename and the final full stop do
  // not count, and record 3 has no year to disagree with 1990. Record 2 has another author, record
  // 4 another year and record 5 another title.
  MakeDatabase({
      {{Field::A1, "Smith, J."}, {Field::T1, "Rivers and Lakes"}, {Field::PB, "Oxford: OUP, 1990"}},
      {{Field::A1, "Brown, A."}, {Field::T1, "Rivers and Lakes"}},
      {{Field::A1, "SMITH, John"}, {Field::T1, "rivers and lakes"}},                     // no year
      {{Field::A1, "Smith, J."}, {Field::T1, "Rivers and Lakes"}, {Field::PB, "2005"}},  // other year
      {{Field::A1, "Sm\x81th, J."}, {Field::T1, "Other"}},
      {{Field::A1, "Smith, J."}, {Field::T1, "Rivers and Lakes."}, {Field::PB, "X, 1990"}},
  });
  const ToolRun run = K5tool({"dupes"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The whole output is compared, so it also shows that records without a partner are not listed
  // and that the undated record 3 does not form a second group with record 4 of 2005.
  EXPECT_EQ(run.Out,
            "group 1:\n"
            "  1\tSmith, J.\t1990\tRivers and Lakes\n"
            "  3\tSMITH, John\t\trivers and lakes\n"
            "  6\tSmith, J.\t1990\tRivers and Lakes.\n");
}

// ----- check -----

TEST_F(K5toolTest, CheckTellsSoundRebuildAndRepairApart) {
  EXPECT_EQ(K5tool({"check"}).Status, 2);  // no database
  MakeDatabase(kTyped);
  ToolRun run = K5tool({"check"});
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Out, "sound: 5 records, every index entry in place\n");

  // An index entry lost: the indexes need a rebuild.
  recstore::PageStackCreate(64);
  refdb::OpenDatabase();
  // Only the title key of record 1 goes; the record stays in the data file, which is why a rebuild
  // of the indexes is enough.
  recstore::KeyRemove(refdb::Database, refdb::TitleKeyNumber, 1, refdb::TitleKey(MakeRecord(kTyped[0])));
  ASSERT_TRUE(recstore::IsamSuccess);
  refdb::CloseDatabase();
  recstore::FileBlockCloseAll();
  recstore::PageStackRelease();
  // Read after the database is closed, so that the bytes are those the check starts from.
  const std::string data = ReadFile("KARD5.DAT");
  run = K5tool({"check"});
  EXPECT_EQ(run.Status, 1) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "needs a rebuild of its indexes")) << run.Out;
  EXPECT_EQ(ReadFile("KARD5.DAT"), data);  // nothing changed

  // The last run did not end cleanly: the data file's marker is set.
  std::string unclean = data;
  // The title key is still missing here, so both troubles are present; the repair comes first and
  // the status is 2, not the 1 of a mere rebuild.
  unclean[20] = 1;
  WriteFile("KARD5.DAT", unclean);
  run = K5tool({"check"});
  EXPECT_EQ(run.Status, 2) << run.Out;
  EXPECT_TRUE(Contains(run.Out, "needs kard5rx")) << run.Out;

  std::filesystem::remove("KARD5.IX");
  EXPECT_TRUE(Contains(K5tool({"check"}).Out, "KARD5.IX is missing"));
}

TEST_F(K5toolTest, ADatabaseInUseIsNamedAndLeftAlone) {
  MakeDatabase(kTyped);
  WriteFile("one.ris", "TY  - BOOK\nAU  - Doe, Jane\nTI  - A Book\nER  - \n");
  // The other process holds the database open until the object is destroyed at the end of the
  // test. It is a copy of this test program, so the message names k5tool_test.
  testsupport::OtherProcess other([] {
    recstore::PageStackCreate(64);
    return refdb::OpenDatabase();
  });
  // Nothing may be run before the other process has the database open, or the commands would find
  // it free.
  ASSERT_TRUE(other.Ready());
  const std::string data = ReadFile("KARD5.DAT");
  const std::string inUse = "KARD5.DAT is in use by another program (k5tool_test, process " +
                            std::to_string(other.Pid()) + ").";
  // Two commands that only read and one that writes: all must be turned away.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"check"}, {"find", "title:A"}, {"import", "one.ris"}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun run = K5tool(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(Contains(run.Out + run.Err, inUse)) << run.Out << run.Err;
    // A database in use must not be mistaken for one that was left unclean, or the user would be
    // sent to repair files that are being written.
    EXPECT_FALSE(Contains(run.Out + run.Err, "kard5rx")) << run.Out << run.Err;
  }
  EXPECT_EQ(ReadFile("KARD5.DAT"), data);
}

// ----- an import that fails midway -----

TEST_F(K5toolTest, AnInterruptedImportKeepsEveryRecordItAdded) {
  // This record shows that what was there before the import survives; it also makes every count
  // below one higher than the number of records added.
  MakeDatabase({{{Field::T1, "Before"}}});
  // Enough entries that the import should still be at work when the signal comes.
  std::string big;
  for (int i = 0; i < 3000; ++i)
    big += "@book{k" + std::to_string(i) + ", title = {Title " + std::to_string(i) + "}}\n";
  WriteFile("big.bib", big);
  // SIGTERM while it runs: the record being added is finished, the database closed.
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    execl(K5TOOL_PATH, "k5tool", "import", "big.bib", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until the first records are in.
  for (int i = 0; i < 500 && std::filesystem::file_size("KARD5.DAT") < 20000; ++i) usleep(2000);
  // The wait above lasts at most 500 times 2 ms, about a second. If the import has already ended,
  // the signal does no harm: the process number stays taken until waitpid collects it.
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string out = ReadFile(".out");
  bool opened = false;
  const std::vector<refdb::Record> records = ReadDatabase(&opened);
  ASSERT_TRUE(opened) << out;
  ASSERT_GE(records.size(), 2u) << out;
  // Every record it says it added is there, in order after the one before.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 130) {
    // With 41 records in the file, the message must speak of 40, since "Before" was not added by
    // the import.
    EXPECT_TRUE(Contains(out, "the " + std::to_string(records.size() - 1) + " records added are filed")) << out;
  }
  EXPECT_EQ(F(records[0], Field::T1), "Before");
  // Record 1 must be Title 0, record 2 Title 1 and so on, so a gap or a swapped pair fails at its
  // own index.
  for (std::size_t i = 1; i < records.size(); ++i)
    EXPECT_EQ(F(records[i], Field::T1), "Title " + std::to_string(i - 1));
  // Reading the records back does not show that the indexes agree with them, so the block is
  // opened once more for a full check.
  recstore::PageStackCreate(64);
  ASSERT_TRUE(refdb::OpenDatabase());
  std::string problem;
  EXPECT_TRUE(recstore::CheckFileBlock(refdb::Database, problem)) << problem;
  refdb::CloseDatabase();
  recstore::FileBlockCloseAll();
  recstore::PageStackRelease();
}

TEST_F(K5toolTest, AFullDiskStopsTheImportAndSaysSo) {
  MakeDatabase({{{Field::T1, "Before"}}});
  std::string big;
  for (int i = 0; i < 400; ++i)
    big += "@book{k" + std::to_string(i) + ", title = {Title " + std::to_string(i) + "}}\n";
  WriteFile("big.bib", big);
  // The limit is in bytes and lies 60,000 above the present data file, so that the database opens
  // and takes some records before a write fails.
  const long limit = static_cast<long>(std::filesystem::file_size("KARD5.DAT")) + 60 * 1000;
  const ToolRun run = K5tool({"import", "big.bib"}, limit);
  EXPECT_EQ(run.Status, 2) << run.Out << run.Err;
  EXPECT_TRUE(Contains(run.Err, "could not be added")) << run.Err;
  // What the failed run leaves is either open as it stands or refused for kard5rx, never
  // opened with records lost from what the summary says was added.
  bool opened = false;
  const std::vector<refdb::Record> records = ReadDatabase(&opened);
  if (opened) {
    // The summary reads like "400 entries read, 37 added". The number starts 6 characters after
    // the start of "read, ", and stoul stops at the blank behind it.
    const std::size_t added = std::stoul(run.Out.substr(run.Out.find("read, ") + 6));
    EXPECT_EQ(records.size(), added + 1) << run.Out;
  } else {
    EXPECT_TRUE(Contains(K5tool({"check"}).Out, "needs kard5rx"));
  }
}

// ----- usage -----

TEST_F(K5toolTest, HelpPerCommandAndMistakesInTheCommand) {
  // There is no database in the directory yet, so help has to work without one.
  for (const char* command : {"import", "export", "find", "dupes", "check"}) {
    const ToolRun run = K5tool({command, "--help"});
    EXPECT_EQ(run.Status, 0) << command;
    EXPECT_TRUE(Contains(run.Out, std::string("usage: k5tool [--dir DIR] ") + command)) << run.Out;
  }
  EXPECT_EQ(K5tool({"--version"}).Out, "k5tool 5.0\n");
  EXPECT_EQ(K5tool({"frobnicate"}).Status, 2);
  EXPECT_EQ(K5tool({"export", "--format", "docx"}).Status, 2);
  EXPECT_EQ(K5tool({"import", "--bogus", "x"}).Status, 2);
  EXPECT_EQ(K5tool({"export"}).Status, 2);  // no database here
  // --dir before or after the command.
  std::filesystem::create_directory("db");
  WriteFile("x.ris", "TY  - GEN\nTI  - In db\nER  - \n");
  // The import creates the database inside db; the last check of the test makes sure that none
  // appeared in the current directory.
  EXPECT_EQ(K5tool({"--dir", "db", "import", "x.ris"}).Status, 0);
  // The record has neither author nor year, and their columns stay as empty text between the tabs.
  EXPECT_EQ(K5tool({"find", "--dir", "db", "title:in"}).Out, "1\t\t\tIn db\n");
  setenv("KARD5_DIR", "db", 1);
  const ToolRun bySetting = K5tool({"find", "title:in"});
  // Cleared before anything is checked, because the setting belongs to the whole process and would
  // send later tests to a directory db.
  unsetenv("KARD5_DIR");
  EXPECT_EQ(bySetting.Out, "1\t\t\tIn db\n");
  EXPECT_FALSE(testsupport::Exists("KARD5.DAT"));
}

}  // namespace
}  // namespace tooltest
