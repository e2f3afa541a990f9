// The group list and the article list: one list engine with a selection bar,
// paging, one-line scrolling and the list keys.
#pragma once

#include <cstdint>

int GroupListScreen();    // 1 when a group was chosen, -1 when the user left
int ArticleListScreen();  // 1 when an article was chosen, -1 when the user left
void ResetListStates();   // both lists forget selection and top line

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
  ListLine* lines;   // owned while the list runs; nullptr otherwise
};

extern ListState GroupListState;
extern ListState ArticleListState;

enum ListKind { KIND_NONE = -1, KIND_GROUPS = 0, KIND_ARTICLES = 1 };

// The screen cursor shared by whichever list runs.
struct ListCursor {
  int32_t top;          // line shown at the top of the page
  int32_t lastVisible;  // last line the most recent drawing reached
  int32_t selected;
  int lineLimit;        // y at which no further line may start
  int kind;             // which line table exists (ListKind)
  ListState* state;     // the list whose table exists, or nullptr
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

// The chosen line's item (>= 0), -1 (leave) or -2 (rebuild and run again).
int RunList(ListState* state);
// Reads one key into a command: 1 choose, -1 leave, -2 rebuild, 0 go on.
int ListKeyCommand(int* command);
// What a key means in a list, given the facts that hold (LIST_FACT_*).
enum {
  LIST_FACT_GROUPS = 1,      // the group list runs
  LIST_FACT_ARTICLES = 2,    // the article list runs
  LIST_FACT_NEWS = 4,        // the area is AreaNews
  LIST_FACT_CAN_CHOOSE = 8,  // a line to choose: any article, or a group with articles
};
int ListCommandForKey(int scan, int character, unsigned facts);
// Carries out a command: 0 go on, -1 leave, -2 rebuild; command becomes what
// DrawList must redraw.
int ListCommand(ListState* state, int* command);
void DrawList(ListState* state, int command);
void DrawListLine(int secondX, int subjectX, int y, int32_t line, const ListState* state);
int BuildGroupLines();
int BuildArticleLines();
void FreeListLines();
// Top line that centres line on the page; recomputes the line limit first.
// A negative line only recomputes the line limit and gives 0.
int32_t CentreTop(int32_t line);
int LinesPerPage();
// Unread articles of the group, or -1 when all its articles are deleted (or it has none).
int32_t UnreadCount(int32_t group);
