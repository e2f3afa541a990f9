// The screen as text: one cell per 8 x 8 pixels (80 x 25), kept beside the
// frame buffer by the drawing operations, so that a text back end shows every
// text, frame, bar and grey line the kit draws. Texts of any font take one
// cell a character; a cell belongs to a filled area when its centre pixel
// does. Nothing outside kit/screen includes this file.
#pragma once

#include "kit/screen/frame.h"

enum { CELL_COLS = SCREEN_WIDTH / 8, CELL_MAX_ROWS = SCREEN_MAX_HEIGHT / 8 };
// Rows of the screen in use (ScreenHeight() / 8).
inline int CellRows() { return g_screenHeight / 8; }

// Cell attributes: ink background (shown in reverse video), greyed, underlined
// (a label's hot letter).
enum { CELL_INK = 1, CELL_DIM = 2, CELL_UNDER = 4 };
// Line pieces of a frame through the cell, and the brackets that stand for a
// frame one text row high (buttons, fields, check boxes).
enum { LINE_N = 1, LINE_S = 2, LINE_E = 4, LINE_W = 8, LINE_OPEN = 16, LINE_CLOSE = 32 };

// One cell. When ch is set, ox..oh is the pixel rectangle of the text it
// came from (for the overlap check); cy is the pixel row its content is
// anchored at, so that scrolling by pixels moves it to the right row.
struct Cell {
  unsigned char ch;     // Latin-1 character, 0 for none
  unsigned char lines;  // LINE_* bits
  unsigned char attr;   // CELL_* bits
  short cy;
  short ox, oy, ow, oh;
};

extern Cell g_cells[CELL_MAX_ROWS][CELL_COLS];
// Set when a cell changed since the text back end last showed them.
extern bool g_cellsDirty;
// While positive, fills change pixels only (a frame is drawn as one piece).
extern int g_cellsQuiet;

void CellsReset();
// A text drawn at pixel x, y; with skipAmp '&' is left out and the next
// character underlined.
void CellsText(const FontFace* face, int x, int y, int mode, int colour, const char* text, bool skipAmp);
// A solid fill of a rectangle (ordered corners) in mode and colour; a fill one
// or two pixels thin is a line.
void CellsFill(int x1, int y1, int x2, int y2, int mode, int colour);
void CellsGrey(int x1, int y1, int x2, int y2);
void CellsInvert(int x1, int y1, int x2, int y2);
void CellsFrame(int x1, int y1, int x2, int y2);
// A small picture (check mark, arrow) shown as one character at pixel x, y.
void CellsMark(int x, int y, unsigned char ch);
// The edit cursor before character index of a text drawn at textX, y in face;
// block (overwrite mode) also shows that cell in reverse. It is the focus.
void CellsCursor(int textX, int y, const FontFace* face, int index, bool block);
void CellsScroll(int direction, int distance, const ClipRect& r);
// Saved cells of a rectangle with the focus, in host memory beside a saved
// screen rectangle; restored with the rectangle's top-left corner at x, y.
void* CellsSave(int x1, int y1, int x2, int y2);
void CellsRestore(void* saved, int x, int y, int mode);
void CellsForget(void* saved);
// The cell of the focused item (the last selection bar or edit cursor drawn),
// or false when there is none.
bool CellsFocus(int* col, int* row);
// Texts that landed on cells another text holds although their pixels do
// not meet: one line each ("x,y 'text' over x,y 'text'"). Also written to
// $TVK_CELL_CHECK when that names a file.
int CellsOverlaps();
