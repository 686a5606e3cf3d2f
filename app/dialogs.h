// The small services the screens of kard5 share: keyboard waits and the yes/no answer, the two
// warning sounds, text services, the printer-ready test, the refusal box of read-only mode, the
// progress window of the index rebuild and two pieces of window housekeeping. None keeps state
// between calls. Windows are those of the window kit (ui/window.h); WindowCount is the
// program's window counter (app/state.h). All texts are code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/window.h"
#include "report/user_select.h"
#include "ui/keys.h"

namespace app {

// ----- keyboard -----
// Discards every key typed ahead.
void EmptyKeyboardBuffer();
// Waits for a key, then empties the keyboard buffer; the key is discarded.
void WaitForKey();
// Reads keys until Y or N in either case; every other key sounds ErrorBeep. True for Y.
// Writes nothing: the caller shows the question first.
bool AskYesNo();
// Reads one key (the screens' single-key answers).
ui::KeyCode ReadKey();
// A key upper-cased as the single-key answers are compared: a character by UpperText's rule,
// an extended key or a console event unchanged (no answer letter equals it).
ui::KeyCode UpperKey(ui::KeyCode key);
// ReadKey, upper-cased by UpperKey.
ui::KeyCode ReadAnswerKey();

// ----- sounds -----
void ErrorBeep();   // 300 Hz 5 ms, 700 Hz 8 ms, 200 Hz 5 ms
void AlertChirp();  // 2000 .. 5000 Hz in steps of 500, 3 ms each

// ----- text services (texts are at most 255 characters) -----
std::string Blanks(int n);                      // empty for n <= 0
std::string RepeatChar(char ch, int n);         // n copies for 1..80, else one
std::string NumberText(std::int32_t n);
std::string ReplaceAll(std::string_view s, std::string_view t, std::string_view r);
char UpperChar(char ch);                        // a-z only
bool IsLowerLetter(char ch);
using report::IsPunctuation;                    // 33-47, 58-64, 91-96

// ----- printer -----
// True when the print command can be started (the setting KARD5_PRINTER, split on blanks, or
// `lp` when it is on PATH). The printer number is 0 for the first printer.
bool PrinterReady(int printer = 0);

// ----- boxes and windows -----
// "Error." / "Use of this function is not authorized." box; waits for a key and closes it again.
void NotAuthorizedBox();
// Opens the progress window of the index rebuild with its empty gauge, counted; the caller
// keeps it open while it holds the window returned.
[[nodiscard]] Window ProgressWindow(std::string_view name1, std::string_view name3);
// 76 blanks at column 1 of rows 1 to 20 of the current window (the record window's interior).
void ClearRecordArea();
// While WindowCount > 2: close the top window and subtract 1.
void CloseUpperWindows();

}  // namespace app
