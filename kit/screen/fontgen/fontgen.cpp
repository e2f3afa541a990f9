// Build-time generator of the built-in fonts: reads BDF files (made from the
// X11 misc-fixed fonts by pcf2bdf), fits each glyph into its fixed cell and
// writes the C++ table kBuiltinFaces.
//
// Usage: fontgen OUTPUT.cpp { WIDTH HEIGHT BDF SRC_TOP DST_TOP DST_LEFT XSCALE BOLD }...
// Source rows from SRC_TOP go to cell rows from DST_TOP, columns are moved
// right by DST_LEFT and repeated XSCALE times; BOLD 1 doubles every stroke one
// pixel to the right (the narrow faces then fill their wider cells better). Fails when a printable ASCII or
// Latin-1 glyph is missing or would lose ink pixels.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/screen/bdf.h"

struct Fit {
  int width, height;
  std::string path;
  int srcTop, dstTop, dstLeft, xscale, bold;
};

struct Cell {
  std::vector<uint32_t> rows;  // 256 * height
  int lostPixels = 0;
};

static bool ReadWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

static bool Needed(int c) { return (c >= 0x20 && c <= 0x7E) || c >= 0xA0; }

// Moves one source glyph into the cell; counts ink that falls outside it.
static void FitGlyph(const BdfFont& src, const Fit& fit, int c, Cell* cell) {
  for (int sy = 0; sy < src.height; sy++) {
    uint32_t bits = src.rows[c][sy];
    if (fit.bold) bits |= bits >> 1;
    int y = sy - fit.srcTop + fit.dstTop;
    for (int sx = 0; sx < 32; sx++) {
      if (!(bits & (0x80000000u >> sx))) continue;
      for (int k = 0; k < fit.xscale; k++) {
        int x = fit.dstLeft + sx * fit.xscale + k;
        if (y < 0 || y >= fit.height || x >= fit.width) {
          cell->lostPixels++;
          continue;
        }
        cell->rows[size_t(c) * fit.height + y] |= 0x80000000u >> x;
      }
    }
  }
}

static bool MakeCell(const Fit& fit, Cell* cell) {
  std::string text;
  if (!ReadWhole(fit.path, &text)) {
    fprintf(stderr, "fontgen: cannot read %s\n", fit.path.c_str());
    return false;
  }
  static BdfFont src;
  if (BdfParse(text.data(), text.size(), &src) != 0) {
    fprintf(stderr, "fontgen: %s is not a usable BDF font\n", fit.path.c_str());
    return false;
  }
  cell->rows.assign(size_t(256) * fit.height, 0);
  for (int c = 0; c < 256; c++) {
    if (src.present[c]) {
      int before = cell->lostPixels;
      FitGlyph(src, fit, c, cell);
      if (Needed(c) && cell->lostPixels != before) {
        fprintf(stderr, "fontgen: %s: glyph 0x%02x does not fit %dx%d\n", fit.path.c_str(), c,
                fit.width, fit.height);
        return false;
      }
    } else if (Needed(c)) {
      fprintf(stderr, "fontgen: %s has no glyph 0x%02x\n", fit.path.c_str(), c);
      return false;
    }
  }
  return true;
}

static void WriteCell(FILE* out, int index, const Fit& fit, const Cell& cell) {
  fprintf(out, "// %dx%d cell from %s\n", fit.width, fit.height,
          fit.path.substr(fit.path.find_last_of('/') + 1).c_str());
  fprintf(out, "static const uint32_t kRows%d[256 * %d] = {\n", index, fit.height);
  for (int c = 0; c < 256; c++) {
    fprintf(out, "  ");
    for (int y = 0; y < fit.height; y++)
      fprintf(out, "0x%08x,", unsigned(cell.rows[size_t(c) * fit.height + y]));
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
  const int fields = 8;
  if (argc <= 2 || (argc - 2) % fields != 0) {
    fprintf(stderr, "usage: fontgen OUTPUT { W H BDF SRC_TOP DST_TOP DST_LEFT XSCALE BOLD }...\n");
    return 2;
  }
  std::vector<Fit> fits;
  for (int i = 2; i < argc; i += fields)
    fits.push_back(Fit{atoi(argv[i]), atoi(argv[i + 1]), argv[i + 2], atoi(argv[i + 3]),
                       atoi(argv[i + 4]), atoi(argv[i + 5]), atoi(argv[i + 6]),
                       atoi(argv[i + 7])});
  std::vector<Cell> cells(fits.size());
  for (size_t i = 0; i < fits.size(); i++)
    if (!MakeCell(fits[i], &cells[i])) return 1;
  FILE* out = fopen(argv[1], "w");
  if (!out) {
    fprintf(stderr, "fontgen: cannot create %s\n", argv[1]);
    return 1;
  }
  fprintf(out, "// Generated at build time by fontgen; do not edit.\n");
  fprintf(out, "#include \"kit/screen/frame.h\"\n\n");
  for (size_t i = 0; i < fits.size(); i++) WriteCell(out, int(i), fits[i], cells[i]);
  fprintf(out, "const FontFace kBuiltinFaces[%zu] = {\n", fits.size());
  for (size_t i = 0; i < fits.size(); i++) WriteFace(out, int(i), fits[i]);
  fprintf(out, "};\n");
  return fclose(out) == 0 ? 0 : 1;
}
