/*
 * Feeds terminal byte sequences to the key decoder and checks the keys, refusals and mouse clicks
 * that come out. Whole inputs go through DecodeAll, mostly by way of a helper that reduces events
 * to plain codes. Where the timing of reads matters, a test holds its own decoder: Feed hands over
 * the bytes of one read, Next takes a finished event if there is one, and Flush stands for the
 * silence that settles a waiting Esc.
 */
#include "ui/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// A refused character becomes -1, so a test can see where in the row of keys the refusal happened.
std::vector<KeyCode> Codes(std::string_view bytes) {
  std::vector<KeyCode> codes;
  for (const KeyEvent& e : KeyDecoder::DecodeAll(bytes))
    codes.push_back(e.kind == KeyEvent::Kind::Refused ? -1 : e.code);
  return codes;
}

// One key has several spellings. For F5 the number 15 stays and a modifier follows: 2 is Shift, 3
// is Alt and 5 is Ctrl, while rxvt changes the last character instead, as in ^ for Ctrl.
TEST(KeyDecoder, SequencesOfTheCommonTerminals) {
  // The Alt-5 literal is written in two pieces because a hex escape takes in every hex digit that
  // follows, and the 5 would become part of it.
  struct Case {
    const char* bytes;
    KeyCode key;
    const char* where;
  } cases[] = {
      {"\x1b[A", KeyUp, "xterm normal cursor keys"},
      {"\x1bOB", KeyDown, "xterm application cursor keys"},
      {"\x1b[D", KeyLeft, ""},
      {"\x1b[C", KeyRight, ""},
      {"\x1b[H", KeyHome, "xterm"},
      {"\x1b[F", KeyEnd, "xterm"},
      {"\x1b[1~", KeyHome, "tmux, Linux console"},
      {"\x1b[4~", KeyEnd, "tmux, Linux console"},
      {"\x1b[7~", KeyHome, "rxvt"},
      {"\x1b[8~", KeyEnd, "rxvt"},
      {"\x1b[5~", KeyPgUp, ""},
      {"\x1b[6~", KeyPgDn, ""},
      {"\x1b[2~", KeyIns, ""},
      {"\x1b[3~", KeyDel, ""},
      {"\x1bOP", KeyF1, "xterm"},
      {"\x1b[11~", KeyF1, "rxvt"},
      {"\x1b[[A", KeyF1, "Linux console"},
      {"\x1b[[E", KeyF5, "Linux console"},
      {"\x1b[15~", KeyF5, ""},
      {"\x1b[21~", KeyF10, ""},
      {"\x1b[15;2~", KeyShiftF5, "xterm"},
      {"\x1b[28~", KeyShiftF5, "rxvt, Linux console"},
      {"\x1b[15;5~", KeyCtrlF5, "xterm, tmux"},
      {"\x1b[15^", KeyCtrlF5, "rxvt"},
      {"\x1b[15;3~", KeyAltF5, "xterm, tmux"},
      {"\x1b\x1b[15~", KeyAltF5, "rxvt"},
      {"\x1b[5;5~", KeyCtrlPgUp, "xterm, tmux"},
      {"\x1b[6;5~", KeyCtrlPgDn, "xterm, tmux"},
      {"\x1b[5^", KeyCtrlPgUp, "rxvt"},
      {"\x1b[6^", KeyCtrlPgDn, "rxvt"},
      {"\x1b[1;5H", KeyCtrlHome, ""},
      {"\x1b[1;5D", KeyCtrlLeft, ""},
      {"\x1b[1;2A", KeyUp, "Shift with a grey arrow is the arrow"},
      {"\x1b[Z", KeyShiftTab, ""},
      {"\x1b[1;5P", KeyCtrlF1, ""},
      {"\x1b[23~", KeyF11, ""},
      {"\x7f", KeyBackspace, "the terminal's Backspace"},
      {"\x08", KeyBackspace, ""},
      {"\r", KeyEnter, ""},
      {"\x03", KeyCtrlC, "raw mode: Ctrl-C is a key"},
      {"\x1bx", AltKeyFor('x'), "Alt-X"},
      {"\x1bX", AltKeyFor('x'), "Alt-Shift-X"},
      {"\x1b" "5", AltKeyFor('5'), "Alt-5"},
      {"\x1b[24~", KeyF12, ""},
      {"\x1b[23;2~", 256 + 0x87, "xterm Shift-F11"},
      {"\x1b[24;2~", 256 + 0x88, "xterm Shift-F12"},
      {"\x1b[23;5~", 256 + 0x89, "xterm Ctrl-F11"},
      {"\x1b[24;5~", 256 + 0x8A, "xterm Ctrl-F12"},
      {"\x1b[23;3~", 256 + 0x8B, "xterm Alt-F11"},
      {"\x1b[24;3~", 256 + 0x8C, "xterm Alt-F12"},
      {"\x1b[23$", 256 + 0x87, "rxvt Shift-F11"},
      {"\x1b[24$", 256 + 0x88, "rxvt Shift-F12"},
      {"\x1b[3$", KeyDel, "rxvt Shift-Del: Shift with a grey key is the key"},
      {"\x1b[24@", 256 + 0x8A, "rxvt Ctrl-Shift-F12 is Ctrl-F12"},
      {"\x1b[15@", KeyCtrlF5, "rxvt Ctrl-Shift-F5 is Ctrl-F5"},
      {"\x1bOp", '0', "application keypad"},
      {"\x1bOu", '5', "application keypad"},
      {"\x1bOy", '9', "application keypad"},
      {"\x1bOk", '+', "application keypad"},
      {"\x1bOM", KeyEnter, "application keypad"},
  };
  // Comparing with a list of exactly one key also catches leftover bytes that would be delivered
  // as typed letters.
  for (const Case& c : cases) {
    EXPECT_EQ(Codes(c.bytes), std::vector<KeyCode>{c.key})
        << KeyName(c.key) << " from " << c.where;
  }
  // The table takes its expected Alt codes from AltKeyFor itself, so these two lines pin real
  // values: 256 + 45 = 301 and 256 + 16 = 272.
  EXPECT_EQ(AltKeyFor('x'), 256 + 0x2D);
  EXPECT_EQ(AltKeyFor('q'), 256 + 0x10);
}

TEST(KeyDecoder, TypedLettersArriveAsCodePage437) {
  // The parentheses around the vector stop the macro from splitting the list at its commas.
  EXPECT_EQ(Codes("é ü ñ Ä"), (std::vector<KeyCode>{0x82, ' ', 0x81, ' ', 0xA4, ' ', 0x8E}));
  // § is byte 21 on the PC, the glyph of a control byte: typed text is never a control key.
  EXPECT_EQ(Codes("ß§"), (std::vector<KeyCode>{0xE1, -1}));
  // An emoji has no stand-in in the code page: refused, nothing delivered.
  EXPECT_EQ(Codes("a😀b"), (std::vector<KeyCode>{'a', -1, 'b'}));
  // The byte 0xFF occurs nowhere in valid UTF-8, and it gives one refusal instead of vanishing.
  EXPECT_EQ(Codes("\xff"), std::vector<KeyCode>{-1});
}

TEST(KeyDecoder, EscWaitsForSilenceAndBytesMayComeApart) {
  KeyDecoder d;
  KeyEvent e;
  d.Feed("\x1b");
  EXPECT_TRUE(d.Pending());
  EXPECT_FALSE(d.Next(e)) << "a lone Esc may start a sequence";
  d.Flush();
  ASSERT_TRUE(d.Next(e));
  EXPECT_EQ(e.code, KeyEsc);

  // A sequence split over several reads, and a UTF-8 letter split in two.
  for (char c : std::string("\x1b[15;5~\xc3")) d.Feed(static_cast<uint8_t>(c));
  ASSERT_TRUE(d.Next(e));
  EXPECT_EQ(e.code, KeyCtrlF5);
  // The byte 0xC3 opens a two-byte letter, so it is held until 0xA9 completes the é, which is 0x82
  // in the code page.
  EXPECT_FALSE(d.Next(e));
  d.Feed(static_cast<uint8_t>(0xA9));
  ASSERT_TRUE(d.Next(e));
  EXPECT_EQ(e.code, 0x82);

  // Esc, then in a later read a whole sequence: two keys, not Alt with the sequence.
  d.Feed("\x1b");
  // The break between the two reads decides the result: in a single read, a doubled Esc before a
  // sequence means Alt, as in the rxvt row for Alt-F5.
  d.Feed("\x1b[6;5~");
  ASSERT_TRUE(d.Next(e));
  EXPECT_EQ(e.code, KeyEsc);
  ASSERT_TRUE(d.Next(e));
  EXPECT_EQ(e.code, KeyCtrlPgDn);

  // Two keys in one read, and Esc followed by a quick key press after silence.
  EXPECT_EQ(Codes("\x1b[A\x1b[B"), (std::vector<KeyCode>{KeyUp, KeyDown}));
  EXPECT_EQ(Codes("\x1b"), std::vector<KeyCode>{KeyEsc});
  EXPECT_EQ(Codes("\x1b\x1b"), (std::vector<KeyCode>{KeyEsc, KeyEsc}));
  // A sequence that never gets its end falls back to the keys it is made of.
  EXPECT_EQ(Codes("\x1b["), (std::vector<KeyCode>{KeyEsc, '['}));
}

TEST(KeyDecoder, MouseReportsAndAddedSequences) {
  // Two report forms are mixed here. The first writes decimal numbers with the column before the
  // row, and a small m marks the release. The second sends three bytes, each raised by 32: the
  // space is button 0, the # is 3 for a release, and each exclamation mark (33) is position 1.
  auto events = KeyDecoder::DecodeAll("\x1b[<0;12;5M\x1b[<0;12;5m\x1b[M !!\x1b[M#!!");
  ASSERT_EQ(events.size(), 2u) << "presses only; the releases are dropped";
  EXPECT_EQ(events[0].kind, KeyEvent::Kind::MouseClick);
  EXPECT_EQ(events[0].row, 5);
  EXPECT_EQ(events[0].column, 12);
  EXPECT_EQ(events[1].row, 1);
  EXPECT_EQ(events[1].column, 1);

  KeyDecoder d;
  d.AddSequence("\x1b[99z", KeyF12);
  d.Feed("\x1b[99z");
  KeyEvent e;
  ASSERT_TRUE(d.Next(e));
  EXPECT_EQ(e.code, KeyF12);
  // Unknown sequences vanish whole instead of typing their letters.
  EXPECT_TRUE(Codes("\x1b[200~").empty());
  // The unknown report ends at its letter c, so only the q behind it counts as typed.
  EXPECT_EQ(Codes("\x1b[?1;2cq"), std::vector<KeyCode>{'q'});
}

}  // namespace
}  // namespace ui
