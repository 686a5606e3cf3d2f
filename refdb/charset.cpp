#include "refdb/charset.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace refdb {
namespace {

// The glyph of every byte of the PC's character set.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

const std::unordered_map<char32_t, std::uint8_t>& ExactTable() {
  static const std::unordered_map<char32_t, std::uint8_t> table = [] {
    std::unordered_map<char32_t, std::uint8_t> t;
    for (int b = 255; b >= 1; --b) t[kGlyphs[b]] = static_cast<std::uint8_t>(b);
    return t;
  }();
  return table;
}

// Stand-ins chosen before the general transliteration, where the code page holds a closer
// letter than plain ASCII, or where PC users wrote one glyph for two characters.
struct StandIn {
  char32_t ch;
  const char* cp437;
};
constexpr StandIn kStandIns[] = {
    {0x0151, "\x94"}, {0x0150, "\x99"},  // ő Ő -> ö Ö (Hungarian double acute)
    {0x0171, "\x81"}, {0x0170, "\x9A"},  // ű Ű -> ü Ü
    {0x20AC, "EUR"},                     // euro sign
    {0x03B2, "\xE1"},                    // beta, drawn as the sharp s on the PC
    {0x03BC, "\xE6"},                    // Greek mu -> micro sign
    {0x2126, "\xEA"},                    // ohm sign -> Omega
    {0x2208, "\xEE"}, {0x03F5, "\xEE"},  // element of, lunate epsilon -> epsilon
    {0x00F8, "\xED"}, {0x2205, "\xED"},  // o with stroke, empty set -> phi
    {0x2211, "\xE4"},                    // n-ary sum -> Sigma
    {0x220F, "\xE3"},                    // n-ary product -> pi
};

bool IsControlByte(std::uint8_t b) { return b < 0x20 || b == 0x7F; }

// The transliteration of one character the code page lacks, as code page 437 bytes without
// control bytes; empty when nothing is left. Results are kept, so ICU sees each character once.
std::string Transliterate(char32_t ch) {
  static std::mutex mutex;
  static std::unordered_map<char32_t, std::string> cache;
  static std::unique_ptr<icu::Transliterator> transliterator;
  static bool built = false;

  std::lock_guard<std::mutex> lock(mutex);
  auto cached = cache.find(ch);
  if (cached != cache.end()) return cached->second;

  std::string out;
  bool standIn = false;
  for (const StandIn& s : kStandIns)
    if (s.ch == ch) {
      out = s.cp437;
      standIn = true;
    }
  if (!standIn) {
    if (!built) {
      built = true;
      UErrorCode status = U_ZERO_ERROR;
      transliterator.reset(
          icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
      if (U_FAILURE(status)) transliterator.reset();
    }
    if (transliterator) {
      icu::UnicodeString text(static_cast<UChar32>(ch));
      transliterator->transliterate(text);
      // A character the transliterator leaves as it is has no stand-in.
      if (!(text.length() == text.countChar32() && text.countChar32() == 1 &&
            static_cast<char32_t>(text.char32At(0)) == ch)) {
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
          std::uint8_t byte = 0;
          if (UnicodeToCp437(static_cast<char32_t>(text.char32At(i)), &byte) &&
              !IsControlByte(byte))
            out.push_back(static_cast<char>(byte));
        }
      }
    }
  }
  cache.emplace(ch, out);
  return out;
}

// Composes decomposed accents (e + U+0301 -> é) so that they meet the table; text that is not
// valid UTF-8 is left as it is (its malformed bytes are dropped one by one later).
std::string Composed(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t ch = 0;
    int length = DecodeUtf8(utf8, i, &ch);
    if (length <= 0) return std::string(utf8);
    i += static_cast<std::size_t>(length);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(utf8);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (nfc->isNormalized(text, status) || U_FAILURE(status)) return std::string(utf8);
  status = U_ZERO_ERROR;
  icu::UnicodeString composed = nfc->normalize(text, status);
  if (U_FAILURE(status)) return std::string(utf8);
  std::string out;
  composed.toUTF8String(out);
  return out;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return kGlyphs[byte]; }

bool UnicodeToCp437(char32_t ch, std::uint8_t* byte) {
  if (ch < 0x80) {
    *byte = static_cast<std::uint8_t>(ch);
    return true;
  }
  const auto& table = ExactTable();
  auto it = table.find(ch);
  if (it == table.end()) return false;
  *byte = it->second;
  return true;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 && b < 0x7F)
      out.push_back(c);
    else
      AppendUtf8(out, kGlyphs[b]);
  }
  return out;
}

int DecodeUtf8(std::string_view text, std::size_t at, char32_t* ch) {
  auto b = static_cast<std::uint8_t>(text[at]);
  if (b < 0x80) {
    *ch = b;
    return 1;
  }
  int extra = (b >= 0xC2 && b < 0xE0) ? 1 : (b >= 0xE0 && b < 0xF0) ? 2 : (b >= 0xF0 && b < 0xF5) ? 3 : -1;
  if (extra < 0) return -1;
  char32_t value = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if (at + k >= text.size()) return 0;
    auto c = static_cast<std::uint8_t>(text[at + k]);
    if ((c & 0xC0) != 0x80) return -1;
    value = (value << 6) | (c & 0x3F);
  }
  if ((extra == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
      (extra == 3 && (value < 0x10000 || value > 0x10FFFF)))
    return -1;
  *ch = value;
  return extra + 1;
}

bool LooksLikeUtf8(std::string_view bytes) {
  bool wide = false;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t ch = 0;
    int length = DecodeUtf8(bytes, i, &ch);
    if (length <= 0) return false;
    if (length > 1) wide = true;
    i += static_cast<std::size_t>(length);
  }
  return wide;
}

namespace {

// The UTF-8 form of each code page 437 byte, made once: text files are converted byte by byte.
const std::array<std::string, 256>& Utf8Glyphs() {
  static const std::array<std::string, 256> glyphs = [] {
    std::array<std::string, 256> table;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      table[static_cast<std::size_t>(b)] = Cp437ToUtf8(std::string_view(&c, 1));
    }
    return table;
  }();
  return glyphs;
}

}  // namespace

void AppendUtf8Text(std::string_view cp437, bool* pendingCr, std::string& out) {
  const std::array<std::string, 256>& glyphs = Utf8Glyphs();
  for (char c : cp437) {
    if (*pendingCr) {
      *pendingCr = false;
      if (c == '\n') {
        out.push_back('\n');
        continue;
      }
      out.push_back('\r');
    }
    if (c == '\r')
      *pendingCr = true;
    else if (c == '\t' || c == '\n' || c == '\f')
      out.push_back(c);
    else
      out += glyphs[static_cast<unsigned char>(c)];
  }
}

std::string Utf8NameToCp437(std::string_view utf8, bool* lossless) {
  if (lossless) *lossless = true;
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch = 0;
    int length = DecodeUtf8(utf8, i, &ch);
    uint8_t byte = 0;
    if (length > 0 && UnicodeToCp437(ch, &byte)) {
      out.push_back(static_cast<char>(byte));
      i += length;
      continue;
    }
    out.push_back('?');
    if (lossless) *lossless = false;
    // A character cut off by the end of the text is one unknown character.
    i = length == 0 ? utf8.size() : i + (length > 0 ? length : 1);
  }
  return out;
}

Cp437Text Utf8ToCp437(std::string_view utf8) {
  Cp437Text result;
  bool ascii = true;
  for (char c : utf8)
    if (static_cast<std::uint8_t>(c) >= 0x80) ascii = false;
  if (ascii) {
    result.text.assign(utf8);
    return result;
  }
  std::string composed = Composed(utf8);
  std::string_view in = composed;
  result.text.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    char32_t ch = 0;
    int length = DecodeUtf8(in, i, &ch);
    if (length <= 0) {
      // A malformed byte, or a character cut off by the end of the text: one byte is dropped
      // and decoding goes on after it.
      ++result.dropped;
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(length);
    std::uint8_t byte = 0;
    if (UnicodeToCp437(ch, &byte)) {
      result.text.push_back(static_cast<char>(byte));
      continue;
    }
    std::string standIn = Transliterate(ch);
    if (standIn.empty()) {
      ++result.dropped;
    } else {
      result.text += standIn;
      ++result.transliterated;
    }
  }
  return result;
}

Cp437Text TypedCharToCp437(char32_t ch) {
  Cp437Text result;
  std::uint8_t byte = 0;
  if (UnicodeToCp437(ch, &byte)) {
    if (IsControlByte(byte))
      ++result.dropped;
    else
      result.text.push_back(static_cast<char>(byte));
    return result;
  }
  result.text = Transliterate(ch);
  if (result.text.empty())
    ++result.dropped;
  else
    ++result.transliterated;
  return result;
}

}  // namespace refdb
