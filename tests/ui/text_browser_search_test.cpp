// The text browser on a UTF-8 file, and its Linux keys: q closes, / finds, n finds again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ui/console.h"
#include "ui/headless.h"
#include "ui/keys.h"
#include "ui/text_browser.h"
#include "ui/window.h"

namespace ui {
namespace {

class BrowserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = &UseHeadless();
    TheConsole().Fill(1, 1, 25, 80, 0xB1, 0x0F);
    char name[] = "/tmp/ui-browser-utf8-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = name;
  }
  void TearDown() override {
    EXPECT_EQ(keys_->ScriptLeft(), 0u) << TheConsole().Dump();
    unlink(path_.c_str());
  }
  void WriteFile(const std::string& bytes) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  HeadlessBackend* keys_ = nullptr;
  std::string path_;
};

TEST_F(BrowserFileTest, AUtf8FileShowsItsCharactersAndACodePage437FileItsBytes) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"Müller\n“Łódź” – 5 €\n\tx\n", {"M\x81ller", "\"L\xA2" "dz\" - 5 EUR", "        x"}},
      // Code page 437 bytes (├╝ is the UTF-8 of ü read as code page 437): shown as they are.
      {"M\x81ller\r\n\xC3\xBC\r\n", {"M\x81ller", "\xC3\xBC"}},
      // Plain ASCII, and UTF-8 spoiled by one byte that cannot be UTF-8: code page 437.
      {"plain\r\n", {"plain"}},
      {"M\xC3\xBCller \xFF\n", {"M\xC3\xBCller \xFF"}},
  };
  for (const Case& c : cases) {
    WriteFile(c.bytes);
    TextBrowser browser;
    ASSERT_TRUE(browser.LoadFile(path_));
    EXPECT_EQ(browser.Lines(), c.lines) << c.bytes;
  }
}

TEST_F(BrowserFileTest, SlashFindsTheTextNFindsItAgainAndQCloses) {
  std::string text;
  for (int i = 1; i <= 60; ++i)
    text += (i == 7 || i == 40 ? "here is M\xC3\xBCller twice: m\xC3\xBCller" : "line " + std::to_string(i)) + "\n";
  WriteFile(text);
  TextBrowser browser;
  ASSERT_TRUE(browser.LoadFile(path_));
  browser.SetColours(0x1F, 0x17, 0x1F, 0x1F);
  browser.SetWindow(2, 2, 77, 22, 3);
  std::string before = TheConsole().ScreenText();
  auto at = [&](size_t top, size_t match, const char* what) {
    keys_->PushAction([&browser, top, match, what] {
      EXPECT_EQ(browser.TopLine(), top) << what;
      EXPECT_EQ(browser.MatchLine(), match) << what;
    });
  };
  keys_->PushKey('/');
  keys_->PushAction([] { EXPECT_EQ(TheConsole().RowText(22).substr(0, 3 + 3 + 7), "▒╘ Find: "); });
  keys_->PushUtf8("MÜLLER");  // letter case aside, in code page 437 too
  keys_->PushKey(KeyEnter);
  at(6, 6, "the first line with the text comes to the top");
  keys_->PushAction([] {
    // "here is " then the match in the body's colours swapped.
    EXPECT_EQ(TheConsole().At(3, 3 + 8).attr, 0x71);
    EXPECT_EQ(TheConsole().At(3, 3 + 7).attr, 0x17);
    EXPECT_EQ(TheConsole().RowText(22).find("Find"), std::string::npos) << "the prompt is gone";
  });
  keys_->PushKey('n');
  at(6, 6, "the second match on the same line");
  keys_->PushAction([] {
    EXPECT_EQ(TheConsole().At(3, 3 + 22).attr, 0x71) << "the match after \"twice: \" is marked";
    EXPECT_EQ(TheConsole().At(3, 3 + 8).attr, 0x17);
  });
  keys_->PushKey('n');
  at(39, 39, "the next line that holds it");
  keys_->PushKey('n');
  keys_->PushKey('n');
  at(6, 6, "past the last match: from the top again");
  keys_->PushKey('/');
  keys_->PushText("nowhere");
  keys_->PushKey(KeyEnter);
  keys_->PushAction([&] { EXPECT_EQ(keys_->Tones().size(), 3u) << "one error beep"; });
  keys_->PushKey('/');
  keys_->PushText("x");
  keys_->PushKey(KeyEsc);  // abandoned: the last text stays the one n looks for
  at(6, 6, "Esc leaves everything as it was");
  keys_->PushKey('q');
  EXPECT_EQ(browser.Run(), KeyEsc);
  EXPECT_EQ(TheConsole().ScreenText(), before);
}

}  // namespace
}  // namespace ui
