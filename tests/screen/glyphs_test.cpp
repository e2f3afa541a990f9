// The built-in fonts as a reader sees them: letters that are easy to confuse
// keep the strokes that tell them apart, dots and accents stay apart from
// their letters, capitals fill their cells, and grey text (the list screens'
// overlay) stays whole and readable with no stray dots beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kit/screen/graphics.h"

namespace {

struct Face {
  int font, width, height;
  int stroke;  // the width of a vertical stem in pixels
};

const Face kFaces[] = {{FONT_SMALL, 8, 8, 2}, {FONT_MEDIUM, 10, 11, 2}, {FONT_LARGE, 16, 12, 3}};

// One glyph's cell, row by row.
struct Glyph {
  int width = 0, height = 0;
  std::vector<unsigned char> ink;
  bool At(int x, int y) const { return ink[size_t(y) * width + x] != 0; }
};

// A band of the screen as a bitmap.
struct Band {
  int width, height;
  std::vector<unsigned char> ink;
  static Band Capture(int w, int h) {
    Band b{w, h, {}};
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) b.ink.push_back((unsigned char)GetPixel(x, y));
    return b;
  }
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * width + x]; }
  int Count() const {
    int n = 0;
    for (unsigned char p : ink) n += p;
    return n;
  }
};

// Labels the 8-connected pieces of `of` (pixels where it has ink); 0 = none.
std::vector<int> Pieces(const Band& of, int* count) {
  std::vector<int> label(of.ink.size(), 0);
  *count = 0;
  std::function<void(int, int)> fill = [&](int x, int y) {
    if (!of.At(x, y) || label[size_t(y) * of.width + x]) return;
    label[size_t(y) * of.width + x] = *count;
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++) fill(x + dx, y + dy);
  };
  for (int y = 0; y < of.height; y++)
    for (int x = 0; x < of.width; x++)
      if (of.At(x, y) && !label[size_t(y) * of.width + x]) {
        ++*count;
        fill(x, y);
      }
  return label;
}

class GlyphTest : public ::testing::TestWithParam<Face> {
 protected:
  void SetUp() override {
    setenv("TVK_DISPLAY", "headless", 1);
    ASSERT_EQ(GraphicsStart(), 0);
  }
  void TearDown() override { GraphicsEnd(); }

  Glyph Draw(char c) {
    const Face& f = GetParam();
    char text[2] = {c, 0};
    ClearArea(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, 0);
    DrawFontText(0, 0, MODE_REPLACE, f.font, text);
    Glyph g;
    g.width = f.width;
    g.height = f.height;
    for (int y = 0; y < f.height; y++)
      for (int x = 0; x < f.width; x++) g.ink.push_back((unsigned char)GetPixel(x, y));
    return g;
  }

  // The 8-connected pieces of ink of text drawn alone.
  int PiecesOf(const char* text) {
    const Face& f = GetParam();
    ClearArea(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, 0);
    DrawFontText(1, 1, MODE_REPLACE, f.font, text);
    int count = 0;
    Pieces(Band::Capture(TextWidth(f.font, text) + 2, f.height + 2), &count);
    return count;
  }
};

int Differing(const Glyph& a, const Glyph& b) {
  int n = 0;
  for (size_t i = 0; i < a.ink.size(); i++) n += a.ink[i] != b.ink[i];
  return n;
}

// The most separate runs of ink along any one row: three for the stems of
// "m", two for "n"; strokes merged into a block give one.
int MostRunsInARow(const Glyph& g) {
  int most = 0;
  for (int y = 0; y < g.height; y++) {
    int runs = 0;
    for (int x = 0; x < g.width; x++)
      if (g.At(x, y) && (x == 0 || !g.At(x - 1, y))) runs++;
    most = std::max(most, runs);
  }
  return most;
}

struct Extent {
  int left = 99, right = -1, top = 99, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Extent InkExtent(const Glyph& g) {
  Extent e;
  for (int y = 0; y < g.height; y++)
    for (int x = 0; x < g.width; x++)
      if (g.At(x, y)) {
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
      }
  return e;
}

TEST_P(GlyphTest, ConfusableLettersKeepTheirDistinguishingStrokes) {
  // The first of each pair has a row crossing more separate strokes than any
  // row of the second: the middle of M and W, the third stem of m and w.
  const char* moreStrokes[] = {"MH", "WH", "mn", "wv"};
  for (const char* pair : moreStrokes) {
    SCOPED_TRACE(pair);
    EXPECT_GT(MostRunsInARow(Draw(pair[0])), MostRunsInARow(Draw(pair[1])));
    EXPECT_GE(MostRunsInARow(Draw(pair[0])), 3);
  }
  EXPECT_GE(MostRunsInARow(Draw('#')), 2) << "the bars of # merge";

  // Look-alikes differ in at least a stem's worth of pixels (the 8 x 8 VGA
  // font draws l and I a single pixel apart).
  const struct {
    const char* glyphs;
    int stems;
  } apart[] = {{"O0", 1}, {"l1", 1}, {"1I", 1}, {"lI", 1}, {"il", 1}, {"./,", 1}, {"oO", 1}, {"5S", 1}, {"8B", 1}};
  for (const auto& group : apart) {
    std::string s = group.glyphs;
    for (size_t i = 0; i < s.size(); i++)
      for (size_t j = i + 1; j < s.size(); j++) {
        SCOPED_TRACE(std::string() + s[i] + s[j]);
        bool vgaLI = s == "lI" && GetParam().font == FONT_SMALL;
        EXPECT_GE(Differing(Draw(s[i]), Draw(s[j])), vgaLI ? 1 : group.stems * GetParam().stroke);
      }
  }
}

TEST_P(GlyphTest, MarksStayApartFromTheirStems) {
  // Dots, accents and the two cells of "rn" (which must not read as "m") are
  // separate pieces of ink.
  const struct {
    const char* text;
    int pieces;
  } marks[] = {{"i", 2}, {"j", 2}, {":", 2}, {";", 2}, {"\xe4", 3}, {"rn", 2}, {"m", 1}};
  for (const auto& mark : marks) {
    SCOPED_TRACE(mark.text);
    EXPECT_EQ(PiecesOf(mark.text), mark.pieces);
  }
}

TEST_P(GlyphTest, PunctuationHasItsOwnShape) {
  Extent dot = InkExtent(Draw('.')), plus = InkExtent(Draw('+')), letter = InkExtent(Draw('H'));
  int dotInk = 0;
  Glyph dotGlyph = Draw('.');
  for (unsigned char p : dotGlyph.ink) dotInk += p;
  EXPECT_LE(dot.Height(), 3);
  EXPECT_LE(2 * dot.Width(), letter.Width()) << "a dot, small beside a letter";
  EXPECT_GE(4 * dotInk, 3 * dot.Width() * dot.Height()) << "a solid dot, not a little plus sign";
  EXPECT_GE(plus.Height(), 3);
  EXPECT_GE(plus.Width(), 3 * GetParam().stroke);
  // A comma and a semicolon have a tail below the dot.
  EXPECT_GT(InkExtent(Draw(',')).bottom, dot.bottom);
  EXPECT_GT(InkExtent(Draw(';')).bottom, InkExtent(Draw(':')).bottom);
}

TEST_P(GlyphTest, CapitalsSpanMostOfTheCell) {
  const Face& f = GetParam();
  int total = 0;
  for (char c = 'A'; c <= 'Z'; c++) {
    int w = InkExtent(Draw(c)).Width();
    total += w;
    if (c == 'M' || c == 'W') {
      EXPECT_GE(10 * w, 8 * f.width) << c;
    }
  }
  EXPECT_GE(total * 100 / 26, 70 * f.width) << "capitals are narrow for their cells";
  // The ink sits in the middle of the cell, not against one side.
  Extent h = InkExtent(Draw('H'));
  EXPECT_LE(std::abs(h.left - (f.width - 1 - h.right)), 1 + f.stroke);
}

TEST_P(GlyphTest, GreyTextKeepsEveryStrokeAndIsPlainlyLighter) {
  const Face& f = GetParam();
  const unsigned char checkerboard[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  const char* text = "Last chance: FREE Message WARRANTY mmm www ### e.g. l1I:; ij\xe4";
  int w = TextWidth(f.font, text), h = f.height;
  DrawFontText(0, 0, MODE_TRANSPARENT, f.font, text);
  Band plain = Band::Capture(w, h);
  SetFillPattern(checkerboard);
  SetColour(0);
  SetDrawMode(MODE_AND);
  DrawBox(0, 0, w - 1, h - 1, BOX_PATTERN);  // as the list screens grey a line
  Band grey = Band::Capture(w, h);

  // The ink left of the text, and anything the grey added.
  Band kept = grey, added = grey;
  for (size_t i = 0; i < grey.ink.size(); i++) {
    kept.ink[i] = grey.ink[i] && plain.ink[i];
    added.ink[i] = grey.ink[i] && !plain.ink[i];
  }
  // Every piece of every glyph keeps ink and stays in one piece.
  int pieces = 0, keptPieces = 0;
  std::vector<int> piece = Pieces(plain, &pieces);
  Pieces(kept, &keptPieces);
  EXPECT_EQ(keptPieces, pieces);
  std::vector<int> inkOfPiece(size_t(pieces) + 1, 0);
  for (size_t i = 0; i < kept.ink.size(); i++) inkOfPiece[size_t(piece[i])] += kept.ink[i];
  for (int p = 1; p <= pieces; p++) EXPECT_GT(inkOfPiece[size_t(p)], 0) << "piece " << p << " lost";
  // Lighter because the strokes thin, and nothing is added that could pass
  // for a dot, a colon or a comma.
  EXPECT_LE(kept.Count() * 100, plain.Count() * 85) << "kept " << kept.Count() << " of " << plain.Count();
  EXPECT_EQ(added.Count(), 0);
}

// Shapes drawn from rectangles, greyed alone: every piece keeps ink and stays
// one piece; shapes of one-pixel lines keep every pixel.
TEST(GreyShapes, StrokesThinButNeverBreak) {
  setenv("TVK_DISPLAY", "headless", 1);
  ASSERT_EQ(GraphicsStart(), 0);
  const unsigned char checkerboard[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  struct Rect {
    int x1, y1, x2, y2;
  };
  const struct {
    const char* name;
    std::vector<Rect> rects;
    bool thinLines;
  } shapes[] = {
      {"thick ring", {{0, 0, 11, 1}, {0, 10, 11, 11}, {0, 0, 1, 11}, {10, 0, 11, 11}}, false},
      {"thick staircase", {{0, 0, 2, 2}, {2, 2, 4, 4}, {4, 4, 6, 6}, {6, 6, 8, 8}}, false},
      {"solid block", {{0, 0, 7, 7}}, false},
      {"thick T", {{0, 0, 11, 1}, {5, 0, 6, 11}}, false},
      {"square dot", {{3, 3, 4, 4}}, false},
      {"thin cross", {{0, 5, 11, 5}, {5, 0, 5, 11}}, true},
      {"thin box", {{0, 0, 11, 0}, {0, 11, 11, 11}, {0, 0, 0, 11}, {11, 0, 11, 11}}, true},
      {"thin diagonal", {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}, true},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ClearArea(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, 0);
    for (const Rect& r : shape.rects) ClearArea(r.x1 + 2, r.y1 + 2, r.x2 + 2, r.y2 + 2, 1);
    Band plain = Band::Capture(16, 16);
    SetFillPattern(checkerboard);
    SetColour(0);
    SetDrawMode(MODE_AND);
    DrawBox(0, 0, 15, 15, BOX_PATTERN);
    SetColour(1);
    SetDrawMode(MODE_REPLACE);
    Band grey = Band::Capture(16, 16);
    Band kept = grey;
    for (size_t i = 0; i < kept.ink.size(); i++) kept.ink[i] = grey.ink[i] && plain.ink[i];
    int before = 0, after = 0;
    Pieces(plain, &before);
    Pieces(kept, &after);
    EXPECT_EQ(after, before);
    EXPECT_GT(kept.Count(), 0);
    if (shape.thinLines)
      EXPECT_EQ(kept.Count(), plain.Count()) << "one-pixel lines keep every pixel";
    else
      EXPECT_LT(kept.Count(), plain.Count()) << "thick strokes thin";
  }
  GraphicsEnd();
}

std::string CellName(const ::testing::TestParamInfo<Face>& face) {
  return std::to_string(face.param.width) + "x" + std::to_string(face.param.height);
}

INSTANTIATE_TEST_SUITE_P(BuiltinFonts, GlyphTest, ::testing::ValuesIn(kFaces), CellName);

}  // namespace
