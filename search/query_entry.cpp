#include "search/query_entry.h"

#include "app/state.h"
#include "screens/form.h"
#include "ui/console.h"
#include "ui/window.h"

namespace search {

std::string EnterQuery(int fieldWidth) {
  ui::OpenWindow(21, 3, 3, 75, ui::Attribute(15, 1), ui::Attribute(15, 1), 1, 0x07, 2, 1);
  ++app::WindowCount;
  ui::WriteWindow(1, 1, "Enter query >> ");
  std::string typed;
  screens::StartForm(112, 31, ' ', true);
  screens::DefineTextField(20, 22, fieldWidth, typed);
  screens::RunForm();
  ui::TheConsole().SetCursorShape(ui::CursorShape::Hidden);
  return typed;
}

void CloseSearchWindow() {
  ui::CloseWindow();
  --app::WindowCount;
}

}  // namespace search
