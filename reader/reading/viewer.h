// The article viewer: loads the current article's text, wraps and pages it,
// and carries out the viewer's commands.
#pragma once

#include "reader/reading/pages.h"  // the text the viewer shows

int ArticleViewer();

// What a key means in the viewer, given the facts that hold (VIEWER_FACT_*):
// a command code, VIEWER_MENU for the menu keys, 0 for a key to ignore.
enum {
  VIEWER_FACT_NEWS = 1,        // the area is AreaNews
  VIEWER_FACT_NEWS_GROUP = 2,  // the current group is a newsgroup
  VIEWER_FACT_DELETED = 4,     // the current article is deleted
};
enum { VIEWER_MENU = 1000 };  // run the viewer's menu bar and take its command
int ViewerCommandForKey(int scan, int character, unsigned facts);
// Loads the current article's text (size 0: the whole article). flags bit 0
// asks about a cut article, bit 1 turns the HTML filter off. 0 or -1.
int LoadArticleText(long size, int flags);
void FreeArticleText();

// 0 when a following (preceding) article exists in the group and, unless
// testOnly, makes it current; 1 when none. unreadOnly skips read or deleted ones.
int NextArticle(bool testOnly, bool unreadOnly);
int PreviousArticle(bool testOnly, bool unreadOnly);
