/*
 * Draws key echoes and blanks in the current window and erases files, ending the program when an
 * erase fails.
 */
#include "maint/screen_support.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/dialogs.h"
#include "app/text_file.h"
#include "recstore/file_layer.h"
#include "refdb/keys.h"
#include "ui/cp437.h"
#include "ui/window.h"

namespace maint {

void EchoAnswer(int row, int column, ui::KeyCode key) {
  // A code outside 1 to 255 has no single character to show.
  if (key >= 1 && key <= 255) ui::WriteWindow(row, column, std::string(1, static_cast<char>(key)));
}

void BlankAt(int row, int column, int count) { ui::WriteWindow(row, column, app::Blanks(count)); }

void EraseTextFile(std::string_view name) {
  const std::string path = app::FileSystemName(name);
  if (unlink(path.c_str()) == 0) return;
  // Copied at once, since building the report may change errno.
  const int error = errno;
  app::RunTimeError(recstore::DosErrorFromErrno(error),
                    "cannot erase " + ui::Cp437ToUtf8(name) + " (" + std::strerror(error) + ")");
}

}  // namespace maint
