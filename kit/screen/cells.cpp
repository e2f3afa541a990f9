// The screen as text (see cells.h): how each drawing operation lands on the
// 80 x 25 cells. A text takes the row of its middle pixel row and starts at
// the first column at or after its x, one cell a character whatever its
// font, so texts that do not meet in pixels do not meet in cells. Frames
// become line characters on the rows and columns of their edges, or brackets
// when they are one text row high. Saved cells live in host memory, beside
// the saved pixels, so that the program's memory figures are the same
// whichever back end shows the screen.
//
// Sections: placement; texts; fills and frames; scrolling; saving; overlaps.
#include "kit/screen/cells.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

Cell g_cells[CELL_MAX_ROWS][CELL_COLS];
bool g_cellsDirty = true;
int g_cellsQuiet = 0;

namespace {

struct Focus {
  bool valid;
  int col, row;
};
Focus g_focus = {false, 0, 0};
int g_overlapCount = 0;
// Frames lower than this (buttons, fields, check boxes) hold one text row and
// show as brackets around it; higher ones are drawn with line characters.
const int kBracketHeight = 28;

// ---- Placement ----------------------------------------------------------------

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int CeilDiv(int a, int b) { return -FloorDiv(-a, b); }
int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }
// Coordinates far off the screen stay off it, in a range where sums cannot overflow.
int Near(int v) { return Clamp(v, -2048, 4096); }

// Cells whose centre pixel lies in the rectangle: columns c1..c2, rows r1..r2
// (empty when c1 > c2 or r1 > r2).
struct CellSpan {
  int c1, c2, r1, r2;
};
CellSpan CentresIn(int x1, int y1, int x2, int y2) {
  CellSpan s{CeilDiv(x1 - 4, 8), FloorDiv(x2 - 4, 8), CeilDiv(y1 - 4, 8), FloorDiv(y2 - 4, 8)};
  s.c1 = s.c1 < 0 ? 0 : s.c1;
  s.r1 = s.r1 < 0 ? 0 : s.r1;
  s.c2 = s.c2 >= CELL_COLS ? CELL_COLS - 1 : s.c2;
  s.r2 = s.r2 >= CellRows() ? CellRows() - 1 : s.r2;
  return s;
}

bool Inside(const CellSpan& s, int col, int row) { return col >= s.c1 && col <= s.c2 && row >= s.r1 && row <= s.r2; }

int CentreY(int row) { return row * 8 + 4; }

void BlankCell(Cell* c, int row, int ink) {
  *c = Cell{0, 0, static_cast<unsigned char>(ink ? CELL_INK : 0), static_cast<short>(CentreY(row)), 0, 0, 0, 0};
}

// The first row of a span with a character in it, or its first row.
int TextRowIn(const CellSpan& s) {
  for (int r = s.r1; r <= s.r2; r++)
    for (int c = s.c1; c <= s.c2; c++)
      if (g_cells[r][c].ch) return r;
  return s.r1;
}

void DropFocusIn(const CellSpan& s) {
  if (g_focus.valid && Inside(s, g_focus.col, g_focus.row)) g_focus.valid = false;
}

// ---- Overlaps -----------------------------------------------------------------

bool PixelsMeet(const Cell& c, int x, int y, int w, int h) {
  return c.ox < x + w && x < c.ox + c.ow && c.oy < y + h && y < c.oy + c.oh;
}

void ReportOverlap(const Cell& old, int x, int y, unsigned char ch) {
  g_overlapCount++;
  const char* path = getenv("TVK_CELL_CHECK");
  if (!path || !*path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%d,%d '%c' over %d,%d '%c'\n", x, y, ch, old.ox, old.oy, old.ch);
  fclose(f);
}

// ---- Texts --------------------------------------------------------------------

// The last frame shown as brackets: a text inside it takes its row.
struct ShortFrame {
  bool valid;
  int x1, y1, x2, y2, row;
};
ShortFrame g_shortFrame = {false, 0, 0, 0, 0, 0};

int TextRow(int x, int y, int height) {
  const ShortFrame& f = g_shortFrame;
  if (f.valid && x > f.x1 && x < f.x2 && y >= f.y1 && y + height - 1 <= f.y2) return f.row;
  return FloorDiv(y + (height - 1) / 2, 8);
}

void PutChar(Cell* c, unsigned char ch, int mode, int colour, bool under, int x, int y, int w, int h) {
  bool erase = (mode == MODE_AND && !colour) ||
               ((mode == MODE_TRANSPARENT || mode == MODE_OR) && !colour && !(c->attr & CELL_INK)) ||
               (mode == MODE_XOR && c->ch == ch && c->ox == x && c->oy == y);
  if (erase) {
    c->ch = 0;
    return;
  }
  if (mode == MODE_AND) return;
  if (c->ch && !PixelsMeet(*c, x, y, w, h)) ReportOverlap(*c, x, y, ch);
  c->ch = ch;
  c->lines = 0;
  c->attr = static_cast<unsigned char>((c->attr & ~CELL_UNDER) | (under ? CELL_UNDER : 0));
  if (mode == MODE_REPLACE) c->attr = static_cast<unsigned char>((colour ? 0 : CELL_INK) | (under ? CELL_UNDER : 0));
  c->cy = static_cast<short>(y + (h - 1) / 2);
  c->ox = static_cast<short>(x);
  c->oy = static_cast<short>(y);
  c->ow = static_cast<short>(w);
  c->oh = static_cast<short>(h);
}

}  // namespace

void CellsReset() {
  g_shortFrame.valid = false;
  for (int r = 0; r < CELL_MAX_ROWS; r++)
    for (int c = 0; c < CELL_COLS; c++) BlankCell(&g_cells[r][c], r, 0);
  g_focus.valid = false;
  g_cellsDirty = true;
}

void CellsText(const FontFace* face, int x, int y, int mode, int colour, const char* text, bool skipAmp) {
  if (!face || !text) return;
  x = Near(x);
  y = Near(y);
  int row = TextRow(x, y, face->height);
  if (row < 0 || row >= CellRows()) return;
  int col = CeilDiv(x, 8), px = x;
  bool under = false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (skipAmp && *p == '&') {
      under = true;
      continue;
    }
    if (col >= 0 && col < CELL_COLS)
      PutChar(&g_cells[row][col], *p, mode, colour, under, px, y, face->advance[*p], face->height);
    under = false;
    px += face->advance[*p];
    col++;
  }
  g_cellsDirty = true;
}

// ---- Fills and frames -----------------------------------------------------------

namespace {

// A fill one or two pixels thin and at least a cell long is a line of a
// frame (menu separators, frames drawn from single fills).
bool ThinLine(int x1, int y1, int x2, int y2, int colour) {
  bool across = y2 - y1 < 2 && x2 - x1 >= 7, down = x2 - x1 < 2 && y2 - y1 >= 7;
  if (!across && !down) return false;
  int r1 = Clamp(FloorDiv(y1, 8), 0, CellRows() - 1), r2 = Clamp(FloorDiv(y2, 8), 0, CellRows() - 1);
  int c1 = Clamp(FloorDiv(x1, 8), 0, CELL_COLS - 1), c2 = Clamp(FloorDiv(x2, 8), 0, CELL_COLS - 1);
  for (int r = r1; r <= r2; r++)
    for (int c = c1; c <= c2; c++) {
      unsigned char bits =
          across ? (c > c1 ? LINE_W : 0) | (c < c2 ? LINE_E : 0) : (r > r1 ? LINE_N : 0) | (r < r2 ? LINE_S : 0);
      if (colour)
        g_cells[r][c].lines |= bits;
      else
        g_cells[r][c].lines = 0;
    }
  g_cellsDirty = true;
  return true;
}

void AddLines(int col, int row, unsigned char bits) {
  if (col < 0 || col >= CELL_COLS || row < 0 || row >= CellRows()) return;
  Cell* c = &g_cells[row][col];
  c->ch = 0;  // a frame drawn over text covers it
  c->lines |= bits;
}

// A label drawn beside a field before it, within the field's height, that
// landed on the next row up or down moves to the field's row.
void JoinLabel(int x1, int y1, int y2, int row) {
  for (int r = row - 1; r <= row + 1; r += 2) {
    if (r < 0 || r >= CellRows()) continue;
    for (int c = 0; c < CELL_COLS; c++) {
      Cell& from = g_cells[r][c];
      if (!from.ch || from.ox >= x1 || from.oy < y1 || from.oy + from.oh - 1 > y2) continue;
      Cell& to = g_cells[row][c];
      if (to.ch) continue;
      to = from;
      to.cy = static_cast<short>(CentreY(row));
      from.ch = 0;
    }
  }
}

}  // namespace

void CellsFill(int x1, int y1, int x2, int y2, int mode, int colour) {
  if (g_cellsQuiet > 0) return;
  x1 = Near(x1), y1 = Near(y1), x2 = Near(x2), y2 = Near(y2);
  bool sets = mode == MODE_REPLACE || (mode == MODE_OR && colour) || (mode == MODE_AND && !colour);
  if (sets && ThinLine(x1, y1, x2, y2, colour)) return;
  if (x2 - x1 < 2 || y2 - y1 < 2) return;  // pieces of small pictures fill no cell
  CellSpan s = CentresIn(x1, y1, x2, y2);
  if (s.c1 > s.c2 || s.r1 > s.r2) return;
  if (mode == MODE_XOR && colour) {
    CellsInvert(x1, y1, x2, y2);
    return;
  }
  if (!sets) return;
  DropFocusIn(s);
  for (int r = s.r1; r <= s.r2; r++)
    for (int c = s.c1; c <= s.c2; c++) {
      // A frame under a black bar (a box's title) stays, in reverse video; so
      // does one that a fill over part of its cell leaves alone.
      bool whole = x1 <= c * 8 && x2 >= c * 8 + 7 && y1 <= r * 8 && y2 >= r * 8 + 7;
      unsigned char lines = colour || !whole ? g_cells[r][c].lines : 0;
      BlankCell(&g_cells[r][c], r, colour);
      g_cells[r][c].lines = lines;
    }
  g_cellsDirty = true;
}

void CellsGrey(int x1, int y1, int x2, int y2) {
  if (g_cellsQuiet > 0) return;
  x1 = Near(x1), y1 = Near(y1), x2 = Near(x2), y2 = Near(y2);
  CellSpan s = CentresIn(x1, y1, x2, y2);
  for (int r = s.r1; r <= s.r2; r++)
    for (int c = s.c1; c <= s.c2; c++) g_cells[r][c].attr |= CELL_DIM;
  g_cellsDirty = true;
}

void CellsInvert(int x1, int y1, int x2, int y2) {
  if (g_cellsQuiet > 0) return;
  x1 = Near(x1), y1 = Near(y1), x2 = Near(x2), y2 = Near(y2);
  CellSpan s = CentresIn(x1, y1, x2, y2);
  if (s.c1 > s.c2 || s.r1 > s.r2) return;
  for (int r = s.r1; r <= s.r2; r++)
    for (int c = s.c1; c <= s.c2; c++) g_cells[r][c].attr ^= CELL_INK;
  // A bar drawn is the focus, on its row that holds text; the same bar taken
  // away leaves none.
  if (g_cells[s.r1][s.c1].attr & CELL_INK)
    g_focus = Focus{true, s.c1, TextRowIn(s)};
  else
    DropFocusIn(s);
  g_cellsDirty = true;
}

void CellsFrame(int x1, int y1, int x2, int y2) {
  if (g_cellsQuiet > 0) return;
  x1 = Near(x1), y1 = Near(y1), x2 = Near(x2), y2 = Near(y2);
  int c1 = FloorDiv(x1, 8), c2 = FloorDiv(x2, 8);
  if (y2 - y1 + 1 < kBracketHeight) {  // a button or field: brackets on the row of its middle
    int row = FloorDiv((y1 + y2) / 2, 8);
    if (row < 0 || row >= CellRows()) return;
    g_shortFrame = ShortFrame{true, x1, y1, x2, y2, row};
    JoinLabel(x1, y1, y2, row);
    // A frame inside another (the focused or default one) adds no brackets.
    bool openInside = c1 > 0 && c1 <= CELL_COLS && (g_cells[row][c1 - 1].lines & LINE_OPEN);
    bool closeInside = c2 >= -1 && c2 < CELL_COLS - 1 && (g_cells[row][c2 + 1].lines & LINE_CLOSE);
    if (!openInside) AddLines(c1, row, LINE_OPEN);
    if (!closeInside) AddLines(c2, row, LINE_CLOSE);
    g_cellsDirty = true;
    return;
  }
  int r1 = FloorDiv(y1, 8), r2 = FloorDiv(y2, 8);
  for (int c = c1; c <= c2; c++) {
    unsigned char across = (c > c1 ? LINE_W : 0) | (c < c2 ? LINE_E : 0);
    AddLines(c, r1, across | (c == c1 || c == c2 ? LINE_S : 0));
    AddLines(c, r2, across | (c == c1 || c == c2 ? LINE_N : 0));
  }
  for (int r = r1 + 1; r < r2; r++) {
    AddLines(c1, r, LINE_N | LINE_S);
    AddLines(c2, r, LINE_N | LINE_S);
  }
  g_cellsDirty = true;
}

void CellsMark(int x, int y, unsigned char ch) {
  x = Near(x);
  y = Near(y);
  int col = FloorDiv(x, 8), row = FloorDiv(y, 8);
  if (col < 0 || col >= CELL_COLS || row < 0 || row >= CellRows()) return;
  Cell* c = &g_cells[row][col];
  c->ch = ch;
  c->lines = 0;
  c->ow = 0;  // a mark is no text: it never counts as an overlap
  g_cellsDirty = true;
}

void CellsCursor(int textX, int y, const FontFace* face, int index, bool block) {
  if (!face) return;
  textX = Near(textX);
  y = Near(y);
  index = Clamp(index, 0, CELL_COLS);
  int col = CeilDiv(textX, 8) + index, row = TextRow(textX, y, face->height);
  if (col < 0 || col >= CELL_COLS || row < 0 || row >= CellRows()) return;
  if (block) g_cells[row][col].attr ^= CELL_INK;
  g_focus = Focus{true, col, row};
  g_cellsDirty = true;
}

// ---- Scrolling --------------------------------------------------------------------

void CellsScroll(int direction, int distance, const ClipRect& r) {
  CellSpan s = CentresIn(r.x1, r.y1, r.x2, r.y2);
  if (s.c1 > s.c2 || s.r1 > s.r2) return;
  distance = Clamp(distance, 0, SCREEN_MAX_HEIGHT);
  int shift = direction == SCROLL_UP ? -distance : distance;
  static Cell moved[CELL_MAX_ROWS][CELL_COLS];
  for (int row = s.r1; row <= s.r2; row++)
    for (int col = s.c1; col <= s.c2; col++) BlankCell(&moved[row][col], row, 0);
  // Rows are placed in the order they move, so a text is never covered by the
  // empty row it overtakes.
  for (int i = 0; i <= s.r2 - s.r1; i++) {
    int row = direction == SCROLL_UP ? s.r1 + i : s.r2 - i;
    for (int col = s.c1; col <= s.c2; col++) {
      Cell c = g_cells[row][col];
      int cy = c.cy + shift;
      if (cy < r.y1 || cy > r.y2) continue;
      int to = FloorDiv(cy, 8);
      if (to < s.r1 || to > s.r2 || (moved[to][col].ch && !c.ch)) continue;
      c.cy = static_cast<short>(cy);
      c.oy = static_cast<short>(c.oy + shift);
      moved[to][col] = c;
    }
  }
  for (int row = s.r1; row <= s.r2; row++)
    for (int col = s.c1; col <= s.c2; col++) g_cells[row][col] = moved[row][col];
  if (g_focus.valid && Inside(s, g_focus.col, g_focus.row)) {
    int to = FloorDiv(CentreY(g_focus.row) + shift, 8);
    g_focus.valid = to >= s.r1 && to <= s.r2;
    g_focus.row = to;
  }
  g_cellsDirty = true;
}

// ---- Saving -------------------------------------------------------------------------

namespace {

// The cells of the rows and columns a rectangle touches (so that its frame
// is kept too), and the focus when it was saved.
struct SavedCells {
  int c1, r1, cols, rows;
  int x1, y1;  // the rectangle's top-left corner in pixels
  Focus focus;
  Cell cells[1];  // rows * cols
};

}  // namespace

void* CellsSave(int x1, int y1, int x2, int y2) {
  x1 = Near(x1), y1 = Near(y1), x2 = Near(x2), y2 = Near(y2);
  int c1 = Clamp(FloorDiv(x1, 8), 0, CELL_COLS - 1), c2 = Clamp(FloorDiv(x2, 8), 0, CELL_COLS - 1);
  int r1 = Clamp(FloorDiv(y1, 8), 0, CellRows() - 1), r2 = Clamp(FloorDiv(y2, 8), 0, CellRows() - 1);
  int cols = c2 - c1 + 1, rows = r2 - r1 + 1;
  size_t size = sizeof(SavedCells) + sizeof(Cell) * (size_t(cols) * rows - 1);
  SavedCells* saved = static_cast<SavedCells*>(malloc(size));
  if (!saved) return nullptr;
  *saved = SavedCells{c1, r1, cols, rows, x1, y1, g_focus, {}};
  for (int r = 0; r < rows; r++) memcpy(&saved->cells[r * cols], &g_cells[r1 + r][c1], sizeof(Cell) * size_t(cols));
  return saved;
}

void CellsRestore(void* buffer, int x, int y, int mode) {
  const SavedCells* saved = static_cast<const SavedCells*>(buffer);
  if (!saved) return;
  x = Near(x);
  y = Near(y);
  int dc = FloorDiv(x, 8) - FloorDiv(saved->x1, 8), dr = FloorDiv(y, 8) - FloorDiv(saved->y1, 8);
  for (int r = 0; r < saved->rows; r++)
    for (int c = 0; c < saved->cols; c++) {
      int row = saved->r1 + r + dr, col = saved->c1 + c + dc;
      if (row < 0 || row >= CellRows() || col < 0 || col >= CELL_COLS) continue;
      Cell cell = saved->cells[r * saved->cols + c];
      if (mode == MODE_TRANSPARENT && !cell.ch && !cell.lines && !(cell.attr & CELL_INK)) continue;
      cell.cy = static_cast<short>(cell.cy + dr * 8);
      g_cells[row][col] = cell;
    }
  g_focus = saved->focus;
  g_cellsDirty = true;
}

void CellsForget(void* saved) { free(saved); }

bool CellsFocus(int* col, int* row) {
  if (!g_focus.valid) return false;
  *col = g_focus.col;
  *row = g_focus.row;
  return true;
}

int CellsOverlaps() { return g_overlapCount; }
