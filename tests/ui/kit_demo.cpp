// A small program on the window kit, for the test that drives it inside tmux.
//
// It draws the shaded background, a framed window with a title and a status line, and reports
// every key it reads ("Last key: F5 (319)") in the window. 'm' switches mouse reporting on
// (clicks are reported by cell), 't' toggles tall mode, 's' runs a child program that reads a
// line, 'b' shows the file named by the third argument in the text browser, 'p' runs the file
// picker on "*.TXT", 'q' ends it normally. On SIGTERM,
// SIGHUP or SIGINT its termination handler writes "closed" to the file named by the second
// argument (where the program would close its database), restores the terminal and ends with
// exit code 0. The first argument names a file that receives the process id.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/console.h"
#include "ui/cp437.h"
#include "ui/file_picker.h"
#include "ui/text_browser.h"
#include "ui/keys.h"
#include "ui/terminal.h"
#include "ui/window.h"

namespace {

const char* gClosedFile = nullptr;

void OnTermination(int signal) {
  if (gClosedFile != nullptr) {
    if (std::FILE* f = std::fopen(gClosedFile, "w")) {
      std::fprintf(f, "closed %d\n", signal);
      std::fclose(f);
    }
  }
  ui::EndConsole(false);
  std::exit(0);
}

void Draw() {
  ui::Console& con = ui::TheConsole();
  ui::InitWindows();
  con.Fill(1, 1, con.Rows(), 80, 0xB1, 0x0F);
  ui::WriteScreen(25, 1, " KIT DEMO   q = Quit   m = Mouse   t = Tall" + std::string(37, ' '), 0x30);
  ui::OpenWindow(3, 5, 8, 50, {0x1F, 0x17, 1, 0x07, 2, 0});
  ui::TitleWindow(2, 0x1E, " Keys ");
  ui::WriteWindow(1, 2, "Press keys; each is shown below.");
  char rows[32];
  std::snprintf(rows, sizeof rows, "Rows: %d", con.Rows());
  ui::WriteWindow(5, 2, rows);
  ui::WriteScreen(12, 5, "Blink", 0x8E);
  ui::WriteScreen(12, 12, "\xC9\xCD\xBB \xB0\xB1\xB2 \xDB \x01", 0x4F);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) gClosedFile = argv[2];
  std::string error;
  if (!ui::UseTerminal(&error)) {
    std::fprintf(stderr, "kit demo: %s\n", error.c_str());
    return 2;
  }
  if (argc > 1) {
    if (std::FILE* f = std::fopen(argv[1], "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  ui::Console& con = ui::TheConsole();
  con.SetTerminationHandler(OnTermination);
  con.SetCursorShape(ui::CursorShape::Hidden);
  Draw();
  bool tall = false;
  for (;;) {
    ui::KeyCode key = con.ReadKey();
    if (key == 'q') break;
    char line[64];
    if (key == ui::KeyMouseClick)
      std::snprintf(line, sizeof line, "Click at %d,%d", con.MouseRow(), con.MouseColumn());
    else
      std::snprintf(line, sizeof line, "Last key: %s (%d)", ui::KeyName(key).c_str(), key);
    ui::WriteWindow(3, 2, std::string(46, ' '));
    ui::WriteWindow(3, 2, line);
    if (key >= 128 && key < 256) ui::WriteWindow(4, 2, std::string("Glyph: ") + static_cast<char>(key));
    if (key == 'm') con.EnableMouse(!con.MouseEnabled());
    if (key == 'b' && argc > 3) {
      ui::TextBrowser browser;
      browser.LoadFile(argv[3]);
      browser.SetColours(0x1F, 0x17, 0x1F, 0x1F);
      browser.SetWindow(2, 2, 77, 22, 3);
      std::snprintf(line, sizeof line, "Browser closed with %d", browser.Run());
      ui::WriteWindow(3, 2, std::string(46, ' '));
      ui::WriteWindow(3, 2, line);
    }
    if (key == 'p') {
      ui::FilePicker picker;
      picker.SetWindow(8, 5, 71, 22, 1);
      picker.SetColours(0x1E, 0x17, 0x1F, 0x1F);
      picker.SetMask("*.TXT");
      picker.Run();
      picker.Remove();
      std::string chosen = picker.ChosenPathCp437();
      ui::WriteWindow(3, 2, std::string(46, ' '));
      ui::WriteWindow(3, 2, ("Picked: " + chosen).substr(0, 46));
    }
    if (key == 's') {
      // A child program on the terminal, reading a line in the normal modes.
      ui::SuspendConsole();
      int status = std::system("echo CHILD RAN; read line; echo \"CHILD READ $line\"");
      ui::ResumeConsole();
      std::snprintf(line, sizeof line, "Child ended with %d", status);
      ui::WriteWindow(3, 2, std::string(46, ' '));
      ui::WriteWindow(3, 2, line);
    }
    if (key == 't') {
      tall = !tall;
      con.SetTallMode(tall);
      Draw();
    }
  }
  ui::EndConsole(true);
  std::printf("kit demo ended\n");
  return 0;
}
