// The query window of the indexed and field searches, shared inside the search layer.
//
// A framed white-on-blue window at row 21, column 3 (3 x 75) with "Enter query >> " and one
// entry field at screen column 20 of row 22, counted in app::WindowCount while it is up.
#pragma once

#include <string>

namespace search {

// Opens the query window, runs the form and closes the window again; returns the text typed
// (leading and trailing blanks removed), however the form ended. The cursor is hidden
// afterwards.
std::string EnterQuery(int fieldWidth);

}  // namespace search
