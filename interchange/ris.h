// RIS files: "TY  - JOUR" ... "ER  - ", one tag a line ("XX  - value"). A line without a tag
// continues the value before it; AU, A1, ED, A2, KW, SN, UR repeat. The reader maps the tags
// into an Entry; the writer writes the tags back, one entry after another.
//
//   tag            entry part         tag          entry part
//   TY             kind               PY Y1 DA     year (its first four digits)
//   ID             key                PB           publisher
//   AU A1          authors ("Family,  CY           place
//                  Given"; else whole)
//   ED A2 A3       editors            DO           DOI
//   TI T1 CT       title              UR L1 L2     URL (the first)
//   T2 JO JF JA BT container          SN           ISBN (10 or 13 digits) or ISSN
//   VL             volume             CN           call number
//   IS             number             KW           keywords
//   SP EP          pages              N1           note
//   C1             subject            AB N2        abstract
#pragma once

#include <string>
#include <string_view>

#include "interchange/entry.h"

namespace interchange {

ReadResult ReadRis(std::string_view text);
std::string WriteRisEntry(const Entry& entry, std::string_view key);

}  // namespace interchange
