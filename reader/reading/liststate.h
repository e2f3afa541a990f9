// The state the list engine shares with the list commands: each list's lines
// and selection, the screen cursor of the running list, and the command codes.
// The list engine (lists.cpp) defines the state.
#pragma once

#include <cstdint>

// One drawn line: the status column text and the line's group or article.
struct ListLine {
  char* text;    // owned status text (counts or status letters)
  int flags;     // LINE_GREY, LINE_NO_UNREAD
  int32_t item;  // group index (group list) or position in the current group (article list)
};

enum { LINE_GREY = 0x40, LINE_NO_UNREAD = 0x80 };

// One per list, kept for the whole run so that each list remembers its
// selection while the other list or the viewer is shown.
struct ListState {
  int32_t selected;  // -1 before first use
  int32_t top;       // -1 before first use
  int32_t count;
  ListLine* lines;  // owned while the list runs; nullptr otherwise
};

extern ListState GroupListState;
extern ListState ArticleListState;

enum ListKind { KIND_NONE = -1, KIND_GROUPS = 0, KIND_ARTICLES = 1 };

// The screen cursor shared by whichever list runs.
struct ListCursor {
  int32_t top;          // line shown at the top of the page
  int32_t lastVisible;  // last line the most recent drawing reached
  int32_t selected;
  int lineLimit;     // y at which no further line may start
  int kind;          // which line table exists (ListKind)
  ListState* state;  // the list whose table exists, or nullptr
};

extern ListCursor Cursor;

// List commands, and the values DrawList understands.
enum ListCommandCode {
  LIST_NOTHING = 0,
  LIST_LEAVE = 1,
  LIST_PAGE_UP = 2,
  LIST_PAGE_DOWN = 3,
  LIST_FIRST = 4,
  LIST_LAST = 5,
  LIST_NEXT_GROUP = 8,
  LIST_PREVIOUS_GROUP = 9,
  LIST_LINE_DOWN = 10,
  LIST_LINE_UP = 11,
  LIST_KILL_AUTHOR = 13,
  LIST_KILL_SUBJECT = 14,
  LIST_ZOOM = 16,
  LIST_UNREAD = 17,
  LIST_REPLY = 19,
  LIST_SAVE = 20,
  LIST_REDRAW = 23,
  LIST_CHOOSE = 24,
  LIST_DELETE = 25,
  LIST_REBUILD = 28,
  LIST_EDIT = 31,
  LIST_IMPORT = 33,
  LIST_CATCH_UP = 37,
  LIST_MOVE_UP = 38,
  LIST_MOVE_DOWN = 39,
  LIST_THREAD = 512,
  LIST_SCROLL_DOWN = 513,  // the page moves down one line (bar went above the top)
  LIST_SCROLL_UP = 514,    // the page moves up one line (bar went below the last line)
  LIST_MOVE_BAR = 515,
  LIST_DELETE_READ = 516,
};

// A text of the tables, or "" for none.
inline const char* TextOrEmpty(const char* text) { return text ? text : ""; }
// A command's answer that the list be built again: LIST_REBUILD and -2.
inline int RebuildList(int* command) {
  *command = LIST_REBUILD;
  return -2;
}
