// The kit's screen: a 640 x 200 one-bit frame buffer shown by a display back end
// (SDL2 window or headless), the drawing state, drawing operations and fonts.
// Colour 1 is ink (black), 0 paper (white). Rectangles are inclusive corner
// pairs. Every drawing operation saves the caller's drawing state (position,
// font, colour, mode, line style, fill pattern) and restores it on return.
#pragma once

#include <cstddef>
#include <cstdint>

// The palmtop's screen; in a terminal taller than 25 rows the screen has 8
// pixel rows more for each row (up to SCREEN_MAX_HEIGHT), fixed when the
// program first enters graphics mode.
enum { SCREEN_WIDTH = 640, SCREEN_HEIGHT = 200, SCREEN_MAX_HEIGHT = 800 };
// Pixel rows of the screen in use: SCREEN_HEIGHT, or more in a tall terminal.
int ScreenHeight();

// Modes 1 (AND) and 2 (OR) combine the colour with what is there; the grey
// overlay of list lines fills with colour 0 in AND mode.
enum DrawMode { MODE_REPLACE = 0, MODE_AND = 1, MODE_OR = 2, MODE_XOR = 3, MODE_TRANSPARENT = 8 };
// DrawBox's filled argument: outline in the line style, solid fill, or fill
// with the current fill pattern (any other nonzero value fills solid).
enum { BOX_OUTLINE = 0, BOX_SOLID = 1, BOX_PATTERN = 2 };
enum { SCROLL_UP = 2, SCROLL_DOWN = 3 };

// Built-in fonts: high byte cell width, low byte cell height.
enum { FONT_SMALL = 0x0808, FONT_MEDIUM = 0x0A0B, FONT_LARGE = 0x100C };

// Enters graphics mode (opens the back end chosen by $TVK_DISPLAY): colour 1,
// replace mode, solid lines, font 0x0A0B, position 0,0. Returns 0, or -1.
// The frame is cleared to paper on every start.
int GraphicsStart();
// Back to text mode; runs the program named by $CGAGRAPH when it is set. Does
// nothing when graphics mode is not on. Start and end may alternate freely
// (the external editor runs in between).
void GraphicsEnd();
bool GraphicsActive();
// Why the last GraphicsStart failed, in words for the user (how to get a display).
const char* DisplayUnavailableMessage();
// Shows the frame now if it changed (the window is otherwise brought up to date
// whenever a key is awaited). Progress windows call this after each step.
void GraphicsFlush();

// The drawing state every operation saves and restores.
struct DrawState {
  int x, y;  // position (MoveTo)
  int font;
  int colour;
  int mode;
  unsigned short lineStyle;
  unsigned char fill[8];  // row y uses fill[y & 7], bit 0x80 >> (x & 7)
};
DrawState GetDrawState();
void SetDrawState(const DrawState* state);

int FontOpen(const char* path, int flags);  // loaded font id (negative) or 0
void FontClose(int font);                   // built-in ids are ignored
void SelectFont(int font);
int CurrentFont();
int FontHeight(int font);
int TextWidth(int font, const char* text);  // every character as DrawText draws it
// Width of a label: '&' marks the hot letter and is not measured.
int LabelWidth(int font, const char* label);

// Text is Latin-1 bytes drawn from x, y (top-left corner) as given, '&' included.
// Replace mode paints each whole cell (glyph in the colour, the rest in the other
// colour); the other modes only touch glyph pixels. Both write a "text" line.
void DrawText(int x, int y, const char* text);
void DrawFontText(int x, int y, int mode, int font, const char* text);
// Draws a label in the current colour: every '&' is left out and the character
// after it underlined on the cell's bottom row. No transcript line.
void DrawLabelText(int x, int y, int mode, int font, const char* label);

void SetColour(int colour);
void SetDrawMode(int mode);
void SetLineStyle(unsigned short style);  // 0xFFFF solid
void SetFillPattern(const unsigned char pattern[8]);
void MoveTo(int x, int y);

// Solid rectangle in colour (replace mode, no pattern).
void ClearArea(int x1, int y1, int x2, int y2, int colour);
// Outline (BOX_OUTLINE, dotted by the line style, bit 15 first on each edge) or
// filled, in the current colour and mode. With BOX_PATTERN the pattern's 1 bits
// get the colour; in replace mode its 0 bits get the other colour, in the
// other modes they are left alone.
void DrawBox(int x1, int y1, int x2, int y2, int filled);
void InvertArea(int x1, int y1, int x2, int y2);
// Moves the contents of the area up (SCROLL_UP) or down (SCROLL_DOWN) by
// distance pixels; the rows left behind become paper.
void ScrollArea(int direction, int distance, int x, int y, int width, int height);

// Saves a rectangle into buffer (allocated through MemAlloc when buffer is
// nullptr; a caller's buffer must hold ScreenRectSize bytes) and returns it, or
// nullptr when no memory was left. The part off the screen is not kept.
void* SaveScreenRect(int x1, int y1, int x2, int y2, void* buffer);
size_t ScreenRectSize(int x1, int y1, int x2, int y2);
// Puts a saved rectangle back with its top-left corner at x, y; mode as DrawMode
// (transparent: only its ink pixels are set). A nullptr buffer does nothing.
void RestoreScreenRect(int x, int y, int mode, void* buffer);
void FreeScreenRect(void* buffer);  // only for buffers SaveScreenRect allocated

// Black top line (y 0..9) with white 8x8 text: left at x 0, right right-aligned
// ending at x 638; without right text the left text is centred. A left text
// that would run under the right one shows only as far as it fits.
void DrawTitleLine(const char* left, const char* right);
// Ten white boxes on the bottom line (y 190..199) at x 31, 91, ... 579, each
// label centred in the 8x8 font, black between the boxes. A null entry is an
// empty label; '&' is not shown and a label keeps at most 7 characters.
void DrawKeyLabels(const char* const labels[10]);

// Pixel of the frame buffer (tests and snapshots): 1 ink, 0 paper.
int GetPixel(int x, int y);
// Writes the frame buffer as a PNG file at a host path (640 x 200, black ink
// on white). 0 or -1.
int SaveSnapshot(const char* hostPath);
// Reads a 640 x 200 PNG back into pixels (1 ink, 0 paper). 0 or -1.
int ReadSnapshot(const char* hostPath, unsigned char pixels[SCREEN_HEIGHT][SCREEN_WIDTH]);
