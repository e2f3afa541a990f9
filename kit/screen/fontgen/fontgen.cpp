// Build-time generator of the built-in fonts: reads fonts of Debian packages
// (BDF, as pcf2bdf makes from the X11 fonts, PSF console fonts, plain or
// gzip-compressed, or outline fonts rendered through FreeType), places each
// glyph in its fixed cell and writes the C++ table kBuiltinFaces.
//
// Usage: fontgen OUTPUT.cpp { WIDTH HEIGHT FONT_FILE SIZE }...
// For a bitmap font SIZE is a number: every column of the source is repeated
// that many times (1 keeps the glyphs as drawn). For an outline font (.ttf,
// .otf) it is XPPEMxYPPEM, the pixels to the em across and down. All glyphs move alike, so each keeps its place against
// the baseline and its neighbours: the letters and digits are centred across the cell and the ink of all printable
// ASCII and Latin-1 glyphs down it. When that ink is taller than the cell, the cell keeps the lowest rows (the
// descenders) and a glyph reaching above them (a capital with a ring or
// accent) moves down as far as it must.
// Fails when one of those glyphs is missing or its ink cannot fit the cell:
// nothing is ever cut.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/screen/bdf.h"
#include "kit/screen/fontgen/outline.h"
#include "kit/screen/fontgen/psf.h"

struct Fit {
  int width, height;
  std::string path;
  int xscale;
  double xppem = 0, yppem = 0;  // outline fonts only
};

// The rectangle holding every ink pixel of the needed glyphs, in source pixels,
// and the columns of the letters and digits alone.
struct InkBox {
  int left = BDF_MAX_SIZE, top = BDF_MAX_SIZE, right = -1, bottom = -1;
  int letterLeft = BDF_MAX_SIZE, letterRight = -1;
};

static bool IsLetterOrDigit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static bool Needed(int c) { return (c >= 0x20 && c <= 0x7E) || c >= 0xA0; }

// Reads a whole file; gzip-compressed files are unpacked on the way.
static bool ReadWhole(const std::string& path, std::string* out) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return false;
  char buffer[65536];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) out->append(buffer, size_t(n));
  return gzclose(in) == Z_OK && n == 0;
}

static bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

static bool IsOutline(const std::string& path) { return EndsWith(path, ".ttf") || EndsWith(path, ".otf"); }

static bool LoadFont(const Fit& fit, BdfFont* font) {
  const std::string& path = fit.path;
  if (IsOutline(path)) {
    if (OutlineRender(path, fit.xppem, fit.yppem, fit.width, font) == 0) return true;
    fprintf(stderr, "fontgen: %s cannot be rendered at %gx%g\n", path.c_str(), fit.xppem, fit.yppem);
    return false;
  }
  std::string data;
  if (!ReadWhole(path, &data)) {
    fprintf(stderr, "fontgen: cannot read %s\n", path.c_str());
    return false;
  }
  bool psf = EndsWith(path, ".psf") || EndsWith(path, ".psf.gz") || EndsWith(path, ".psfu.gz");
  int r = psf ? PsfParse(reinterpret_cast<const unsigned char*>(data.data()), data.size(), font)
              : BdfParse(data.data(), data.size(), font);
  if (r != 0) fprintf(stderr, "fontgen: %s is not a usable %s font\n", path.c_str(), psf ? "PSF" : "BDF");
  return r == 0;
}

// The first and last rows of glyph c holding ink; false for a blank glyph.
static bool GlyphRows(const BdfFont& src, int c, int* top, int* bottom) {
  *top = BDF_MAX_SIZE;
  *bottom = -1;
  for (int y = 0; y < src.height; y++)
    if (src.rows[c][y]) {
      if (y < *top) *top = y;
      *bottom = y;
    }
  return *bottom >= 0;
}

static bool FindInk(const BdfFont& src, const Fit& fit, InkBox* box) {
  for (int c = 0; c < 256; c++) {
    if (!Needed(c)) continue;
    if (!src.present[c]) {
      fprintf(stderr, "fontgen: %s has no glyph 0x%02x\n", fit.path.c_str(), c);
      return false;
    }
    for (int y = 0; y < src.height; y++)
      for (int x = 0; x < 32; x++)
        if (src.rows[c][y] & (0x80000000u >> x)) {
          if (x < box->left) box->left = x;
          if (x > box->right) box->right = x;
          if (y < box->top) box->top = y;
          if (y > box->bottom) box->bottom = y;
          if (IsLetterOrDigit(c) && x < box->letterLeft) box->letterLeft = x;
          if (IsLetterOrDigit(c) && x > box->letterRight) box->letterRight = x;
        }
  }
  int inkWidth = (box->right - box->left + 1) * fit.xscale;
  if (box->right < 0 || inkWidth > fit.width) {
    fprintf(stderr, "fontgen: %s: the glyphs (%d wide) do not fit %dx%d\n", fit.path.c_str(), inkWidth, fit.width,
            fit.height);
    return false;
  }
  if (box->bottom - box->top + 1 > fit.height) box->top = box->bottom - fit.height + 1;
  return true;
}

// How far glyph c moves down to keep its ink inside the box's rows (0 for
// almost every glyph), or -1 when it cannot.
static int GlyphDrop(const BdfFont& src, const InkBox& box, int c) {
  int top, bottom;
  if (!GlyphRows(src, c, &top, &bottom) || top >= box.top) return 0;
  int drop = box.top - top;
  return bottom + drop <= box.bottom ? drop : -1;
}

// The cell column of source column 0: the letters and digits are centred
// (a few wider signs such as the fractions must not push them aside), as far
// as every glyph still fits.
static int ColumnShift(const Fit& fit, const InkBox& box) {
  int letters = (box.letterRight - box.letterLeft + 1) * fit.xscale;
  int shift = (fit.width - letters) / 2 - box.letterLeft * fit.xscale;
  int lowest = -box.left * fit.xscale, highest = fit.width - (box.right + 1) * fit.xscale;
  return shift < lowest ? lowest : shift > highest ? highest : shift;
}

static void PlaceGlyph(const BdfFont& src, const Fit& fit, const InkBox& box, int c, uint32_t* rows) {
  int inkHeight = box.bottom - box.top + 1;
  int dx = ColumnShift(fit, box), dy = (fit.height - inkHeight) / 2 + GlyphDrop(src, box, c);
  for (int y = 0; y < src.height; y++)
    for (int x = box.left; x <= box.right; x++) {
      int row = dy + y - box.top;
      if (!(src.rows[c][y] & (0x80000000u >> x)) || row < 0 || row >= fit.height) continue;
      for (int k = 0; k < fit.xscale; k++) rows[row] |= 0x80000000u >> (dx + x * fit.xscale + k);
    }
}

// The cell rows of all 256 characters (characters outside the font stay blank).
static bool MakeCells(const Fit& fit, std::vector<uint32_t>* cells) {
  static BdfFont src;
  InkBox box;
  if (!LoadFont(fit, &src) || !FindInk(src, fit, &box)) return false;
  for (int c = 0; c < 256; c++)
    if (Needed(c) && GlyphDrop(src, box, c) < 0) {
      fprintf(stderr, "fontgen: %s: glyph 0x%02x does not fit %dx%d\n", fit.path.c_str(), c, fit.width, fit.height);
      return false;
    }
  cells->assign(size_t(256) * fit.height, 0);
  for (int c = 0; c < 256; c++)
    if (src.present[c] && c >= 0x20) PlaceGlyph(src, fit, box, c, cells->data() + size_t(c) * fit.height);
  return true;
}

static void WriteCells(FILE* out, int index, const Fit& fit, const std::vector<uint32_t>& cells) {
  fprintf(out, "// %dx%d cell from %s\n", fit.width, fit.height,
          fit.path.substr(fit.path.find_last_of('/') + 1).c_str());
  fprintf(out, "static const uint32_t kRows%d[256 * %d] = {\n", index, fit.height);
  for (int c = 0; c < 256; c++) {
    fprintf(out, "  ");
    for (int y = 0; y < fit.height; y++) fprintf(out, "0x%08x,", unsigned(cells[size_t(c) * fit.height + y]));
    fprintf(out, "  // 0x%02x\n", c);
  }
  fprintf(out, "};\n\n");
}

static void WriteFace(FILE* out, int index, const Fit& fit) {
  fprintf(out, "  {%d, %d, {", fit.width, fit.height);
  for (int c = 0; c < 256; c++) fprintf(out, "%s%d", c ? "," : "", fit.width);
  fprintf(out, "}, kRows%d},\n", index);
}

int main(int argc, char** argv) {
  const int fields = 4;
  if (argc <= 2 || (argc - 2) % fields != 0) {
    fprintf(stderr, "usage: fontgen OUTPUT { WIDTH HEIGHT FONT_FILE SIZE }...\n");
    return 2;
  }
  std::vector<Fit> fits;
  for (int i = 2; i < argc; i += fields) {
    Fit fit{atoi(argv[i]), atoi(argv[i + 1]), argv[i + 2], 1};
    if (IsOutline(fit.path)) {
      if (sscanf(argv[i + 3], "%lfx%lf", &fit.xppem, &fit.yppem) != 2 || fit.xppem < 1 || fit.yppem < 1) fit.xscale = 0;
    } else {
      fit.xscale = atoi(argv[i + 3]);
    }
    if (fit.width < 1 || fit.width > 32 || fit.height < 1 || fit.height > 32 || fit.xscale < 1) {
      fprintf(stderr, "fontgen: bad cell for %s\n", fit.path.c_str());
      return 2;
    }
    fits.push_back(fit);
  }
  std::vector<std::vector<uint32_t>> cells(fits.size());
  for (size_t i = 0; i < fits.size(); i++)
    if (!MakeCells(fits[i], &cells[i])) return 1;
  FILE* out = fopen(argv[1], "w");
  if (!out) {
    fprintf(stderr, "fontgen: cannot create %s\n", argv[1]);
    return 1;
  }
  fprintf(out, "// Generated at build time by fontgen; do not edit.\n");
  fprintf(out, "#include \"kit/screen/frame.h\"\n\n");
  for (size_t i = 0; i < fits.size(); i++) WriteCells(out, int(i), fits[i], cells[i]);
  fprintf(out, "const FontFace kBuiltinFaces[%zu] = {\n", fits.size());
  for (size_t i = 0; i < fits.size(); i++) WriteFace(out, int(i), fits[i]);
  fprintf(out, "};\n");
  return fclose(out) == 0 ? 0 : 1;
}
