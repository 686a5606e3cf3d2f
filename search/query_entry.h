// The query window of the indexed and field searches, shared inside the search layer.
//
// A framed white-on-blue window at row 21, column 3 (3 x 75) with "Enter query >> " and one
// entry field at screen column 20 of row 22. The window is counted in app::WindowCount; the
// caller closes it with CloseSearchWindow, which also closes the search menu window beneath.
#pragma once

#include <string>

namespace search {

// Opens the query window and runs the form; returns the text typed (leading and trailing
// blanks removed), however the form ended. The cursor is hidden afterwards.
std::string EnterQuery(int fieldWidth);

// Closes the top window and counts it off app::WindowCount.
void CloseSearchWindow();

}  // namespace search
