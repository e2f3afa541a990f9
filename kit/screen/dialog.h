// Dialogs: a static definition (size, flags, focused item, items) that the kit
// shows framed with a title bar, runs with the keyboard and reads back.
//
// Calling order: DialogOpen, DialogSetItem, DialogSetFocus, DialogShow, DialogRun,
// DialogGetItem, DialogClose. DialogShow and DialogRun may be repeated while the
// dialog is open.
//
// Keys inside DialogRun:
//   Tab, Down            next item            Shift-Tab, Up   previous item
//   Right / Left         next / previous item, except in an edit field, where
//                        they move the cursor
//   Enter                chooses the focused push button; elsewhere the default
//                        item, or the next item when there is no default item
//   Space                toggles a check box, chooses a push button
//   letter               outside edit fields: focus to the item with that hot
//                        letter (and activates it with DITEM_HOTKEY); Alt+letter
//                        does the same from inside an edit field
//   F2 (or Down in a     opens the pick list of an edit field that has choices;
//    field with choices) Up/Down/PgUp/PgDn/Home/End move, a letter jumps to the
//                        next choice starting with it, Enter takes the choice,
//                        Esc closes the list unchanged
//   Esc                  in an edit field whose text has changed since it got
//                        the focus: restores that text; otherwise chooses the
//                        cancel item, or gives -2 when there is none
//   F9 -2, F10 -1; the leave-at-once key 0xFF (closing the window) -2
#pragma once

#include "kit/screen/graphics.h"

enum DialogItemKind {
  DITEM_TEXT,    // static text: the label, never focused
  DITEM_EDIT,    // label, then a framed one-line field
  DITEM_CHECK,   // square box (x, y, width, height), label to its right
  DITEM_BUTTON,  // framed button with its label centred
};

enum {
  DITEM_CANCEL = 0x01,   // chosen by Esc
  DITEM_DEFAULT = 0x02,  // chosen by Enter
  DITEM_HOTKEY = 0x04,   // its hot letter activates it, not only focuses it
};

enum { DIALOG_NO_TITLE = 0x01 };  // no title bar; items start under the frame

// Fields after the label have defaults, so a definition names only what it
// needs: {16, 25, 380, 14, 0, DITEM_EDIT, "&Name: ", FONT_MEDIUM, nullptr, 79}.
struct DialogItem {
  int x, y, width, height;        // relative to the dialog's inside (under the title bar)
  int flags;                      // DITEM_CANCEL, DITEM_DEFAULT, DITEM_HOTKEY
  int kind;                       // DialogItemKind
  const char* label;              // '&' marks the hot letter; may be nullptr
  int font = 0;                   // field text (edit) or label (check box); 0 = 0x0A0B
  const char* text = nullptr;     // edit: initial text, or nullptr
  int maxLength = 0;              // edit: at most this many characters (0 = 79)
  const char* choices = nullptr;  // edit: '|'-separated pick list, or nullptr
  int checked = 0;                // check box: initial state
  // Working state, owned by the kit between DialogOpen and DialogClose.
  char* value = nullptr;  // edit: current text (maxLength + 1 bytes)
  char* entry = nullptr;  // edit: the text when the field got the focus
  int state = 0;          // check box: 0 or 1
};

// width and height include the frame and the title bar. Invariant while open:
// 0 <= focus < count and items[focus] is not static text (when any item can be
// focused).
struct Dialog {
  int width, height;
  int flags;
  int focus;  // focused item
  int count;
  DialogItem* items;
  void* saved = nullptr;  // the screen under the dialog while it is shown
  // Kit state.
  int x = 0, y = 0;  // top-left corner while shown
  const char* title = nullptr;
  int open = 0;
};

// Prepares the working state from the definition. 0, or -1 (bad definition).
int DialogOpen(Dialog* dialog);
// Edit field: text (nullptr = empty, cut to maxLength); check box: state.
// 0, or -1 for a bad index or an item of another kind.
int DialogSetItem(Dialog* dialog, int index, const char* text, int state);
int DialogSetFocus(Dialog* dialog, int index);  // 0, or -1
// Saves the screen under the dialog and draws it at x, y (negative = centred).
int DialogShow(Dialog* dialog, int x, int y, const char* title);
// Runs the keyboard until an answer: a push button's index, -1 for F10, -2 for
// F9 or for Esc when there is no cancel item.
int DialogRun(Dialog* dialog);
// Edit field: copies the text (at most size - 1 characters) into buffer unless it
// is nullptr, and returns the text's length. Check box: returns its state.
// -1 for a bad index or another kind.
int DialogGetItem(const Dialog* dialog, int index, char* buffer, int size);
int DialogFocusedItem(const Dialog* dialog);
// Restores the screen under the dialog and frees the working state.
void DialogClose(Dialog* dialog);
