// The keyboard: key codes with the PC scan code in the high byte and the
// character in the low byte (0 for function and cursor keys).
#pragma once

enum {
  SCAN_ESC = 0x01, SCAN_BACKSPACE = 0x0E, SCAN_TAB = 0x0F, SCAN_ENTER = 0x1C,
  SCAN_SPACE = 0x39, SCAN_F1 = 0x3B, SCAN_F2, SCAN_F3, SCAN_F4, SCAN_F5, SCAN_F6,
  SCAN_F7, SCAN_F8, SCAN_F9, SCAN_F10,
  SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_PGUP = 0x49, SCAN_LEFT = 0x4B,
  SCAN_RIGHT = 0x4D, SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_PGDN = 0x51,
  SCAN_INS = 0x52, SCAN_DEL = 0x53,
  SCAN_MENU = 0xC8, SCAN_ZOOM = 0xD0, SCAN_MENU2 = 0xFE, SCAN_SPECIAL = 0xFF,
};

// Waits for the next key (from the window, or from $TVK_KEYS when headless).
// Writes a "key" transcript line for it.
unsigned ReadKey();
