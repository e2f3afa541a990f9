// The viewer's text as pages: the loaded article text, its display lines,
// the page drawn and the page back.
#pragma once

extern char* ArticleText;   // the loaded text, or nullptr
extern long ArticleLength;  // bytes of it
extern long ArticlePos;     // offset of the first byte not yet drawn
// Pixels between display lines, and the lines a page of the text area holds.
int TextPitch();
int VisibleLines();
// Hiding HTML tags while lines are broken.
void SetHtmlFilter(bool on);
bool HtmlFilter();
// One display line of source into line (84 bytes); returns the bytes consumed.
long BreakLine(const char* source, char* line);
// Moves ArticlePos back so that a page drawn from there ends n lines above the old page.
void PageBack(int n);
// Draws lines from ArticlePos down the text area, from its top unless the
// page continues; y is the next line's y.
void DrawPage(bool continuing, int* y);
