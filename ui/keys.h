// PC key codes.
//
// A key read from the console is one int: a character 1-255 (code page 437), or 256 plus the PC
// scan code of an extended key (one that produced a zero character on the PC). Above 511 lie a
// few pseudo keys that no PC key produces: the console's own events. Screens compare key codes
// with these names; tests script keys with them.
#pragma once

#include <string>

namespace ui {

using KeyCode = int;

// Characters.
inline constexpr KeyCode KeyCtrlC = 3;  // Ctrl-C / Ctrl-Break: the raw terminal passes it as a key
inline constexpr KeyCode KeyBackspace = 8;
inline constexpr KeyCode KeyTab = 9;
inline constexpr KeyCode KeyEnter = 13;
inline constexpr KeyCode KeyEsc = 27;
inline constexpr KeyCode KeySpace = 32;

// Extended keys: 256 + scan code.
inline constexpr KeyCode KeyShiftTab = 256 + 0x0F;
inline constexpr KeyCode KeyF1 = 256 + 0x3B;  // F1..F10 are 315..324
inline constexpr KeyCode KeyF2 = 256 + 0x3C;
inline constexpr KeyCode KeyF3 = 256 + 0x3D;
inline constexpr KeyCode KeyF4 = 256 + 0x3E;
inline constexpr KeyCode KeyF5 = 256 + 0x3F;
inline constexpr KeyCode KeyF6 = 256 + 0x40;
inline constexpr KeyCode KeyF7 = 256 + 0x41;
inline constexpr KeyCode KeyF8 = 256 + 0x42;
inline constexpr KeyCode KeyF9 = 256 + 0x43;
inline constexpr KeyCode KeyF10 = 256 + 0x44;
inline constexpr KeyCode KeyHome = 256 + 0x47;   // 327
inline constexpr KeyCode KeyUp = 256 + 0x48;     // 328
inline constexpr KeyCode KeyPgUp = 256 + 0x49;   // 329
inline constexpr KeyCode KeyLeft = 256 + 0x4B;   // 331
inline constexpr KeyCode KeyRight = 256 + 0x4D;  // 333
inline constexpr KeyCode KeyEnd = 256 + 0x4F;    // 335
inline constexpr KeyCode KeyDown = 256 + 0x50;   // 336
inline constexpr KeyCode KeyPgDn = 256 + 0x51;   // 337
inline constexpr KeyCode KeyIns = 256 + 0x52;    // 338
inline constexpr KeyCode KeyDel = 256 + 0x53;    // 339
inline constexpr KeyCode KeyShiftF1 = 256 + 0x54;  // Shift-F1..F10 are 340..349
inline constexpr KeyCode KeyShiftF5 = 256 + 0x58;  // 344
inline constexpr KeyCode KeyCtrlF1 = 256 + 0x5E;   // Ctrl-F1..F10 are 350..359
inline constexpr KeyCode KeyCtrlF5 = 256 + 0x62;   // 354
inline constexpr KeyCode KeyAltF1 = 256 + 0x68;    // Alt-F1..F10 are 360..369
inline constexpr KeyCode KeyAltF5 = 256 + 0x6C;    // 364
inline constexpr KeyCode KeyCtrlLeft = 256 + 0x73;
inline constexpr KeyCode KeyCtrlRight = 256 + 0x74;
inline constexpr KeyCode KeyCtrlEnd = 256 + 0x75;
inline constexpr KeyCode KeyCtrlPgDn = 256 + 0x76;  // 374
inline constexpr KeyCode KeyCtrlHome = 256 + 0x77;
inline constexpr KeyCode KeyCtrlPgUp = 256 + 0x84;  // 388
inline constexpr KeyCode KeyF11 = 256 + 0x85;
inline constexpr KeyCode KeyF12 = 256 + 0x86;

// Pseudo keys (console events, never produced by a PC key).
// The file picker reports 600 when its run ended by a click on the window's close box.
inline constexpr KeyCode KeyCloseBox = 600;
// A mouse button press while mouse reporting is on (Console::EnableMouse); the console's
// MouseRow()/MouseColumn() give the cell that was clicked.
inline constexpr KeyCode KeyMouseClick = 1001;
// SIGTERM, SIGHUP or SIGINT arrived and the registered termination handler returned (or none
// is registered and the program chose to see it as a key, see console.h).
inline constexpr KeyCode KeyTerminate = 1002;

// 256 + scan code of Alt with a letter (a-z, either case) or digit; 0 when there is none.
KeyCode AltKeyFor(char ch);

// A short readable name of a key code ("Esc", "F5", "Ctrl-PgUp", "'a'", "0x82"): used in
// failure messages of the tests and the demo program.
std::string KeyName(KeyCode key);

}  // namespace ui
