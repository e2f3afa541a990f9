// Internals of the screen layer shared by its modules: the frame buffer, the
// current drawing state, pixel operations with clipping, and font faces.
// Nothing outside kit/screen includes this file.
#pragma once

#include <cstdint>

#include "kit/screen/graphics.h"

// One byte per pixel, 0 paper or 1 ink; row-major, SCREEN_WIDTH bytes a row.
// Rows from ScreenHeight() on are never drawn.
extern unsigned char g_frame[SCREEN_MAX_HEIGHT][SCREEN_WIDTH];
extern int g_screenHeight;  // ScreenHeight()
extern DrawState g_state;

// Set when the frame changed since the back end last showed it.
extern bool g_frameDirty;

// Applies colour to one pixel with a draw mode (replace, AND, OR, XOR; the
// transparent mode sets like replace). Pixels off the screen are ignored.
void PlotPixel(int x, int y, int mode, int colour);

// Greys the text in a rectangle and keeps it readable. The pattern's pixels
// are taken out of strokes two or more pixels thick, only where the stroke
// stays in one piece: such strokes thin to one pixel, while one-pixel lines,
// their corners, dots and stroke ends stay as drawn. When that takes out
// less than a tenth of the ink (a font of thin strokes), a sparse tint is laid
// on the paper instead, one pixel clear of every glyph.
void GreyInk(int x1, int y1, int x2, int y2, const unsigned char pattern[8]);

// A rectangle clipped to the screen; empty when x1 > x2 or y1 > y2.
struct ClipRect {
  int x1, y1, x2, y2;
};
// Orders the corners and clips them to the screen. Returns false when nothing is left.
bool ClipToScreen(int x1, int y1, int x2, int y2, ClipRect* out);

// A font face: cell width and height, per-character advance, and for each of
// the 256 characters `height` rows whose bit 31 is the leftmost pixel.
struct FontFace {
  int width;
  int height;
  unsigned char advance[256];
  const uint32_t* rows;  // 256 * height entries
};

// The three built-in faces, in the order FONT_SMALL, FONT_MEDIUM, FONT_LARGE
// (generated at build time from fonts of Debian packages, see fonts.cmake).
extern const FontFace kBuiltinFaces[3];

// The face of a font id, or nullptr when the id is neither built in nor loaded.
const FontFace* FindFace(int font);

// Draws text in a face without writing a transcript line. With skipAmp every
// '&' is left out and the character after it underlined (labels).
// Returns the x after the last character.
int DrawFaceText(const FontFace* face, int x, int y, int mode, int colour, const char* text, bool skipAmp);
