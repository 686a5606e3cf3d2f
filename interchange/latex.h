// LaTeX text as BibTeX files carry it, to and from plain UTF-8: accent macros in every form
// people write them ({\"u}, \"{u}, \'e, \c c), named letters ({\ss}, \o, \ae, \l), escaped
// specials (\&, \%, \_), dashes (-- and ---), ties (~), grouping braces and the usual text
// formatting commands (\emph{...}, \textbf{...}).
#pragma once

#include <string>
#include <string_view>

namespace interchange {

// LaTeX -> UTF-8, composed (NFC), runs of white space collapsed.
std::string DecodeLatex(std::string_view latex);

// UTF-8 -> a LaTeX text that DecodeLatex reads back unchanged: the ten special characters
// escaped, dashes kept apart; other characters stay UTF-8.
std::string EncodeLatex(std::string_view text);

// Composes the combining accents U+0300..U+036F with the letters before them (NFC).
std::string ComposeUtf8(std::string_view text);

}  // namespace interchange
