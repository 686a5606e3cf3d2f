/*
 * Asks whether to build the index keys again and, on Y, hands the work to refdb. Each dialogue
 * opens its rebuild window first and then passes refdb a RebuildProgress, which puts a gauge over
 * that window and, once the gauge is closed, writes the results into it. That order matters
 * because WriteWindow draws in the current window. A termination signal is held just for the refdb
 * call.
 */
#include "maint/rebuild_screen.h"

#include <string>

#include "app/dialogs.h"
#include "app/state.h"
#include "app/window.h"
#include "app/text_file.h"
#include "maint/screen_support.h"
#include "recstore/isam.h"
#include "refdb/database.h"
#include "refdb/rebuild.h"
#include "ui/console.h"
#include "ui/window.h"

namespace maint {

namespace {

constexpr const char* kSaveFile = "QUERY.TXT";

[[nodiscard]] app::Window OpenRebuildWindow(std::string_view title) {
  app::Window window(7, 15, 13, 51, app::RedPanel);
  ui::TitleWindow(2, ui::Attribute(7, 4), title);
  return window;
}

}  // namespace

void RebuildProgress::GaugeOpened(std::string_view name1, std::string_view name3) {
  gauge_ = app::ProgressWindow(name1, name3);
  ui::TheConsole().Refresh();
}

// Each call draws one cell and fills in none below it: pass 2 at tenths 3 marks row 8, column 7.
void RebuildProgress::PassProgress(int pass, int tenths) {
  // Without an open gauge the cell would land among the texts of the rebuild window.
  if (!gauge_.IsOpen()) return;
  ui::WriteWindow(11 - tenths, 5 + pass, "\xB2");
  ui::TheConsole().Refresh();
}

void RebuildProgress::GaugeClosed() {
  // Closed first, so that the blanks and texts below go to the rebuild window under it.
  gauge_.Close();
  for (int row = 2; row <= 7; ++row) BlankAt(row, 3, 46);
  ui::WriteWindow(2, 3, "Indexing completed.");
  ui::WriteWindow(4, 3, "Four indexes created.");
  ui::WriteWindow(7, 3, "Cleaning up...");
  ui::TheConsole().Refresh();
}

void RebuildProgress::RebuildCleanedUp() { BlankAt(8, 15, 18); }

void RebuildIndexesScreen() {
  ui::Console& console = ui::TheConsole();
  app::Window window = OpenRebuildWindow(" Rebuild Indexes ");
  ui::WriteWindow(2, 2, "Records in File:  " +
                            app::NumberText(recstore::RecordsInUse(refdb::Database)));
  ui::WriteWindow(4, 2, "This function will perform two tasks:");
  ui::WriteWindow(7, 5, "\xC4  REINDEX the data file ");
  ui::WriteWindow(6, 5, "\xC4  DELETE any Save File (QUERY.TXT)");
  console.SetCursorShape(ui::CursorShape::Underline);
  ui::WriteWindow(9, 2, "Do you wish to continue (y/n)?");
  ui::GotoWindow(9, 34);
  const ui::KeyCode go = app::ReadAnswerKey();
  EchoAnswer(9, 34, go);
  console.SetCursorShape(ui::CursorShape::Hidden);
  if (go != 'Y') return;

  // An assignment builds its right side first, so without this Close the new window would open
  // while the old one is still up.
  window.Close();
  window = OpenRebuildWindow(" Maintenance ");
  if (app::TextFileExists(kSaveFile)) {
    ui::WriteWindow(2, 3, "Delete the SaveFile [QUERY.TXT] (y/n)? ");
    console.SetCursorShape(ui::CursorShape::Underline);
    ui::GotoWindow(2, 42);
    const ui::KeyCode erase = app::ReadAnswerKey();
    EchoAnswer(2, 42, erase);
    console.SetCursorShape(ui::CursorShape::Hidden);
    if (erase == 'Y') {
      EraseTextFile(kSaveFile);
      // The 39 characters of the question and the echoed answer fill columns 3 to 42, hence 40
      // blanks.
      BlankAt(2, 3, 40);
      app::ShowStatusLine();
    }
  } else {
    ui::WriteWindow(2, 3, "No SaveFile on disk [QUERY.TXT]");
  }
  ui::WriteWindow(4, 3, "Building Indexes...");
  console.Refresh();
  RebuildProgress progress;
  {
    // The inner block ends the hold before the wait for a key, so a held signal does not have to
    // wait for the user too.
    ui::TerminationHold hold;
    refdb::RebuildIndexes(app::RecordBuffer, &progress);
  }
  ui::WriteWindow(9, 3, "Done. Press any key to continue...");
  app::WaitForKey();
  // The outcome stays on the screen until the maintenance menu closes its windows.
  window.HandOn();
}

bool FinishRebuildScreen() {
  ui::Console& console = ui::TheConsole();
  app::Window window = OpenRebuildWindow(" Rebuild Indexes ");
  ui::WriteWindow(2, 2, "The last REBUILD of the indexes was interrupted,");
  ui::WriteWindow(3, 2, "so KARD5.IX is incomplete. The records in");
  ui::WriteWindow(4, 2, "KARD5.DAT are whole: the indexes can be built");
  ui::WriteWindow(5, 2, "from them again now.");
  console.SetCursorShape(ui::CursorShape::Underline);
  ui::WriteWindow(9, 2, "Finish the rebuild now (y/n)?");
  ui::GotoWindow(9, 33);
  const ui::KeyCode go = app::ReadAnswerKey();
  EchoAnswer(9, 33, go);
  console.SetCursorShape(ui::CursorShape::Hidden);
  window.Close();
  if (go != 'Y') return false;

  window = OpenRebuildWindow(" Maintenance ");
  ui::WriteWindow(4, 3, "Building Indexes...");
  console.Refresh();
  RebuildProgress progress;
  bool finished = false;
  {
    ui::TerminationHold hold;
    finished = refdb::FinishIndexRebuild(app::RecordBuffer, &progress);
  }
  ui::WriteWindow(9, 3, finished ? "Done. Press any key to continue..."
                                 : "Failed. Press any key to continue...");
  app::WaitForKey();
  window.Close();
  // On true app::OpenDatabase goes on without opening anything itself, so complete keys are not
  // enough: the database must be open too.
  return finished && refdb::Database != nullptr;
}

}  // namespace maint
