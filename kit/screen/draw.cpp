// The frame buffer and the drawing state: pixel operations, rectangles,
// inversion, scrolling and saved screen rectangles. Everything is clipped to
// the 640 x 200 screen whatever the arguments.
#include <algorithm>
#include <climits>
#include <cstring>

#include <map>

#include "kit/mem.h"
#include "kit/screen/cells.h"
#include "kit/screen/frame.h"

unsigned char g_frame[SCREEN_MAX_HEIGHT][SCREEN_WIDTH];
int g_screenHeight = SCREEN_HEIGHT;

int ScreenHeight() { return g_screenHeight; }
bool g_frameDirty = true;
DrawState g_state = {0, 0, FONT_MEDIUM, 1, MODE_REPLACE, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// Header of a saved rectangle; its rows of packed pixels (one bit each) follow it.
struct SavedRect {
  int width, height;
  long long dx, dy;  // offset of the kept part from the requested top-left corner
};

static unsigned char CombinePixel(unsigned char old, int mode, int colour) {
  unsigned char c = colour ? 1 : 0;
  switch (mode) {
    case MODE_AND: return old & c;
    case MODE_OR: return old | c;
    case MODE_XOR: return old ^ c;
    default: return c;
  }
}

void PlotPixel(int x, int y, int mode, int colour) {
  if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= g_screenHeight) return;
  g_frame[y][x] = CombinePixel(g_frame[y][x], mode, colour);
  g_frameDirty = true;
}

bool ClipToScreen(int x1, int y1, int x2, int y2, ClipRect* out) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  out->x1 = x1 < 0 ? 0 : x1;
  out->y1 = y1 < 0 ? 0 : y1;
  out->x2 = x2 >= SCREEN_WIDTH ? SCREEN_WIDTH - 1 : x2;
  out->y2 = y2 >= g_screenHeight ? g_screenHeight - 1 : y2;
  return out->x1 <= out->x2 && out->y1 <= out->y2;
}

int GetPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= g_screenHeight) return 0;
  return g_frame[y][x];
}

DrawState GetDrawState() { return g_state; }

void SetDrawState(const DrawState* state) {
  if (state) g_state = *state;
}

void SetColour(int colour) { g_state.colour = colour ? 1 : 0; }
void SetDrawMode(int mode) { g_state.mode = mode; }
void SetLineStyle(unsigned short style) { g_state.lineStyle = style; }
void MoveTo(int x, int y) {
  g_state.x = x;
  g_state.y = y;
}

void SetFillPattern(const unsigned char pattern[8]) {
  if (pattern) memcpy(g_state.fill, pattern, sizeof g_state.fill);
}

// True when the ink around (x, y) stays in one piece without it: its ink
// neighbours, walked round the 3 x 3 ring, form a single 8-connected group.
static bool KeepsStrokeWhole(int x, int y) {
  static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
  bool ink[8];
  int count = 0;
  for (int k = 0; k < 8; k++) count += ink[k] = GetPixel(x + dx[k], y + dy[k]) != 0;
  if (count < 2) return false;  // a dot or the end of a stroke stays as drawn
  // Neighbours next to each other round the ring touch; so do two side
  // neighbours across a corner. Each group keeps the lowest position as its mark.
  int group[8];
  for (int k = 0; k < 8; k++) group[k] = k;
  for (int k = 0; k < 8; k++) {
    int touching[2] = {(k + 1) % 8, k % 2 == 0 ? (k + 2) % 8 : -1};
    for (int j : touching) {
      if (j < 0 || !ink[k] || !ink[j]) continue;
      int a = group[k], b = group[j], low = std::min(a, b);
      for (int m = 0; m < 8; m++)
        if (group[m] == a || group[m] == b) group[m] = low;
    }
  }
  int groups = 0;
  for (int k = 0; k < 8; k++) groups += ink[k] && group[k] == k;
  return groups == 1;
}

// True when (x, y) is one of four ink pixels of a 2 x 2 square: inside a
// stroke at least two pixels thick, not on a one-pixel line or its corner.
static bool InThickInk(int x, int y) {
  for (int sy = -1; sy <= 0; sy++)
    for (int sx = -1; sx <= 0; sx++)
      if (GetPixel(x + sx, y + sy) && GetPixel(x + sx + 1, y + sy) && GetPixel(x + sx, y + sy + 1) &&
          GetPixel(x + sx + 1, y + sy + 1))
        return true;
  return false;
}

static bool InkNearby(int x, int y) {
  for (int sy = -1; sy <= 1; sy++)
    for (int sx = -1; sx <= 1; sx++)
      if (GetPixel(x + sx, y + sy)) return true;
  return false;
}

static bool Thinnable(int x, int y, const unsigned char pattern[8]) {
  return (pattern[y & 7] & (0x80 >> (x & 7))) && g_frame[y][x] && InThickInk(x, y) && KeepsStrokeWhole(x, y);
}

void GreyInk(int x1, int y1, int x2, int y2, const unsigned char pattern[8]) {
  ClipRect r;
  if (!ClipToScreen(x1, y1, x2, y2, &r)) return;
  CellsGrey(r.x1, r.y1, r.x2, r.y2);
  g_frameDirty = true;
  long ink = 0, thinnable = 0;
  for (int y = r.y1; y <= r.y2; y++)
    for (int x = r.x1; x <= r.x2; x++) {
      ink += g_frame[y][x];
      thinnable += Thinnable(x, y, pattern);
    }
  if (thinnable * 10 >= ink) {
    for (int y = r.y1; y <= r.y2; y++)
      for (int x = r.x1; x <= r.x2; x++)
        if (Thinnable(x, y, pattern)) g_frame[y][x] = 0;
    return;
  }
  // Text of one-pixel strokes cannot lose ink without holes: a sparse tint on
  // the paper, clear of the glyphs so their shapes stay sharp, greys it instead.
  for (int y = r.y1; y <= r.y2; y++)
    for (int x = r.x1; x <= r.x2; x++)
      if ((pattern[y & 7] & (0x80 >> (x & 7))) && y % 2 == 0 && ((x >> 1) + (y >> 1)) % 2 == 0 && !InkNearby(x, y))
        g_frame[y][x] = 1;
}

// Fills a clipped rectangle: solid, or through the fill pattern when patterned.
static void FillRect(const ClipRect& r, int mode, int colour, bool patterned) {
  if (patterned && mode == MODE_AND && !colour) {  // the grey overlay
    GreyInk(r.x1, r.y1, r.x2, r.y2, g_state.fill);
    return;
  }
  if (patterned)
    CellsGrey(r.x1, r.y1, r.x2, r.y2);
  else
    CellsFill(r.x1, r.y1, r.x2, r.y2, mode, colour);
  if (!patterned && mode == MODE_REPLACE) {  // solid fills are whole runs of one value
    for (int y = r.y1; y <= r.y2; y++) memset(&g_frame[y][r.x1], colour ? 1 : 0, size_t(r.x2 - r.x1 + 1));
    g_frameDirty = true;
    return;
  }
  for (int y = r.y1; y <= r.y2; y++) {
    unsigned char bits = patterned ? g_state.fill[y & 7] : 0xFF;
    for (int x = r.x1; x <= r.x2; x++) {
      if (bits & (0x80 >> (x & 7)))
        g_frame[y][x] = CombinePixel(g_frame[y][x], mode, colour);
      else if (mode == MODE_REPLACE)
        g_frame[y][x] = colour ? 0 : 1;
    }
  }
  g_frameDirty = true;
}

void ClearArea(int x1, int y1, int x2, int y2, int colour) {
  ClipRect r;
  if (ClipToScreen(x1, y1, x2, y2, &r)) FillRect(r, MODE_REPLACE, colour, false);
}

// A horizontal or vertical run of the outline from (x1, y1), dotted by the line
// style counted from its start; only its part on the screen is visited.
static void StyledLine(int x1, int y1, int x2, int y2) {
  bool across = y1 == y2;
  long long from = across ? x1 : y1, to = across ? x2 : y2;
  int fixed = across ? y1 : x1;
  int limit = across ? SCREEN_WIDTH : g_screenHeight;
  if (fixed < 0 || fixed >= (across ? g_screenHeight : SCREEN_WIDTH)) return;
  for (long long v = std::max(from, 0LL); v <= to && v < limit; v++) {
    if (!(g_state.lineStyle & (0x8000 >> ((v - from) & 15)))) continue;
    int x = across ? int(v) : fixed, y = across ? fixed : int(v);
    PlotPixel(x, y, g_state.mode, g_state.colour);
  }
}

void DrawBox(int x1, int y1, int x2, int y2, int filled) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (!filled) CellsFrame(x1, y1, x2, y2);
  if (filled) {
    ClipRect r;
    if (ClipToScreen(x1, y1, x2, y2, &r)) FillRect(r, g_state.mode, g_state.colour, filled == BOX_PATTERN);
    return;
  }
  // Each pixel once, so an XOR outline drawn twice restores the screen.
  StyledLine(x1, y1, x2, y1);
  if (y2 == y1) return;
  StyledLine(x1, y2, x2, y2);
  if ((long long)y2 - y1 < 2) return;
  StyledLine(x1, y1 + 1, x1, y2 - 1);
  if (x2 != x1) StyledLine(x2, y1 + 1, x2, y2 - 1);
}

void InvertArea(int x1, int y1, int x2, int y2) {
  ClipRect r;
  if (ClipToScreen(x1, y1, x2, y2, &r)) FillRect(r, MODE_XOR, 1, false);
}

void ScrollArea(int direction, int distance, int x, int y, int width, int height) {
  if ((direction != SCROLL_UP && direction != SCROLL_DOWN) || distance <= 0) return;
  if (width <= 0 || height <= 0) return;
  long long right = std::min<long long>(INT_MAX, (long long)x + width - 1);
  long long bottom = std::min<long long>(INT_MAX, (long long)y + height - 1);
  ClipRect r;
  if (!ClipToScreen(x, y, int(right), int(bottom), &r)) return;
  int rows = r.y2 - r.y1 + 1;
  int span = r.x2 - r.x1 + 1;
  int kept = distance < rows ? rows - distance : 0;
  for (int i = 0; i < kept; i++) {
    int to = direction == SCROLL_UP ? r.y1 + i : r.y2 - i;
    int from = direction == SCROLL_UP ? to + distance : to - distance;
    memcpy(&g_frame[to][r.x1], &g_frame[from][r.x1], span);
  }
  ClipRect vacated = r;
  if (direction == SCROLL_UP)
    vacated.y1 = r.y1 + kept;
  else
    vacated.y2 = r.y2 - kept;
  CellsScroll(direction, distance, r);
  g_cellsQuiet++;  // the cells moved on their own
  if (vacated.y1 <= vacated.y2) FillRect(vacated, MODE_REPLACE, 0, false);
  g_cellsQuiet--;
  g_frameDirty = true;
}

// The saved cells of each saved rectangle, by the rectangle's buffer. The
// table is never destroyed, so cells of rectangles still saved when the
// program ends stay reachable.
static std::map<const void*, void*>& g_savedCells = *new std::map<const void*, void*>;

static void KeepCells(const void* buffer, void* cells) {
  auto it = g_savedCells.find(buffer);
  if (it != g_savedCells.end()) CellsForget(it->second);
  g_savedCells[buffer] = cells;
}

// Saved rectangles keep one bit a pixel, so that a box can still save what it
// covers when little memory is left.
static size_t RowBytes(int width) { return (size_t(width) + 7) / 8; }

size_t ScreenRectSize(int x1, int y1, int x2, int y2) {
  ClipRect r;
  size_t pixels = 0;
  if (ClipToScreen(x1, y1, x2, y2, &r)) pixels = RowBytes(r.x2 - r.x1 + 1) * size_t(r.y2 - r.y1 + 1);
  return sizeof(SavedRect) + pixels;
}

void* SaveScreenRect(int x1, int y1, int x2, int y2, void* buffer) {
  if (!buffer) buffer = MemAlloc(ScreenRectSize(x1, y1, x2, y2));
  if (!buffer) return nullptr;
  SavedRect* saved = static_cast<SavedRect*>(buffer);
  KeepCells(buffer, CellsSave(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)));
  ClipRect r;
  if (!ClipToScreen(x1, y1, x2, y2, &r)) {
    *saved = SavedRect{0, 0, 0, 0};
    return buffer;
  }
  *saved = SavedRect{r.x2 - r.x1 + 1, r.y2 - r.y1 + 1, (long long)r.x1 - std::min(x1, x2),
                     (long long)r.y1 - std::min(y1, y2)};
  unsigned char* bits = reinterpret_cast<unsigned char*>(saved + 1);
  size_t rowBytes = RowBytes(saved->width);
  memset(bits, 0, rowBytes * size_t(saved->height));
  for (int row = 0; row < saved->height; row++) {
    unsigned char* out = bits + size_t(row) * rowBytes;
    const unsigned char* in = &g_frame[r.y1 + row][r.x1];
    for (int col = 0; col < saved->width; col++)
      if (in[col]) out[col >> 3] |= static_cast<unsigned char>(0x80 >> (col & 7));
  }
  return buffer;
}

void RestoreScreenRect(int x, int y, int mode, void* buffer) {
  if (!buffer) return;
  const SavedRect* saved = static_cast<const SavedRect*>(buffer);
  const unsigned char* bits = reinterpret_cast<const unsigned char*>(saved + 1);
  size_t rowBytes = RowBytes(saved->width);
  auto cells = g_savedCells.find(buffer);
  if (cells != g_savedCells.end()) CellsRestore(cells->second, x, y, mode);
  g_cellsQuiet++;  // the cells came back whole
  long long left = (long long)x + saved->dx, top = (long long)y + saved->dy;
  for (int row = 0; row < saved->height; row++) {
    long long py = top + row;
    if (py < 0 || py >= g_screenHeight) continue;
    for (int col = 0; col < saved->width; col++) {
      long long px = left + col;
      unsigned char p = (bits[size_t(row) * rowBytes + size_t(col >> 3)] >> (7 - (col & 7))) & 1;
      if (px < 0 || px >= SCREEN_WIDTH || (mode == MODE_TRANSPARENT && !p)) continue;
      PlotPixel(int(px), int(py), mode, p);
    }
  }
  g_cellsQuiet--;
}

void FreeScreenRect(void* buffer) {
  auto cells = g_savedCells.find(buffer);
  if (cells != g_savedCells.end()) {
    CellsForget(cells->second);
    g_savedCells.erase(cells);
  }
  MemFree(buffer);
}
