/*
 * Reads one line of query text through a single-field form in its own window, which the Window
 * object takes down when the function returns.
 */
#include "search/query_entry.h"

#include "app/window.h"
#include "screens/form.h"
#include "ui/console.h"
#include "ui/window.h"

namespace search {

std::string EnterQuery(int fieldWidth) {
  app::Window window(21, 3, 3, 75, app::BlueBox);
  ui::WriteWindow(1, 1, "Enter query >> ");
  std::string typed;
  screens::StartForm(112, 31, ' ', true);
  screens::DefineTextField(20, 22, fieldWidth, typed);
  screens::RunForm();
  ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
  return typed;
}

}  // namespace search
