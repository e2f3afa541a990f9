// BDF font parsing: header (bounding box, ascent, descent), then each glyph's
// encoding, advance, box and bitmap rows, placed into a fixed cell. Bounded
// reads only: a truncated or garbage file is rejected, never overrun.
#include "kit/screen/bdf.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

enum { LINE_MAX = 256, GLYPH_MAX_ROWS = 256 };

struct LineReader {
  const char* text;
  size_t length;
  size_t pos;
};

// Copies the next line (without its end) into line, cut to LINE_MAX - 1 bytes.
// Returns false at the end of the text.
bool ReadBdfLine(LineReader* in, char line[LINE_MAX]) {
  if (in->pos >= in->length) return false;
  size_t n = 0;
  while (in->pos < in->length && in->text[in->pos] != '\n') {
    char c = in->text[in->pos++];
    if (c != '\r' && n < LINE_MAX - 1) line[n++] = c;
  }
  if (in->pos < in->length) in->pos++;
  line[n] = '\0';
  return true;
}

// True when line starts with keyword followed by a blank or its end.
bool IsKeyword(const char* line, const char* keyword) {
  size_t n = strlen(keyword);
  return strncmp(line, keyword, n) == 0 && (line[n] == '\0' || line[n] == ' ' || line[n] == '\t');
}

// Reads count integers after the keyword. Returns false when any is missing.
bool ReadInts(const char* line, int* out, int count) {
  const char* p = line;
  while (*p && *p != ' ' && *p != '\t') p++;
  for (int i = 0; i < count; i++) {
    char* end;
    errno = 0;
    long v = strtol(p, &end, 10);
    if (end == p || errno || v < -100000 || v > 100000) return false;
    out[i] = int(v);
    p = end;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A bitmap row left-aligned in 32 bits (extra digits past 32 pixels ignored).
bool ParseRow(const char* line, uint32_t* row) {
  size_t n = strlen(line);
  while (n && (line[n - 1] == ' ' || line[n - 1] == '\t')) n--;
  if (n == 0) return false;
  uint32_t v = 0;
  for (size_t k = 0; k < n; k++) {
    int d = HexDigit(line[k]);
    if (d < 0) return false;
    if (k < 8) v |= uint32_t(d) << (28 - 4 * k);
  }
  *row = v;
  return true;
}

struct GlyphBox {
  int encoding = -1;
  int advance = -1;
  int w = 0, h = 0, xo = 0, yo = 0;
  bool haveBox = false;
};

// The cell's left edge is the font's bounding box's, so glyphs that reach left
// of their origin (as Courier's do) keep all their ink.
void PlaceRow(BdfFont* font, const GlyphBox& g, int cellLeft, int i, uint32_t bits) {
  int y = font->ascent - (g.yo + g.h) + i;
  if (y < 0 || y >= font->height || g.encoding < 0) return;
  for (int j = 0; j < g.w && j < 32; j++) {
    int x = g.xo - cellLeft + j;
    if ((bits & (0x80000000u >> j)) && x >= 0 && x < 32) font->rows[g.encoding][y] |= 0x80000000u >> x;
  }
}

// Reads one glyph from after STARTCHAR to ENDCHAR.
bool ReadGlyph(LineReader* in, int cellLeft, BdfFont* font) {
  char line[LINE_MAX];
  GlyphBox g;
  while (ReadBdfLine(in, line)) {
    int v[4];
    if (IsKeyword(line, "ENCODING")) {
      if (!ReadInts(line, v, 1)) return false;
      g.encoding = v[0] >= 0 && v[0] <= 255 ? v[0] : -1;
      if (g.encoding >= 0) memset(font->rows[g.encoding], 0, sizeof font->rows[0]);
    } else if (IsKeyword(line, "DWIDTH")) {
      if (!ReadInts(line, v, 1)) return false;
      g.advance = v[0] < 0 ? 0 : v[0] > 2 * BDF_MAX_SIZE ? 2 * BDF_MAX_SIZE : v[0];
    } else if (IsKeyword(line, "BBX")) {
      if (!ReadInts(line, v, 4) || v[0] < 0 || v[1] < 0 || v[1] > GLYPH_MAX_ROWS) return false;
      g = GlyphBox{g.encoding, g.advance, v[0], v[1], v[2], v[3], true};
    } else if (IsKeyword(line, "BITMAP")) {
      if (!g.haveBox) return false;
      for (int i = 0; i < g.h; i++) {
        uint32_t bits;
        if (!ReadBdfLine(in, line) || !ParseRow(line, &bits)) return false;
        PlaceRow(font, g, cellLeft, i, bits);
      }
    } else if (IsKeyword(line, "ENDCHAR")) {
      if (g.encoding < 0) return true;
      if (!font->present[g.encoding]) font->glyphs++;
      font->present[g.encoding] = true;
      font->advance[g.encoding] = (unsigned char)(g.advance >= 0 ? g.advance : font->width);
      return true;
    } else if (IsKeyword(line, "STARTCHAR") || IsKeyword(line, "ENDFONT")) {
      return false;
    }
  }
  return false;
}

struct Header {
  int box[4] = {0, 0, 0, 0};
  bool haveBox = false;
  int ascent = -1, descent = -1;
};

// Fixes the cell from the header once the first glyph starts.
bool SetCell(const Header& h, BdfFont* font) {
  if (!h.haveBox) return false;
  font->width = h.box[0];
  font->ascent = h.ascent >= 0 ? h.ascent : h.box[1] + h.box[3];
  int descent = h.descent >= 0 ? h.descent : -h.box[3];
  font->height = font->ascent + descent;
  return font->width > 0 && font->width <= BDF_MAX_SIZE && font->height > 0 && font->height <= BDF_MAX_SIZE &&
         font->ascent >= 0;
}

}  // namespace

int BdfParse(const char* text, size_t length, BdfFont* font) {
  memset(font, 0, sizeof *font);
  LineReader in{text, length, 0};
  char line[LINE_MAX];
  if (!ReadBdfLine(&in, line) || !IsKeyword(line, "STARTFONT")) return -1;
  Header h;
  bool cellSet = false;
  while (ReadBdfLine(&in, line)) {
    if (IsKeyword(line, "FONTBOUNDINGBOX")) {
      if (!ReadInts(line, h.box, 4)) return -1;
      h.haveBox = true;
    } else if (IsKeyword(line, "FONT_ASCENT")) {
      if (!ReadInts(line, &h.ascent, 1)) return -1;
    } else if (IsKeyword(line, "FONT_DESCENT")) {
      if (!ReadInts(line, &h.descent, 1)) return -1;
    } else if (IsKeyword(line, "STARTCHAR")) {
      if (!cellSet && !SetCell(h, font)) return -1;
      cellSet = true;
      if (!ReadGlyph(&in, h.box[2], font)) return -1;
    } else if (IsKeyword(line, "ENDFONT")) {
      return font->glyphs > 0 ? 0 : -1;
    }
  }
  return -1;  // no ENDFONT: truncated
}
