// Typed characters outside the ASCII range: text, never control keys; stand-ins for what code
// page 437 lacks, and the status line row saying so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/console.h"
#include "ui/headless.h"
#include "ui/key_decoder.h"
#include "ui/keys.h"

namespace ui {
namespace {

// Decoded events as text: a key is its code page 437 byte (or "<n>" below 0x20 and above
// 0xFF), a refusal "!", a substitution "~".
std::string Events(std::string_view utf8) {
  std::string out;
  for (const KeyEvent& e : KeyDecoder::DecodeAll(utf8)) {
    if (e.kind == KeyEvent::Kind::Refused)
      out += '!';
    else if (e.kind == KeyEvent::Kind::Substituted)
      out += '~';
    else if (e.code >= 0x20 && e.code <= 0xFF)
      out += static_cast<char>(e.code);
    else
      out += "<" + std::to_string(e.code) + ">";
  }
  return out;
}

TEST(TypedText, GlyphsOfControlBytesAreRefusedAndMissingLettersStoodInFor) {
  struct Case {
    const char* typed;
    std::string events;
  } cases[] = {
      {"Go ←all", "Go !all"},  // ← is byte 27 on the PC: never Esc
      {"♪◘☺⌂", "!!!!"},        // 13, 8, 1, 127: never Enter, Backspace, Ctrl-A, Ctrl-Backspace
      {"Łódź", "~L\xA2" "d~z"},
      {"1990–95", "1990~-95"},
      {"5 €", "5 ~EUR"},
      {"Müller😀", "M\x81ller!"},
      {"a\x1b", "a<27>"},  // a real Esc byte is still the Esc key
  };
  for (const Case& c : cases) EXPECT_EQ(Events(c.typed), c.events) << c.typed;
}

class TypedTextNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = &UseHeadless();
    TheConsole().PutText(NormalRows, 1, std::string(" Esc=abandon").append(68, ' '), 0x4F);
  }
  static std::string StatusRow() { return TheConsole().RowText(NormalRows); }
  HeadlessBackend* keys_ = nullptr;
};

TEST_F(TypedTextNotice, CountsWhileTextIsTypedAndGivesTheRowBackAtTheNextKey) {
  Console& con = TheConsole();
  keys_->PushUtf8("Ł😀–x");
  keys_->PushKey(KeyEnter);
  std::string typed;
  for (int i = 0; i < 3; ++i) typed += static_cast<char>(con.ReadKey());
  EXPECT_EQ(typed, "L-x");
  EXPECT_EQ(StatusRow(), " Not in code page 437: 2 typed characters transliterated, 1 dropped" +
                             std::string(13, ' '));
  EXPECT_EQ(con.At(NormalRows, 1).attr, 0x4F) << "in the status line's own colours";
  EXPECT_EQ(keys_->Tones().size(), 3u) << "one error beep, for the emoji";
  EXPECT_EQ(con.ReadKey(), KeyEnter);
  EXPECT_FALSE(con.TypedTextNoticeShown());
  EXPECT_EQ(StatusRow().substr(0, 12), " Esc=abandon");
}

TEST_F(TypedTextNotice, ARowTheScreenWroteMeanwhileIsLeftAlone) {
  Console& con = TheConsole();
  keys_->PushUtf8("€");
  keys_->PushKey(KeyF10);
  for (int i = 0; i < 3; ++i) con.ReadKey();
  EXPECT_EQ(StatusRow().substr(0, 55), " Not in code page 437: 1 typed character transliterated");
  con.PutText(NormalRows, 1, " Records: 7", 0x4F);
  EXPECT_EQ(con.ReadKey(), KeyF10);
  EXPECT_EQ(StatusRow().substr(0, 11), " Records: 7");
}

}  // namespace
}  // namespace ui
