// Placeholder until the list screens land: no list is shown.
#include "reader/reading/lists.h"

int GroupListScreen() { return -1; }
int ArticleListScreen() { return -1; }
int SelectGroup(int) { return -1; }
int SelectArticle(int) { return -1; }
void ResetListStates() {}
