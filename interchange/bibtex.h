// BibTeX and BibLaTeX files: the reader and the writer.
//
// The reader takes a file as people and tools write it: entries @type{key, field = value, ...}
// or with round brackets, values in braces, in double quotes, numbers or macro names, joined
// with #; @string macros (and the month names jan..dec); @comment and @preamble passed over,
// like any text outside an entry; crossref filling what an entry leaves out from the entry it
// names (the parent's title becoming the booktitle). Field names and types ignore case; LaTeX
// in the values is decoded (interchange/latex.h). An entry the reader cannot make sense of is
// refused with its line, and reading goes on at the next "@".
//
// The writer writes UTF-8 entries with the given (unique) keys, every value in braces and
// escaped, names joined by " and ", literal names braced, the title braced twice so that its
// case is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interchange/entry.h"

namespace interchange {

ReadResult ReadBibtex(std::string_view text);
// The same entries one at a time (`text` must outlive the reader).
std::unique_ptr<EntryReader> OpenBibtex(std::string_view text);

// One entry; `key` replaces the entry's own key.
std::string WriteBibtexEntry(const Entry& entry, std::string_view key);

}  // namespace interchange
