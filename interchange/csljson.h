// CSL-JSON: an array of items (a single item object is taken too), as pandoc, Zotero and
// citeproc write them.
//
//   item             entry part        item               entry part
//   type             kind              issued             year (date-parts, raw or literal)
//   id               key               publisher          publisher
//   author, editor   names (family,    publisher-place    place
//                    given, literal)   DOI, URL           DOI, URL
//   title            title             ISBN, ISSN         ISBN, ISSN
//   container-title  container         call-number        call number
//   volume, issue    volume, number    keyword            keywords (comma-separated)
//   page             pages             note, abstract     note, abstract
//   custom.subject   subject
//
// Numbers are taken where strings are expected. An item that is not an object, or whose parts
// have the wrong shape, is refused with its line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interchange/entry.h"

namespace interchange {

ReadResult ReadCslJson(std::string_view text);
// One item of the array, indented by two blanks, without a separator after it.
std::string WriteCslJsonItem(const Entry& entry, std::string_view key);

}  // namespace interchange
