// The setting KARD5_TEXT=utf8: every text file the program writes (each export menu item, the
// SaveFile, a file written by TextFileWriter such as KARD.CFG, and the text for the print
// command) comes out as UTF-8 with LF, byte for byte the code page 437 CR LF file converted;
// without the setting the files are code page 437 with CR LF as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/printer.h"
#include "app/state.h"
#include "app/text_file.h"
#include "export/export_menu.h"
#include "app/record_text.h"
#include "app/save_file.h"
#include "refdb/charset.h"
#include "tests/export/export_fixture.h"
#include "viewer/link.h"

namespace exports {
namespace {

using namespace exporttest;

// The file a code page 437 CR LF file becomes under the setting, worked out line by line: the
// line ends become LF, a lone CR, a tab and a form feed stay, every other byte is its glyph.
std::string Utf8Form(const std::string& cp437) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = cp437.find("\r\n", start);
    for (char c : cp437.substr(start, end == std::string::npos ? end : end - start))
      out += (c == '\r' || c == '\t' || c == '\f') ? std::string(1, c)
                                                 : refdb::Cp437ToUtf8(std::string(1, c));
    if (end == std::string::npos) break;
    out += "\n";
    start = end + 2;
  }
  return out;
}

class TextFormTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    StoreAwkwardRecords();
    OpenMainMenuWindows();
  }
  void TearDown() override {
    unsetenv("KARD5_TEXT");
    unsetenv("KARD5_PRINTER");
    ExportTest::TearDown();
  }
  // Every text file the program writes, by name, after one run of each writer.
  std::map<std::string, std::string> WriteEveryFile() {
    struct Item {
      const char* keys;
      const char* file;
    } items[] = {
        {"ay\r", "AUTHLIST.TXT"}, {"by\r", "TITLLIST.TXT"}, {"cY\r", "SUBJLIST.TXT"},
        {"iy\r", "KARDDLM.TXT"},  {"jy\r", "KARDLIST.TXT"}, {"ed", "TIBRIEF.TXT"},
        {"fd", "SUBRIEF.TXT"},    {"g\r", "AUBRIEF.TXT"},   {"h", "KEYWORD.TXT"},
        {"k", "ATCLIST.TXT"},     {"l", "CATLIST.TXT"},     {"my14\ry1\ra", "USERLIST.TXT"},
        {"dab", "KARDIO.TXT"},
    };
    std::map<std::string, std::string> files;
    for (const Item& item : items) {
      Type(item.keys);
      if (item.keys[0] == 'd') Type("knuth\r\rx");  // the query, the default name, the report
      ExportMenu();
      ResetRecordTextSwitches();
      files[item.file] = testsupport::ReadFile(item.file);
      std::filesystem::remove(item.file);
    }
    // The SaveFile, twice: the second record is appended.
    for (std::int32_t r : {1, 6}) {
      recstore::RecordGet(refdb::Database, r, app::RecordBuffer.data());
      SendToSaveFile();
    }
    files["QUERY.TXT"] = testsupport::ReadFile("QUERY.TXT");
    std::filesystem::remove("QUERY.TXT");
    {
      app::TextFileWriter config("KARD.CFG", app::TextFileWriter::Mode::Create);
      config.WriteLine("/usr/bin/less");
      config.Write("split CR");  // a CR LF that arrives in two writes is one line end
      config.Write("\r");
      config.Write("\nlast \xE1\r");
    }
    files["KARD.CFG"] = testsupport::ReadFile("KARD.CFG");
    std::filesystem::remove("KARD.CFG");
    const std::string printed = (std::filesystem::current_path() / "PRINTED").string();
    setenv("KARD5_PRINTER", ("dd status=none of=" + printed).c_str(), 1);
    EXPECT_EQ(app::PrintLines({"M\x81ller, Hans", "    \x9A" "ber Alles", ""}).Result,
              app::PrintResult::Outcome::Printed);
    files["printer"] = testsupport::ReadFile("PRINTED");
    std::filesystem::remove("PRINTED");
    return files;
  }
};

TEST_F(TextFormTest, EveryTextFileIsUtf8WithLfUnderTheSettingAndUnchangedWithout) {
  unsetenv("KARD5_TEXT");
  const std::map<std::string, std::string> dos = WriteEveryFile();
  setenv("KARD5_TEXT", "UTF8", 1);
  const std::map<std::string, std::string> linux = WriteEveryFile();
  ASSERT_EQ(dos.size(), linux.size());
  bool someNonAscii = false;
  for (const auto& [name, text] : dos) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("\r\n"), std::string::npos) << "code page 437 files end lines with CR LF";
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare LF at " << at;
    for (char c : text) someNonAscii |= static_cast<unsigned char>(c) >= 0x80;
    EXPECT_EQ(linux.at(name), Utf8Form(text));
  }
  EXPECT_TRUE(someNonAscii) << "the records' umlauts reach the files";
  EXPECT_EQ(linux.at("KARD.CFG"), "/usr/bin/less\nsplit CR\nlast ß\r");
  EXPECT_EQ(linux.at("printer"), "Müller, Hans\n    Über Alles\n\n");
  EXPECT_EQ(dos.at("printer"), "M\x81ller, Hans\r\n    \x9A" "ber Alles\r\n\r\n");
}

TEST_F(TextFormTest, AFileMuchLongerThanOnePieceArrivesWhole) {
  // Lines of every byte but CR and LF, each line end split over two writes, so that pieces of
  // the file end inside a CR LF as well.
  std::string line;
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n') line.push_back(static_cast<char>(b));
  std::string cp437;
  for (int i = 0; i < 2000; ++i) cp437 += line + "\r\n";
  for (const char* setting : {"", "utf8"}) {
    SCOPED_TRACE(setting);
    setenv("KARD5_TEXT", setting, 1);
    {
      app::TextFileWriter out("BIG.TXT", app::TextFileWriter::Mode::Create);
      for (int i = 0; i < 2000; ++i) {
        out.Write(line + "\r");
        out.Write("\n");
      }
    }
    EXPECT_EQ(testsupport::ReadFile("BIG.TXT"), *setting ? Utf8Form(cp437) : cp437);
  }
}

TEST_F(TextFormTest, AFirstLineInUtf8IsReadBackAsCodePage437WhateverTheSetting) {
  setenv("KARD5_TEXT", "utf-8", 1);
  {
    app::TextFileWriter config("KARD.CFG", app::TextFileWriter::Mode::Create);
    config.WriteLine("/opt/Gr\x81n/view");
  }
  EXPECT_EQ(testsupport::ReadFile("KARD.CFG"), "/opt/Grün/view\n");
  unsetenv("KARD5_TEXT");
  std::string path;
  viewer::FileFailure failure;
  ASSERT_TRUE(viewer::ReadConfig(&path, &failure)) << failure.What;
  EXPECT_EQ(path, "/opt/Gr\x81n/view");
}

}  // namespace
}  // namespace exports
