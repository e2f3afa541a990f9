// The list commands that change the group store: marking one group's articles,
// or the selected article's run, unread or undeleted, deleted, read (catch up)
// and deleting the read ones; the commands handed to other modules are
// dispatched from here as well.
#pragma once

#include "reader/reading/liststate.h"

// True for the command codes this module carries out (13, 14, 17, 19, 20, 25,
// 31, 33, 37, 38, 39, 516).
bool IsStoreCommand(int command);
// Same conventions as ListCommand: 0 go on, -1 leave, -2 rebuild; command
// becomes what DrawList must redraw.
int ListStoreCommand(ListState* state, int* command);
