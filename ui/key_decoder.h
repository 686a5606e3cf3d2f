// Terminal input bytes -> PC key codes.
//
// `KeyDecoder` is a pure state machine: the terminal backend feeds it the bytes it reads from
// the terminal and takes out decoded keys; tests and the fuzz target feed it strings. It knows
// the sequences that xterm, tmux, rxvt and the Linux console send (CSI and SS3 cursor and
// function keys with xterm modifier parameters, rxvt's `$`/`^` finals, the Linux console's
// `ESC [ [ A`..`E` for F1-F5, X10 and SGR mouse reports), plus any sequence the caller adds
// (the terminal backend adds the key strings of the terminal's terminfo entry). A UTF-8 character
// is text, never a control key: it becomes its code page 437 byte, or the keys of its
// transliteration after a `Substituted` event (€ gives the keys E, U, R), or a `Refused` event
// (the console rings the error beep) when nothing stands in for it; the glyphs of the control
// bytes (← is 27 on the PC, ♪ 13, ◘ 8) are refused, so a typed ← is never Esc.
//
// A lone Esc cannot be told from the start of a sequence until the input goes quiet: the caller
// calls `Flush()` after a short silence (the terminal backend waits 25 ms), which turns whatever
// is pending into keys (ESC alone is Esc; ESC followed by a letter is Alt with that letter).
// The decoder owns no resources and never blocks; its buffer is bounded.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keys.h"

namespace ui {

struct KeyEvent {
  enum class Kind { Key, MouseClick, Refused, Substituted };
  Kind kind = Kind::Key;
  KeyCode code = 0;  // Key: the PC key code; MouseClick: KeyMouseClick; Substituted: the
                     // number of Key events that follow and stand in for the typed character
  int row = 0;       // MouseClick: 1-based cell
  int column = 0;
  int button = 0;    // MouseClick: 0 left, 1 middle, 2 right
};

class KeyDecoder {
 public:
  KeyDecoder();

  // Adds (or replaces) a sequence that starts with ESC and means `code`.
  void AddSequence(std::string_view sequence, KeyCode code);

  // Appends the bytes of one read; complete keys become available through Next(). A lone Esc
  // pending from an earlier read is taken as the Esc key when the new bytes start another
  // sequence (only a single read carries ESC ESC [ ... as one key).
  void Feed(std::string_view bytes);
  void Feed(uint8_t byte);

  // The input went quiet: everything pending is decoded as far as it goes.
  void Flush();

  // True while bytes are held that may be the start of a longer sequence.
  bool Pending() const { return !pending_.empty(); }

  // Takes the next decoded event; false when there is none.
  bool Next(KeyEvent& event);

  // Decodes a whole string as if typed and then left quiet (Feed + Flush + Next...).
  static std::vector<KeyEvent> DecodeAll(std::string_view bytes);

 private:
  enum class Match { None, Prefix, Complete };
  void Decode(bool quiet);
  // Tries to decode one event at the start of pending_; returns bytes consumed, 0 if more
  // bytes are needed.
  size_t DecodeOne(bool quiet);
  size_t DecodeEscape(bool quiet);
  size_t DecodeCsi(size_t start, bool quiet, bool alt);
  size_t DecodeSs3(size_t start, bool quiet, bool alt);
  size_t DecodeUtf8(bool quiet);
  Match MatchTable(size_t start, KeyCode* code, size_t* length) const;
  void Emit(KeyCode code);
  void EmitRefused();
  void EmitSubstituted(int keys);

  struct Sequence {
    std::string bytes;
    KeyCode code;
  };
  std::vector<Sequence> table_;
  std::string pending_;
  std::deque<KeyEvent> ready_;
};

}  // namespace ui
