// The kit's screen: a 640 x 200 one-bit frame buffer shown by a display back end
// (SDL2 window or headless), the drawing state, drawing operations and fonts.
// Colour 1 is ink (black), 0 paper (white). Rectangles are inclusive corner
// pairs. Every drawing operation saves the caller's drawing state (position,
// font, colour, mode, line style, fill pattern) and restores it on return.
#pragma once

#include <cstdint>

enum { SCREEN_WIDTH = 640, SCREEN_HEIGHT = 200 };

enum DrawMode { MODE_REPLACE = 0, MODE_XOR = 3, MODE_TRANSPARENT = 8 };
enum { SCROLL_UP = 2, SCROLL_DOWN = 3 };

// Built-in fonts: high byte cell width, low byte cell height.
enum { FONT_SMALL = 0x0808, FONT_MEDIUM = 0x0A0B, FONT_LARGE = 0x100C };

// Enters graphics mode (opens the back end chosen by $TVK_DISPLAY): colour 1,
// replace mode, solid lines, font 0x0A0B, position 0,0. Returns 0, or -1.
int GraphicsStart();
// Back to text mode; runs the program named by $CGAGRAPH when it is set.
void GraphicsEnd();

int FontOpen(const char* path, int flags);  // loaded font id (negative) or 0
void FontClose(int font);                   // built-in ids are ignored
void SelectFont(int font);
int CurrentFont();
int FontHeight(int font);
int TextWidth(int font, const char* text);  // '&' is not measured

void DrawText(int x, int y, const char* text);
void DrawFontText(int x, int y, int mode, int font, const char* text);

void SetColour(int colour);
void SetDrawMode(int mode);
void SetLineStyle(unsigned short style);  // 0xFFFF solid
void SetFillPattern(const unsigned char pattern[8]);
void MoveTo(int x, int y);

void ClearArea(int x1, int y1, int x2, int y2, int colour);
void DrawBox(int x1, int y1, int x2, int y2, int filled);
void InvertArea(int x1, int y1, int x2, int y2);
void ScrollArea(int direction, int distance, int x, int y, int width, int height);

// Saves a rectangle into buffer (allocated when buffer is nullptr) and returns it.
void* SaveScreenRect(int x1, int y1, int x2, int y2, void* buffer);
// Puts a saved rectangle back with its top-left corner at x, y; mode as DrawMode.
void RestoreScreenRect(int x, int y, int mode, void* buffer);
void FreeScreenRect(void* buffer);

// Black top line (y 0..9) with white 8x8 text: left at x 0, right right-aligned
// ending at x 638; without right text the left text is centred.
void DrawTitleLine(const char* left, const char* right);
// Ten white boxes on the bottom line (y 190..199) at x 31, 91, ... 579, each
// label centred in the 8x8 font. A null entry is an empty label.
void DrawKeyLabels(const char* const labels[10]);

// Pixel of the frame buffer (tests and snapshots): 1 ink, 0 paper.
int GetPixel(int x, int y);
// Writes the frame buffer as a PNG file at a host path. 0 or -1.
int SaveSnapshot(const char* hostPath);
