// Outline fonts through FreeType: each glyph is loaded for one-bit output,
// hinted by FreeType's own hinter, which snaps stems and edges to whole
// pixels in both directions and keeps the stems of one weight (the fonts'
// built-in instructions assume square pixels), and its bitmap copied into the
// record's rows at its offset from the pen origin and the baseline. Where that
// hinter joins separate marks of a glyph (the dot of an i to its stem), the
// font's own hinting, which keeps them apart, draws that glyph.
#include "kit/screen/fontgen/outline.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

namespace {

// The rows above the baseline the record keeps, and the column of the pen
// origin (a glyph may reach a little left of it).
const int kAbove = BDF_MAX_SIZE * 3 / 4, kOrigin = 4;

// One rendered glyph: its rows in the record's frame and its ink columns.
struct Rendered {
  uint32_t rows[BDF_MAX_SIZE] = {};
  int left = BDF_MAX_SIZE, right = -1;
  int Width() const { return right < left ? 0 : right - left + 1; }
};

bool RenderWith(FT_Face face, FT_UInt index, FT_Int32 hinting, Rendered* out) {
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME | hinting)) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.rows > 0 && bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
  *out = Rendered();
  int left = kOrigin + slot->bitmap_left, top = kAbove - slot->bitmap_top;
  for (unsigned y = 0; y < bm.rows; y++) {
    const unsigned char* row = bm.buffer + long(y) * bm.pitch;
    for (unsigned x = 0; x < bm.width; x++) {
      if (!(row[x >> 3] & (0x80 >> (x & 7)))) continue;
      int px = left + int(x), py = top + int(y);
      if (px < 0 || px >= BDF_MAX_SIZE || py < 0 || py >= BDF_MAX_SIZE) return false;
      out->rows[py] |= 0x80000000u >> px;
      if (px < out->left) out->left = px;
      if (px > out->right) out->right = px;
    }
  }
  return true;
}

bool Ink(const Rendered& g, int x, int y) {
  return x >= 0 && y >= 0 && x < BDF_MAX_SIZE && y < BDF_MAX_SIZE && (g.rows[y] & (0x80000000u >> x));
}

// The glyph's separate marks: its 8-connected pieces of ink.
int Pieces(const Rendered& g) {
  bool seen[BDF_MAX_SIZE][BDF_MAX_SIZE] = {};
  int pieces = 0, stack[BDF_MAX_SIZE * BDF_MAX_SIZE][2];
  for (int y = 0; y < BDF_MAX_SIZE; y++)
    for (int x = 0; x < BDF_MAX_SIZE; x++) {
      if (!Ink(g, x, y) || seen[y][x]) continue;
      pieces++;
      int n = 0;
      seen[y][x] = true;
      stack[n][0] = x, stack[n][1] = y, n++;
      while (n > 0) {
        n--;
        int cx = stack[n][0], cy = stack[n][1];
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            int nx = cx + dx, ny = cy + dy;
            if (!Ink(g, nx, ny) || seen[ny][nx]) continue;
            seen[ny][nx] = true;
            stack[n][0] = nx, stack[n][1] = ny, n++;
          }
      }
    }
  return pieces;
}

bool Render(FT_Face face, FT_UInt index, Rendered* out) {
  Rendered native;
  if (!RenderWith(face, index, FT_LOAD_FORCE_AUTOHINT, out) || !RenderWith(face, index, 0, &native)) return false;
  if (Pieces(native) > Pieces(*out)) *out = native;
  return true;
}

// Sizes are in 64ths of a pixel to the em, across and down (one point is one
// pixel at 72 dots an inch).
FT_Error SetSize(FT_Face face, long xsize, long ysize) { return FT_Set_Char_Size(face, xsize, ysize, 72, 72); }

// Moves the glyph's ink by dx columns (dx may be negative).
void Shift(Rendered* g, int dx) {
  for (uint32_t& row : g->rows) row = dx >= 0 ? row >> dx : row << -dx;
  g->left += dx;
  g->right += dx;
}

// Renders glyph index at the face's size so that its ink lies in the columns
// from winLeft to winRight: as it comes when it does, else narrower and
// centred in them.
bool RenderToFit(FT_Face face, FT_UInt index, long xsize, long ysize, int winLeft, int winRight, Rendered* out) {
  if (!Render(face, index, out)) return false;
  bool fits = out->Width() == 0 || (out->left >= winLeft && out->right <= winRight);
  for (long x = xsize; x >= ysize / 2 && !fits; x -= 32) {
    if (SetSize(face, x, ysize) || !Render(face, index, out)) break;
    if (out->Width() > winRight - winLeft + 1) continue;
    int dx = (winLeft + winRight - out->left - out->right) / 2;
    if (out->left + dx >= 0 && out->right + dx < BDF_MAX_SIZE) Shift(out, dx);
    fits = out->left >= winLeft && out->right <= winRight;
  }
  return SetSize(face, xsize, ysize) == 0 && fits;
}

}  // namespace

int OutlineRender(const std::string& path, double xppem, double yppem, int maxWidth, BdfFont* font) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return -1;
  FT_Face face;
  int result = -1;
  if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
    memset(font, 0, sizeof *font);
    long xsize = lround(xppem * 64), ysize = lround(yppem * 64);
    font->width = int(xppem);
    font->height = BDF_MAX_SIZE;
    font->ascent = kAbove;
    result = SetSize(face, xsize, ysize) ? -1 : 0;
    for (int c = 0x20; c < 256 && result == 0; c++) {
      if (c > 0x7E && c < 0xA0) continue;
      FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
      if (!index) continue;  // the caller reports a missing glyph
      // The window is centred on the glyph's advance at full size.
      int advance = int(face->size->metrics.max_advance >> 6);
      int winLeft = kOrigin + (advance - maxWidth) / 2;
      Rendered glyph;
      if (!RenderToFit(face, index, xsize, ysize, winLeft, winLeft + maxWidth - 1, &glyph)) {
        result = -1;
        break;
      }
      memcpy(font->rows[c], glyph.rows, sizeof glyph.rows);
      font->present[c] = true;
      font->advance[c] = (unsigned char)(face->glyph->advance.x >> 6);
      font->glyphs++;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return result;
}
