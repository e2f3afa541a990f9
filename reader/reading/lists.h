// The group list and the article list: one list engine with a selection bar,
// paging, one-line scrolling and the list keys.
#pragma once

int GroupListScreen();    // 1 when a group was chosen, -1 when the user left
int ArticleListScreen();  // 1 when an article was chosen, -1 when the user left
int SelectGroup(int index);
int SelectArticle(int index);
void ResetListStates();   // both lists forget selection and top line
