// The group list and the article list: one list engine with a selection bar,
// paging, one-line scrolling and the list keys.
#pragma once

#include <cstdint>

#include "reader/reading/liststate.h"

int GroupListScreen();    // 1 when a group was chosen, -1 when the user left
int ArticleListScreen();  // 1 when an article was chosen, -1 when the user left
void ResetListStates();   // both lists forget selection and top line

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
