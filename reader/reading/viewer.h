// The article viewer: loads the current article's text, wraps and pages it,
// and carries out the viewer's commands.
#pragma once

int ArticleViewer();
// Loads the current article's text (size 0: the whole article). flags bit 0
// asks about a cut article, bit 1 turns the HTML filter off. 0 or -1.
int LoadArticleText(long size, int flags);
void FreeArticleText();
extern char* ArticleText;    // the loaded text, or nullptr
extern long ArticleLength;   // bytes of it
