// Progress windows: a framed window with a title and a bar of size x 100 pixels
// (style 2 adds the percentage over the bar). x is the bar's left edge (the
// window reaches 11 pixels beyond the bar on each side), y the window's top.
// A title wider than that widens the window about the bar's middle, so the
// whole title shows (it is cut only where the screen ends). The window is
// moved inside the screen when it would leave it. The screen under the window
// is saved and put back.
#include "kit/screen/progress.h"

#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "kit/screen/widgets.h"
#include "kit/screen/graphics.h"
#include "kit/screen/transcript.h"

struct Progress {
  int style;
  long low, high;
  int x1, y1, x2, y2;  // the window
  int barX, barY, barWidth;
  int filled;   // pixels of the bar filled now
  int percent;  // figure shown now (style 2)
  void* saved;
};

namespace {

enum {
  kFont = FONT_MEDIUM,
  kMargin = 10,
  kTitleHeight = 13,
  kBarHeight = 13,
  kPercentStyle = 2,
};

void PlaceWindow(Progress* p, int x, int y, int size, const char* title) {
  p->barWidth = size * 100;
  int width = p->barWidth + 2 + 2 * kMargin;
  int titleRoom = TextWidth(kFont, title) + 2 * kMargin;
  if (titleRoom > width) width = titleRoom < SCREEN_WIDTH ? titleRoom : SCREEN_WIDTH;
  int height = kTitleHeight + 1 + 6 + kBarHeight + 8;
  int barMiddle = x + p->barWidth / 2;
  p->x1 = Clamp(barMiddle - width / 2, 0, SCREEN_WIDTH - width);
  p->y1 = Clamp(y, 0, ScreenHeight() - height);
  p->x2 = p->x1 + width - 1;
  p->y2 = p->y1 + height - 1;
  p->barX = p->x1 + (width - p->barWidth) / 2;
  p->barY = p->y1 + kTitleHeight + 7;
}

void DrawWindow(const Progress* p, const char* title) {
  ClearArea(p->x1, p->y1, p->x2, p->y2, 0);
  DrawFrame(p->x1, p->y1, p->x2, p->y2);
  ClearArea(p->x1, p->y1, p->x2, p->y1 + kTitleHeight, 1);
  char shown[128];
  snprintf(shown, sizeof shown, "%s", title);
  for (size_t n = strlen(shown); n > 0 && TextWidth(kFont, shown) > p->x2 - p->x1 - 3; n--) shown[n - 1] = '\0';
  int width = TextWidth(kFont, shown);
  DrawWhiteText(p->x1 + (p->x2 - p->x1 + 1 - width) / 2, p->y1 + 2, kFont, shown);
  DrawFrame(p->barX - 1, p->barY - 1, p->barX + p->barWidth, p->barY + kBarHeight);
}

void DrawProgressBar(const Progress* p) {
  int right = p->barX + p->barWidth - 1, bottom = p->barY + kBarHeight - 1;
  ClearArea(p->barX, p->barY, right, bottom, 0);
  if (p->filled > 0) ClearArea(p->barX, p->barY, p->barX + p->filled - 1, bottom, 1);
  if (p->style != kPercentStyle) return;
  char figure[16];
  snprintf(figure, sizeof figure, "%d%%", p->percent);
  int width = TextWidth(kFont, figure);
  // XOR keeps the figure readable over both the filled and the empty part.
  DrawFontText(p->barX + (p->barWidth - width) / 2, p->barY + 1, MODE_XOR, kFont, figure);
}

// The columns of the percentage figure shown now, from x for width pixels.
void FigureColumns(const Progress* p, int* x, int* width) {
  char figure[16];
  snprintf(figure, sizeof figure, "%d%%", p->percent);
  *width = TextWidth(kFont, figure);
  *x = p->barX + (p->barWidth - *width) / 2;
}

// A bar grown from filled pixels whose figure stays as it is: only the new
// columns change, unless the figure stands over them.
bool GrowsBesideTheFigure(const Progress* p, int filled, int percent) {
  if (filled <= p->filled) return false;
  if (p->style != kPercentStyle) return true;
  if (percent != p->percent) return false;
  int x, width;
  FigureColumns(p, &x, &width);
  return p->barX + filled <= x || p->barX + p->filled >= x + width;
}

// Pixels filled and percentage for value, whose range low..high is not empty.
void Measure(const Progress* p, long value, int* filled, int* percent) {
  long long span = static_cast<long long>(p->high) - p->low;
  long long done = static_cast<long long>(value) - p->low;
  if (span <= 0) {
    *filled = p->barWidth;
    *percent = 100;
    return;
  }
  *filled = static_cast<int>(done * p->barWidth / span);
  *percent = static_cast<int>(done * 100 / span);
}

}  // namespace

Progress* ProgressOpen(int style, int x, int y, int size, long low, long high, const char* title) {
  if (title == nullptr) title = "";
  Progress* p = static_cast<Progress*>(MemAlloc(sizeof(Progress)));
  if (p == nullptr) return nullptr;
  p->style = style;
  p->low = low;
  p->high = high;
  p->filled = 0;
  p->percent = 0;
  PlaceWindow(p, x, y, Clamp(size, 1, 4), title);
  p->saved = SaveScreenRect(p->x1, p->y1, p->x2, p->y2, nullptr);
  if (p->saved == nullptr) {  // what is under the window could not be put back
    MemFree(p);
    return nullptr;
  }
  DrawState caller = BeginKitDrawing();
  TranscriptEvent("progress", title, nullptr);
  DrawWindow(p, title);
  DrawProgressBar(p);
  EndKitDrawing(caller);
  GraphicsFlush();
  return p;
}

void ProgressStep(Progress* progress, long value) {
  if (progress == nullptr || value < progress->low || value > progress->high) return;
  int filled, percent;
  Measure(progress, value, &filled, &percent);
  if (filled == progress->filled && (progress->style != kPercentStyle || percent == progress->percent)) return;
  bool grows = GrowsBesideTheFigure(progress, filled, percent);
  int before = progress->filled;
  progress->filled = filled;
  progress->percent = percent;
  DrawState caller = BeginKitDrawing();
  if (grows)  // the same pixels as drawing it all again
    ClearArea(progress->barX + before, progress->barY, progress->barX + filled - 1, progress->barY + kBarHeight - 1, 1);
  else
    DrawProgressBar(progress);
  EndKitDrawing(caller);
  GraphicsFlush();
}

void ProgressClose(Progress* progress) {
  if (progress == nullptr) return;
  DrawState caller = BeginKitDrawing();
  RestoreScreenRect(progress->x1, progress->y1, MODE_REPLACE, progress->saved);
  FreeScreenRect(progress->saved);
  EndKitDrawing(caller);
  MemFree(progress);
}
