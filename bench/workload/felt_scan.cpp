#include "bench/workload/felt_scan.h"

#include <cstdlib>
#include <exception>
#include <memory>

#include "app/state.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/record.h"
#include "search/field_search.h"
#include "search/search_menu.h"
#include "ui/console.h"
#include "ui/headless.h"
#include "ui/keys.h"
#include "ui/window.h"

namespace workload {

namespace {

// The user types nothing while the scan runs: the key-pressed test between records says so
// (the plain headless backend would report the scripted keys that wait for the notice).
class QuietKeyboard : public ui::HeadlessBackend {
 public:
  bool KeyPressed(ui::Console&) override { return false; }
};

}  // namespace

long ReadEveryRecord() {
  long live = 0;
  const std::int32_t slots = recstore::RecordSlots(refdb::Database);
  for (std::int32_t r = 1; r < slots; ++r) {
    recstore::RecordGet(refdb::Database, r, app::RecordBuffer.data());
    if (recstore::IsamSuccess && refdb::RecordIsLive(app::RecordBuffer)) ++live;
  }
  return live;
}

FeltScanResult FeltFullScan(const std::string& query) {
  FeltScanResult result;
  ui::UseHeadless();
  auto quiet = std::make_unique<QuietKeyboard>();
  QuietKeyboard& console = *quiet;
  ui::TheConsole().SetBackend(std::move(quiet));
  // The search menu's window, which the search closes once its query is typed.
  ui::OpenWindow(4, 8, 12, 33, {ui::Attribute(15, 1), ui::Attribute(7, 1), 1, 0x07, 2, 0});
  app::WindowCount = 1;
  search::SearchLabel = " Full [All Fields] ";
  console.PushText(query);
  console.PushKey(ui::KeyEnter);
  // At the end-of-file notice, the row of the counter is read back before the key is taken.
  console.PushAction([&] {
    const std::string row = ui::TheConsole().RowText(4);
    const std::size_t at = row.find("Records examined: ");
    result.Ended = ui::TheConsole().ScreenText().find("End of File Reached") != std::string::npos;
    if (at != std::string::npos)
      result.Examined = std::atol(row.c_str() + at + std::string("Records examined: ").size());
  });
  console.PushKey(' ');
  try {
    search::FieldSearch(search::KindFull);
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  result.Frames = console.Presentations();
  if (result.Error.empty() && console.ScriptLeft() != 0)
    result.Error = "the search ended before the end-of-file notice (a match?)";
  return result;
}

}  // namespace workload
