// Placeholder until the viewer lands.
#include "reader/reading/viewer.h"

char* ArticleText = nullptr;
long ArticleLength = 0;

int ArticleViewer() { return 0; }
int LoadArticleText(long, int) { return -1; }
void FreeArticleText() {}
