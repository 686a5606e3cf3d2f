#include "ui/key_decoder.h"

#include <cstdlib>

#include "refdb/charset.h"
#include "ui/cp437.h"

namespace ui {
namespace {

// Longest sequence kept while waiting for its end; past it the bytes are garbage.
constexpr size_t kMaxPending = 64;

enum class Named {
  None, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, ShiftTab,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12
};

struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4 | meta 8).
Modifiers FromParameter(int m) {
  Modifiers mods;
  if (m > 1) {
    int bits = m - 1;
    mods.shift = bits & 1;
    mods.alt = (bits & 2) || (bits & 8);
    mods.ctrl = bits & 4;
  }
  return mods;
}

KeyCode PcCode(Named key, Modifiers mods) {
  auto ext = [](int scan) { return 256 + scan; };
  if (key >= Named::F1 && key <= Named::F10) {
    int n = static_cast<int>(key) - static_cast<int>(Named::F1);
    if (mods.alt) return ext(0x68 + n);
    if (mods.ctrl) return ext(0x5E + n);
    if (mods.shift) return ext(0x54 + n);
    return ext(0x3B + n);
  }
  if (key == Named::F11 || key == Named::F12) {
    int n = key == Named::F12 ? 1 : 0;
    if (mods.alt) return ext(0x8B + n);
    if (mods.ctrl) return ext(0x89 + n);
    if (mods.shift) return ext(0x87 + n);
    return ext(0x85 + n);
  }
  struct Row {
    Named key;
    int plain, ctrl, alt;
  };
  static const Row kRows[] = {
      {Named::Up, 0x48, 0x8D, 0x98},   {Named::Down, 0x50, 0x91, 0xA0},
      {Named::Left, 0x4B, 0x73, 0x9B}, {Named::Right, 0x4D, 0x74, 0x9D},
      {Named::Home, 0x47, 0x77, 0x97}, {Named::End, 0x4F, 0x75, 0x9F},
      {Named::PgUp, 0x49, 0x84, 0x99}, {Named::PgDn, 0x51, 0x76, 0xA1},
      {Named::Ins, 0x52, 0x92, 0xA2},  {Named::Del, 0x53, 0x93, 0xA3},
  };
  if (key == Named::ShiftTab) return ext(0x0F);
  for (const Row& r : kRows)
    if (r.key == key) return ext(mods.alt ? r.alt : mods.ctrl ? r.ctrl : r.plain);
  return 0;
}

// The key of a "CSI number ~" sequence (and of rxvt's `$` `^` `@` finals).
Named TildeKey(int n, Modifiers* mods) {
  switch (n) {
    case 1: case 7: return Named::Home;
    case 2: return Named::Ins;
    case 3: return Named::Del;
    case 4: case 8: return Named::End;
    case 5: return Named::PgUp;
    case 6: return Named::PgDn;
    case 11: return Named::F1;
    case 12: return Named::F2;
    case 13: return Named::F3;
    case 14: return Named::F4;
    case 15: return Named::F5;
    case 17: return Named::F6;
    case 18: return Named::F7;
    case 19: return Named::F8;
    case 20: return Named::F9;
    case 21: return Named::F10;
    case 23: return Named::F11;
    case 24: return Named::F12;
    default: break;
  }
  // rxvt and the Linux console send shifted F3-F10 as the function keys 13-20.
  static const int kShifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int k = 0; k < 8; ++k) {
    if (kShifted[k] == n) {
      mods->shift = true;
      return static_cast<Named>(static_cast<int>(Named::F3) + k);
    }
  }
  return Named::None;
}

Named LetterKey(char final) {
  switch (final) {
    case 'A': return Named::Up;
    case 'B': return Named::Down;
    case 'C': return Named::Right;
    case 'D': return Named::Left;
    case 'H': return Named::Home;
    case 'F': return Named::End;
    case 'Z': return Named::ShiftTab;
    case 'P': return Named::F1;
    case 'Q': return Named::F2;
    case 'R': return Named::F3;
    case 'S': return Named::F4;
    default: return Named::None;
  }
}

}  // namespace

KeyDecoder::KeyDecoder() = default;

void KeyDecoder::AddSequence(std::string_view sequence, KeyCode code) {
  if (sequence.size() < 2 || sequence[0] != '\x1b' || sequence.size() > 16 || code <= 0) return;
  for (Sequence& s : table_) {
    if (s.bytes == sequence) {
      s.code = code;
      return;
    }
  }
  table_.push_back(Sequence{std::string(sequence), code});
}

void KeyDecoder::Feed(std::string_view bytes) {
  // An Esc left over from an earlier read, followed by a new sequence, was a key of its own:
  // terminals send a prefixed sequence (rxvt's Alt) in one piece.
  if (pending_ == "\x1b" && !bytes.empty() && bytes[0] == '\x1b') {
    Emit(KeyEsc);
    pending_.clear();
  }
  pending_.append(bytes);
  Decode(false);
}

void KeyDecoder::Feed(uint8_t byte) {
  pending_.push_back(static_cast<char>(byte));
  Decode(false);
}

void KeyDecoder::Flush() { Decode(true); }

bool KeyDecoder::Next(KeyEvent& event) {
  if (ready_.empty()) return false;
  event = ready_.front();
  ready_.pop_front();
  return true;
}

std::vector<KeyEvent> KeyDecoder::DecodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes);
  decoder.Flush();
  std::vector<KeyEvent> events;
  KeyEvent e;
  while (decoder.Next(e)) events.push_back(e);
  return events;
}

void KeyDecoder::Emit(KeyCode code) {
  if (code <= 0) return;
  KeyEvent e;
  e.code = code;
  ready_.push_back(e);
}

void KeyDecoder::EmitRefused() {
  KeyEvent e;
  e.kind = KeyEvent::Kind::Refused;
  ready_.push_back(e);
}

void KeyDecoder::EmitSubstituted(int keys) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::Substituted;
  e.code = keys;
  ready_.push_back(e);
}

void KeyDecoder::Decode(bool quiet) {
  if (pending_.size() > kMaxPending) quiet = true;
  while (!pending_.empty()) {
    size_t used = DecodeOne(quiet);
    if (used == 0) break;
    pending_.erase(0, used);
  }
}

size_t KeyDecoder::DecodeOne(bool quiet) {
  auto b = static_cast<uint8_t>(pending_[0]);
  if (b == 0x1B) return DecodeEscape(quiet);
  if (b < 0x80) {
    if (b == 0x7F)
      Emit(KeyBackspace);  // the terminal's Backspace
    else if (b == 0)
      Emit(256 + 3);  // Ctrl-@ / Ctrl-Space: the PC's extended code 3
    else
      Emit(b);
    return 1;
  }
  return DecodeUtf8(quiet);
}

size_t KeyDecoder::DecodeUtf8(bool quiet) {
  char32_t ch = 0;
  int length = ui::DecodeUtf8(pending_, 0, &ch);
  if (length == 0) {
    if (!quiet) return 0;
    EmitRefused();
    return pending_.size();
  }
  if (length < 0) {
    EmitRefused();
    return 1;
  }
  refdb::Cp437Text typed = refdb::TypedCharToCp437(ch);
  if (typed.text.empty()) {
    EmitRefused();
  } else {
    if (typed.transliterated > 0) EmitSubstituted(static_cast<int>(typed.text.size()));
    for (char c : typed.text) Emit(static_cast<uint8_t>(c));
  }
  return static_cast<size_t>(length);
}

KeyDecoder::Match KeyDecoder::MatchTable(size_t start, KeyCode* code, size_t* length) const {
  std::string_view rest = std::string_view(pending_).substr(start);
  Match best = Match::None;
  size_t bestLength = 0;
  for (const Sequence& s : table_) {
    if (rest.size() >= s.bytes.size()) {
      if (rest.compare(0, s.bytes.size(), s.bytes) == 0 && s.bytes.size() > bestLength) {
        best = Match::Complete;
        bestLength = s.bytes.size();
        *code = s.code;
      }
    } else if (best == Match::None && s.bytes.compare(0, rest.size(), rest) == 0) {
      best = Match::Prefix;
    }
  }
  // The longest complete match wins; a mere prefix only counts when nothing matched whole.
  *length = bestLength;
  return best;
}

size_t KeyDecoder::DecodeEscape(bool quiet) {
  if (pending_.size() == 1) {
    if (!quiet) return 0;
    Emit(KeyEsc);
    return 1;
  }
  KeyCode code = 0;
  size_t length = 0;
  Match m = MatchTable(0, &code, &length);
  if (m == Match::Complete) {
    Emit(code);
    return length;
  }
  if (m == Match::Prefix && !quiet) return 0;

  auto b1 = static_cast<uint8_t>(pending_[1]);
  if (b1 == '[') {
    size_t used = DecodeCsi(1, quiet, false);
    if (used != static_cast<size_t>(-1)) return used;
  } else if (b1 == 'O' && (pending_.size() > 2 || !quiet)) {
    size_t used = DecodeSs3(1, quiet, false);
    if (used != static_cast<size_t>(-1)) return used;
  } else if (b1 == 0x1B) {
    // rxvt sends Alt with a function key as ESC before the key's own sequence.
    if (pending_.size() == 2 && !quiet) return 0;
    if (pending_.size() > 2 && (pending_[2] == '[' || pending_[2] == 'O')) {
      size_t used = pending_[2] == '[' ? DecodeCsi(2, quiet, true) : DecodeSs3(2, quiet, true);
      if (used != static_cast<size_t>(-1)) return used;
    }
    Emit(KeyEsc);
    return 1;
  }
  // ESC and a character typed together: Alt with that character.
  KeyCode alt = 0;
  if (b1 >= 0x20 && b1 < 0x7F) alt = AltKeyFor(static_cast<char>(b1));
  if (b1 == 0x7F || b1 == 0x08) alt = 256 + 0x0E;
  if (b1 == 0x0D) alt = 256 + 0x1C;
  if (alt != 0) {
    Emit(alt);
    return 2;
  }
  Emit(KeyEsc);
  return 1;
}

// `start` indexes the '['. Returns the bytes used, 0 when more are needed, or -1 when the bytes
// are not a CSI sequence after all (the caller decodes them otherwise).
size_t KeyDecoder::DecodeCsi(size_t start, bool quiet, bool alt) {
  const size_t npos = static_cast<size_t>(-1);
  size_t i = start + 1;
  if (i >= pending_.size()) {
    if (!quiet) return 0;
    return npos;
  }
  char first = pending_[i];
  // The Linux console: ESC [ [ A .. E are F1 .. F5.
  if (first == '[') {
    if (i + 1 >= pending_.size()) return quiet ? i : 0;
    char c = pending_[i + 1];
    if (c >= 'A' && c <= 'E') {
      Modifiers mods;
      mods.alt = alt;
      Emit(PcCode(static_cast<Named>(static_cast<int>(Named::F1) + (c - 'A')), mods));
    }
    return i + 2;
  }
  // X10 mouse report: ESC [ M button column row, each + 32.
  if (first == 'M') {
    if (i + 3 >= pending_.size()) {
      if (!quiet) return 0;
      return pending_.size();
    }
    int button = static_cast<uint8_t>(pending_[i + 1]) - 32;
    int column = static_cast<uint8_t>(pending_[i + 2]) - 32;
    int row = static_cast<uint8_t>(pending_[i + 3]) - 32;
    if ((button & 3) != 3 && (button & (32 | 64)) == 0 && row >= 1 && column >= 1) {
      KeyEvent e;
      e.kind = KeyEvent::Kind::MouseClick;
      e.code = KeyMouseClick;
      e.row = row;
      e.column = column;
      e.button = button & 3;
      ready_.push_back(e);
    }
    return i + 4;
  }
  bool sgrMouse = first == '<';
  if (sgrMouse) ++i;
  // Parameters and the final byte.
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool any = false;
  size_t j = i;
  char final = 0;
  for (; j < pending_.size(); ++j) {
    char c = pending_[j];
    if (c >= '0' && c <= '9') {
      if (count < 4 && params[count] < 100000) params[count] = params[count] * 10 + (c - '0');
      any = true;
    } else if (c == ';' || c == ':') {
      ++count;
      any = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      final = c;
      break;
    } else if (c == '$') {
      final = c;  // rxvt: Shift
      break;
    } else if (c >= 0x20 && c <= 0x3F) {
      // other parameter or intermediate bytes: kept, ignored
    } else {
      // Not a sequence: the bytes up to here are dropped, the rest decoded anew.
      return j;
    }
  }
  if (final == 0) {
    if (!quiet && j - start < 32) return 0;
    return pending_.size();
  }
  size_t used = j + 1;
  if (sgrMouse) {
    int button = params[0];
    if (final == 'M' && (button & (32 | 64)) == 0 && (button & 3) != 3 && params[1] >= 1 &&
        params[2] >= 1) {
      KeyEvent e;
      e.kind = KeyEvent::Kind::MouseClick;
      e.code = KeyMouseClick;
      e.column = params[1];
      e.row = params[2];
      e.button = button & 3;
      ready_.push_back(e);
    }
    return used;
  }
  Modifiers mods = FromParameter(count >= 1 ? params[1] : 1);
  if (alt) mods.alt = true;
  Named key = Named::None;
  switch (final) {
    case '~':
      key = TildeKey(params[0], &mods);
      break;
    case '$':
      key = TildeKey(params[0], &mods);
      mods.shift = true;
      break;
    case '^':
      key = TildeKey(params[0], &mods);
      mods.ctrl = true;
      break;
    case '@':
      key = TildeKey(params[0], &mods);
      mods.ctrl = mods.shift = true;
      break;
    case 'a': case 'b': case 'c': case 'd':
      // rxvt: Shift with an arrow; the PC's shifted grey arrows are the plain arrows.
      if (!any) key = LetterKey(static_cast<char>(final - 'a' + 'A'));
      break;
    default:
      // "CSI 1 ; m X": the number 1 only carries the modifier.
      key = LetterKey(final);
      break;
  }
  if (key != Named::None) Emit(PcCode(key, mods));
  return used;
}

// `start` indexes the 'O'.
size_t KeyDecoder::DecodeSs3(size_t start, bool quiet, bool alt) {
  const size_t npos = static_cast<size_t>(-1);
  size_t i = start + 1;
  int modifier = 0;
  while (i < pending_.size() && ((pending_[i] >= '0' && pending_[i] <= '9') || pending_[i] == ';')) {
    if (pending_[i] != ';') modifier = modifier * 10 + (pending_[i] - '0');
    if (modifier > 1000) break;
    ++i;
  }
  if (i >= pending_.size()) {
    if (!quiet) return 0;
    return i == start + 1 ? npos : pending_.size();
  }
  char final = pending_[i];
  Modifiers mods = FromParameter(modifier);
  if (alt) mods.alt = true;
  Named key = LetterKey(final);
  if (key != Named::None && final != 'Z') {
    Emit(PcCode(key, mods));
    return i + 1;
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with an arrow
    mods.ctrl = true;
    Emit(PcCode(LetterKey(static_cast<char>(final - 'a' + 'A')), mods));
    return i + 1;
  }
  // The keypad in application mode.
  if (final == 'M') {
    Emit(KeyEnter);
    return i + 1;
  }
  if (final >= 'p' && final <= 'y') {
    Emit('0' + (final - 'p'));
    return i + 1;
  }
  static const char kKeypad[] = "j*k+l,m-n.o/X=";
  for (int k = 0; kKeypad[k] != 0; k += 2) {
    if (kKeypad[k] == final) {
      Emit(static_cast<uint8_t>(kKeypad[k + 1]));
      return i + 1;
    }
  }
  if (i == start + 1) return npos;  // ESC O then a character: Alt-O and that character
  return i + 1;
}

}  // namespace ui
