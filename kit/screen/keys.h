// The keyboard: key codes with the PC scan code in the high byte and the
// character in the low byte (0 for function and cursor keys), the named scan
// codes every key table uses, and the lookup of a key in such a table.
#pragma once

#include <span>

enum {
  SCAN_NONE = 0x00,  // keys that deliver no scan code
  SCAN_ESC = 0x01,
  SCAN_MINUS = 0x0C,
  SCAN_EQUALS = 0x0D,
  SCAN_BACKSPACE = 0x0E,
  SCAN_TAB = 0x0F,
  SCAN_ENTER = 0x1C,
  SCAN_SPACE = 0x39,
  SCAN_F1 = 0x3B,
  SCAN_F2,
  SCAN_F3,
  SCAN_F4,
  SCAN_F5,
  SCAN_F6,
  SCAN_F7,
  SCAN_F8,
  SCAN_F9,
  SCAN_F10,
  SCAN_HOME = 0x47,
  SCAN_UP = 0x48,
  SCAN_PGUP = 0x49,
  SCAN_LEFT = 0x4B,
  SCAN_RIGHT = 0x4D,
  SCAN_END = 0x4F,
  SCAN_DOWN = 0x50,
  SCAN_PGDN = 0x51,
  SCAN_INS = 0x52,
  SCAN_DEL = 0x53,
  // Special keys of the palmtop's keyboard services.
  SCAN_MENU = 0xC8,
  SCAN_ZOOM = 0xD0,
  SCAN_COPY = 0xD4,
  SCAN_COPY2 = 0xD5,
  SCAN_MENU2 = 0xFE,
  SCAN_SPECIAL = 0xFF,
};

// The key code of a scan code and a character.
constexpr unsigned KeyCode(unsigned scan, unsigned ch) { return (scan << 8) | ch; }

// The key code of F1 + n (n 0..9), with Alt, Ctrl or Shift in that order of
// precedence: each has its own block of scan codes.
constexpr unsigned FunctionKeyCode(int n, bool shift, bool ctrl, bool alt) {
  unsigned base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : SCAN_F1;
  return KeyCode(base + unsigned(n), 0);
}

// Letter keys: a letter has one scan code in either case, so tables keyed by
// scan code take both.
enum {
  SCAN_Q = 0x10,
  SCAN_W,
  SCAN_E,
  SCAN_R,
  SCAN_T,
  SCAN_Y,
  SCAN_U,
  SCAN_I,
  SCAN_O,
  SCAN_P,
  SCAN_A = 0x1E,
  SCAN_S,
  SCAN_D,
  SCAN_F,
  SCAN_G,
  SCAN_H,
  SCAN_J,
  SCAN_K,
  SCAN_L,
  SCAN_Z = 0x2C,
  SCAN_X,
  SCAN_C,
  SCAN_V,
  SCAN_B,
  SCAN_N,
  SCAN_M,
};

// One row of a screen's key table. A row applies to a key when the scan code
// matches, every one of its facts holds (facts are the screen's own bits, such
// as "in the news area") and, when it names a character, that character came
// with the key. Rows for one scan code go from the most to the least specific.
struct KeyBinding {
  unsigned char scan;
  unsigned facts;  // all must hold; 0 for none
  int character;   // 0 for any
  int command;
};

// The command of the first row that applies, or none when no row does.
int BoundCommand(std::span<const KeyBinding> table, int scan, int character, unsigned facts, int none);

// Waits for the next key (from the window, or from $TVK_KEYS when headless).
// Writes a "key" transcript line for it.
unsigned ReadKey();
