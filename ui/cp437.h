// Code page 437 <-> UTF-8 for the ui layer and the screens.
//
// The table and the transliteration live in refdb/charset.h; these are the same functions under
// the ui namespace, with the lossy form that file names and DOS switches use
// (refdb::Utf8NameToCp437), where a character the code page lacks is shown as '?' rather than
// transliterated (a transliterated name would look like another file's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "refdb/charset.h"

namespace ui {

using refdb::AppendUtf8;
using refdb::Cp437ToUnicode;
using refdb::Cp437ToUtf8;
using refdb::DecodeUtf8;
using refdb::UnicodeToCp437;

// UTF-8 -> code page 437, exact or '?': a character the code page lacks, and every byte of
// malformed UTF-8, becomes '?' and clears *lossless (when given); *lossless is set true first.
std::string Utf8ToCp437(std::string_view utf8, bool* lossless = nullptr);

}  // namespace ui
