// Menu bars and pull-down menus.
#pragma once

enum {
  MENU_HORIZONTAL = 0x01,  // a bar
  MENU_STRETCH = 0x02,     // stretched to the screen edge
  MENU_LEFTRIGHT = 0x04,   // Left and Right move to the neighbouring pull-down
};

enum {
  ITEM_COMMAND = 0x00,
  ITEM_SUBMENU = 0x01,
  ITEM_FUNCTION = 0x02,
  ITEM_SEPARATOR = 0x10,
  ITEM_DISABLED = 0x20,
  ITEM_GREYED = 0xC0,  // also marks an entry disabled
};

struct Menu;

struct MenuItem {
  const char* label;  // '&' marks the hot letter; text after the blanks is the key hint
  int kind;           // ITEM_COMMAND, ITEM_SUBMENU or ITEM_FUNCTION, plus the marks
  int code;           // command code returned when chosen
  Menu* submenu;      // for ITEM_SUBMENU
};

struct Menu {
  int flags;
  int selected;  // selected item index
  int first;     // first visible item
  int visible;   // visible item count
  int count;     // item count
  MenuItem* items;
};

// Runs the menu at x, y. Returns the command code chosen (in a sub-menu too), or
// -1 when the user left with Esc.
int MenuRun(Menu* menu, int x, int y);
