// PSF console fonts: a header (version 1: 4 bytes, 8 pixels wide; version 2:
// 32 bytes with width and height), the glyph bitmaps (rows padded to whole
// bytes) and an optional table of the Unicode values of each glyph.
#include "kit/screen/fontgen/psf.h"

#include <cstdint>
#include <cstring>

namespace {

struct Layout {
  size_t glyphs, bytesPerGlyph, bitmapStart;
  int width, height;
  bool unicode, wide;  // wide: version 1 table of 16-bit values
};

uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadHeader(const unsigned char* d, size_t n, Layout* l) {
  if (n >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    *l = Layout{d[2] & 1 ? 512u : 256u, d[3], 4, 8, d[3], (d[2] & 6) != 0, true};
  } else if (n >= 32 && Le32(d) == 0x864AB572u) {
    uint32_t width = Le32(d + 28), height = Le32(d + 24);
    if (width == 0 || width > BDF_MAX_SIZE || height > BDF_MAX_SIZE) return false;
    *l = Layout{Le32(d + 16), Le32(d + 20), Le32(d + 8), int(width), int(height), (Le32(d + 12) & 1) != 0, false};
    if (l->bytesPerGlyph != size_t(height) * ((width + 7) / 8)) return false;
  } else {
    return false;
  }
  if (l->height <= 0 || l->height > BDF_MAX_SIZE || l->glyphs == 0 || l->glyphs > 65536) return false;
  return l->bitmapStart <= n && l->glyphs * l->bytesPerGlyph <= n - l->bitmapStart;
}

void CopyGlyph(const unsigned char* d, const Layout& l, size_t glyph, int c, BdfFont* font) {
  if (c < 0 || c > 255 || font->present[c]) return;
  const unsigned char* bits = d + l.bitmapStart + glyph * l.bytesPerGlyph;
  size_t rowBytes = (size_t(l.width) + 7) / 8;
  for (int y = 0; y < l.height; y++)
    for (int x = 0; x < l.width; x++)
      if (bits[y * rowBytes + size_t(x) / 8] & (0x80 >> (x % 8))) font->rows[c][y] |= 0x80000000u >> x;
  font->present[c] = true;
  font->advance[c] = (unsigned char)l.width;
  font->glyphs++;
}

// One UTF-8 sequence of the version 2 table; false when it is cut or malformed.
bool NextUtf8(const unsigned char* d, size_t n, size_t* p, uint32_t* value) {
  unsigned char b = d[*p];
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || *p + extra >= n) return false;
  uint32_t v = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; k++) {
    if ((d[*p + k] & 0xC0) != 0x80) return false;
    v = v << 6 | (d[*p + k] & 0x3F);
  }
  *p += size_t(extra) + 1;
  *value = v;
  return true;
}

// Walks the table: each glyph's values end with a terminator; after a
// sequence mark only combining sequences follow, which are not single characters.
bool ReadTable(const unsigned char* d, size_t n, const Layout& l, BdfFont* font) {
  size_t p = l.bitmapStart + l.glyphs * l.bytesPerGlyph;
  const uint32_t terminator = l.wide ? 0xFFFF : 0xFF, sequence = l.wide ? 0xFFFE : 0xFE;
  for (size_t glyph = 0; glyph < l.glyphs; glyph++) {
    bool inSequence = false;
    for (;;) {
      if (p + (l.wide ? 2 : 1) > n) return false;
      uint32_t v = l.wide ? uint32_t(d[p] | d[p + 1] << 8) : d[p];
      if (v == terminator || v == sequence) {
        p += l.wide ? 2 : 1;
        if (v == terminator) break;
        inSequence = true;
        continue;
      }
      if (l.wide)
        p += 2;
      else if (!NextUtf8(d, n, &p, &v))
        return false;
      if (!inSequence && v <= 255) CopyGlyph(d, l, glyph, int(v), font);
    }
  }
  return true;
}

}  // namespace

int PsfParse(const unsigned char* data, size_t length, BdfFont* font) {
  memset(font, 0, sizeof *font);
  Layout l;
  if (!data || !ReadHeader(data, length, &l)) return -1;
  font->width = l.width;
  font->height = l.height;
  font->ascent = l.height;
  if (l.unicode) {
    if (!ReadTable(data, length, l, font)) return -1;
  } else {
    for (size_t g = 0; g < l.glyphs && g < 256; g++) CopyGlyph(data, l, g, int(g), font);
  }
  return font->glyphs > 0 ? 0 : -1;
}
