/*
 * Computes the code of Alt with a character and turns key codes into readable names. Neighbouring
 * keys of a row have consecutive scan codes, so a key's position in its row is added to the code
 * of the row's first key. The naming side has no reverse table for Alt: it tries characters in the
 * first function until one gives the code.
 */
#include "ui/keys.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace ui {

KeyCode AltKeyFor(char ch) {
  // Scan codes of the letter rows and the digit row of the PC keyboard.
  static const char* const kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // Scan code of each row's first key: 's' is at index 1 of the second row, so it gives 256 + 0x1E
  // + 1 = 287.
  static const int kFirst[] = {0x10, 0x1E, 0x2C};
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  for (int r = 0; r < 3; ++r) {
    // strchr also finds the terminating zero, so without the ch != 0 test a zero character would
    // give 256 + 0x10 + 10 instead of 0.
    const char* p = std::strchr(kRows[r], ch);
    if (ch != 0 && p != nullptr) return 256 + kFirst[r] + static_cast<int>(p - kRows[r]);
  }
  if (ch >= '1' && ch <= '9') return 256 + 0x78 + (ch - '1');
  if (ch == '0') return 256 + 0x81;
  if (ch == '-') return 256 + 0x82;
  if (ch == '=') return 256 + 0x83;
  return 0;
}

std::string KeyName(KeyCode key) {
  struct Named {
    KeyCode code;
    const char* name;
  };
  static const Named kNames[] = {
      {KeyBackspace, "Backspace"}, {KeyTab, "Tab"},         {KeyEnter, "Enter"},
      {KeyEsc, "Esc"},             {KeySpace, "Space"},     {KeyShiftTab, "Shift-Tab"},
      {KeyHome, "Home"},           {KeyUp, "Up"},           {KeyPgUp, "PgUp"},
      {KeyLeft, "Left"},           {KeyRight, "Right"},     {KeyEnd, "End"},
      {KeyDown, "Down"},           {KeyPgDn, "PgDn"},       {KeyIns, "Ins"},
      {KeyDel, "Del"},             {KeyCtrlLeft, "Ctrl-Left"}, {KeyCtrlRight, "Ctrl-Right"},
      {KeyCtrlEnd, "Ctrl-End"},    {KeyCtrlPgDn, "Ctrl-PgDn"}, {KeyCtrlHome, "Ctrl-Home"},
      {KeyCtrlPgUp, "Ctrl-PgUp"},  {KeyF11, "F11"},         {KeyF12, "F12"},
      {KeyCloseBox, "CloseBox"},   {KeyMouseClick, "MouseClick"}, {KeyTerminate, "Terminate"},
  };
  // Searched first so that codes 8, 9, 13 and 27 get these names and not Ctrl-H, Ctrl-I, Ctrl-M
  // and Ctrl-[.
  for (const auto& n : kNames)
    if (n.code == key) return n.name;
  char buffer[32];
  if (key >= KeyF1 && key <= KeyF10) {
    std::snprintf(buffer, sizeof buffer, "F%d", key - KeyF1 + 1);
  } else if (key >= KeyShiftF1 && key < KeyShiftF1 + 10) {
    std::snprintf(buffer, sizeof buffer, "Shift-F%d", key - KeyShiftF1 + 1);
  } else if (key >= KeyCtrlF1 && key < KeyCtrlF1 + 10) {
    std::snprintf(buffer, sizeof buffer, "Ctrl-F%d", key - KeyCtrlF1 + 1);
  } else if (key >= KeyAltF1 && key < KeyAltF1 + 10) {
    std::snprintf(buffer, sizeof buffer, "Alt-F%d", key - KeyAltF1 + 1);
  } else if (key >= 1 && key < 32) {
    std::snprintf(buffer, sizeof buffer, "Ctrl-%c", '@' + key);
  } else if (key >= 32 && key < 127) {
    std::snprintf(buffer, sizeof buffer, "'%c'", key);
  } else if (key >= 256 && key < 512) {
    // '-' and '=' are not tried, so Alt with '-' is named "ext 0x82".
    for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789")) {
      if (AltKeyFor(c) == key) {
        std::snprintf(buffer, sizeof buffer, "Alt-%c", c >= 'a' ? c - 'a' + 'A' : c);
        return buffer;
      }
    }
    std::snprintf(buffer, sizeof buffer, "ext 0x%02X", key - 256);
  } else {
    std::snprintf(buffer, sizeof buffer, "0x%02X", key);
  }
  return buffer;
}

}  // namespace ui
