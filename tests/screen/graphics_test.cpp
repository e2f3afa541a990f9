// Drawing on the frame buffer: modes, clipping, boxes, scrolling, saved
// rectangles, the title and key lines, fonts (built-in and loaded BDF files)
// and PNG snapshots.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/fault.h"
#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "tests/support/e2e.h"

namespace {

const unsigned char kGrey[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TVK_DISPLAY", "headless", 1);
    ASSERT_EQ(GraphicsStart(), 0);
  }
  void TearDown() override { GraphicsEnd(); }
};

using Frame = std::vector<unsigned char>;

Frame Capture() {
  Frame f(SCREEN_WIDTH * SCREEN_HEIGHT);
  for (int y = 0; y < SCREEN_HEIGHT; y++)
    for (int x = 0; x < SCREEN_WIDTH; x++) f[y * SCREEN_WIDTH + x] = (unsigned char)GetPixel(x, y);
  return f;
}

int InkIn(int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y <= y2; y++)
    for (int x = x1; x <= x2; x++) n += GetPixel(x, y);
  return n;
}

// Leftmost and rightmost columns holding a pixel of the given colour in a band.
void ColumnsWith(int colour, int y1, int y2, int* first, int* last) {
  *first = INT_MAX;
  *last = INT_MIN;
  for (int x = 0; x < SCREEN_WIDTH; x++)
    for (int y = y1; y <= y2; y++)
      if (GetPixel(x, y) == colour) {
        *first = std::min(*first, x);
        *last = std::max(*last, x);
      }
}

bool SameState(const DrawState& a, const DrawState& b) {
  return a.x == b.x && a.y == b.y && a.font == b.font && a.colour == b.colour && a.mode == b.mode &&
         a.lineStyle == b.lineStyle && memcmp(a.fill, b.fill, 8) == 0;
}

TEST_F(ScreenTest, StartGivesDefaultStateAndBlankScreen) {
  ClearArea(0, 0, 639, 199, 1);
  SetColour(0);
  SetDrawMode(MODE_XOR);
  SelectFont(FONT_LARGE);
  MoveTo(5, 6);
  GraphicsEnd();
  ASSERT_EQ(GraphicsStart(), 0);
  DrawState s = GetDrawState();
  EXPECT_EQ(s.colour, 1);
  EXPECT_EQ(s.mode, MODE_REPLACE);
  EXPECT_EQ(s.lineStyle, 0xFFFF);
  EXPECT_EQ(s.font, FONT_MEDIUM);
  EXPECT_EQ(CurrentFont(), FONT_MEDIUM);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(InkIn(0, 0, 639, 199), 0);
}

TEST_F(ScreenTest, TextModesOnInkAndPaper) {
  // The glyph's own pixels, drawn once on paper.
  DrawFontText(100, 50, MODE_TRANSPARENT, FONT_MEDIUM, "W");
  Frame glyph = Capture();
  int cellInk = InkIn(100, 50, 109, 60);
  ASSERT_GT(cellInk, 10);
  ASSERT_LT(cellInk, 10 * 11);
  auto isGlyph = [&](int x, int y) { return glyph[y * SCREEN_WIDTH + x] == 1; };
  struct Case {
    int mode;
    int background;
    int onGlyph;   // expected on glyph pixels (-1: the background inverted)
    int offGlyph;  // expected on the rest of the cell (-1: unchanged)
  } cases[] = {
      {MODE_REPLACE, 1, 1, 0}, {MODE_REPLACE, 0, 1, 0}, {MODE_TRANSPARENT, 1, 1, -1}, {MODE_TRANSPARENT, 0, 1, -1},
      {MODE_XOR, 1, -1, -1},   {MODE_XOR, 0, -1, -1},   {MODE_OR, 0, 1, -1},          {MODE_AND, 1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " on " << c.background);
    ClearArea(90, 40, 130, 70, c.background);
    DrawFontText(100, 50, c.mode, FONT_MEDIUM, "W");
    for (int y = 50; y <= 60; y++)
      for (int x = 100; x <= 109; x++) {
        int want = isGlyph(x, y) ? c.onGlyph : c.offGlyph;
        if (want == -1) want = isGlyph(x, y) ? !c.background : c.background;
        ASSERT_EQ(GetPixel(x, y), want) << x << "," << y;
      }
    EXPECT_EQ(InkIn(90, 40, 130, 49), c.background ? 41 * 10 : 0) << "outside the cell";
  }
}

TEST_F(ScreenTest, ColourZeroWritesPaper) {
  ClearArea(0, 0, 100, 30, 1);
  SetColour(0);
  DrawText(10, 10, "W");
  int paper = 10 * 11 - InkIn(10, 10, 19, 20);
  SetColour(1);
  ClearArea(0, 0, 100, 30, 0);
  DrawText(10, 10, "W");
  EXPECT_EQ(paper, InkIn(10, 10, 19, 20));
}

TEST_F(ScreenTest, XorTwiceRestores) {
  DrawFontText(3, 3, MODE_REPLACE, FONT_LARGE, "Tolvek");
  ClearArea(300, 100, 400, 150, 1);
  Frame before = Capture();
  for (int round = 0; round < 2; round++) {
    InvertArea(200, 20, 350, 120);
    DrawFontText(10, 5, MODE_XOR, FONT_SMALL, "xor");
    SetDrawMode(MODE_XOR);
    DrawBox(250, 60, 500, 180, BOX_OUTLINE);
    DrawBox(260, 70, 260, 70, BOX_OUTLINE);  // a single pixel
    DrawBox(270, 70, 280, 71, BOX_OUTLINE);  // two rows, no sides
    DrawBox(255, 65, 290, 90, BOX_SOLID);
    SetDrawMode(MODE_REPLACE);
  }
  EXPECT_TRUE(Capture() == before);
}

TEST_F(ScreenTest, EverythingClipsToTheScreen) {
  // Wild coordinates must neither crash nor write outside the buffer (ASan).
  const int wild[][4] = {
      {-1000, -1000, 10000, 10000}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {639, 199, 640, 200},     {-5, 195, 5, 205},
      {700, 10, 800, 20},           {INT_MAX, 0, INT_MIN, 199},           {5, INT_MAX, 10, INT_MIN}};
  for (const auto& r : wild) {
    ClearArea(r[0], r[1], r[2], r[3], 1);
    DrawBox(r[0], r[1], r[2], r[3], BOX_OUTLINE);
    DrawBox(r[0], r[1], r[2], r[3], BOX_PATTERN);
    InvertArea(r[0], r[1], r[2], r[3]);
    ScrollArea(SCROLL_UP, 3, r[0], r[1], r[2], r[3]);
    ScrollArea(SCROLL_DOWN, INT_MAX, r[0], r[1], r[2], r[3]);
    DrawFontText(r[0], r[1], MODE_REPLACE, FONT_LARGE, "clipped text");
    DrawFontText(r[2], r[3], MODE_XOR, FONT_SMALL, "clipped text");
    void* saved = SaveScreenRect(r[0], r[1], r[2], r[3], nullptr);
    RestoreScreenRect(r[2], r[3], MODE_REPLACE, saved);
    RestoreScreenRect(r[0], r[1], MODE_XOR, saved);
    FreeScreenRect(saved);
  }
  ClearArea(-10, -10, 5, 5, 1);
  EXPECT_EQ(InkIn(0, 0, 639, 199), 36);  // corners inclusive, the rest cut off
  ClearArea(0, 0, 639, 199, 0);
  ClearArea(20, 20, 10, 10, 1);  // corners in either order
  EXPECT_EQ(InkIn(0, 0, 639, 199), 121);
}

TEST_F(ScreenTest, BoxOutlineFollowsTheLineStyle) {
  SetLineStyle(0xF0F0);
  DrawBox(10, 10, 41, 20, BOX_OUTLINE);
  for (int x = 10; x <= 41; x++) EXPECT_EQ(GetPixel(x, 10), ((x - 10) & 4) ? 0 : 1) << x;
  EXPECT_EQ(GetPixel(10, 11), 1);  // the left side starts its own pattern
  EXPECT_EQ(GetPixel(10, 15), 0);
  EXPECT_EQ(InkIn(11, 11, 40, 19), 0);  // an outline only
  SetLineStyle(0xFFFF);
  DrawBox(100, 100, 110, 105, BOX_OUTLINE);
  EXPECT_EQ(InkIn(100, 100, 110, 105), 2 * 11 + 2 * 4);
}

TEST_F(ScreenTest, FilledBoxesSolidOrPatterned) {
  SetFillPattern(kGrey);
  DrawBox(0, 0, 15, 7, BOX_SOLID);
  EXPECT_EQ(InkIn(0, 0, 15, 7), 128);
  ClearArea(0, 0, 15, 7, 0);
  DrawBox(0, 0, 15, 7, BOX_PATTERN);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) ASSERT_EQ(GetPixel(x, y), (kGrey[y] >> (7 - (x & 7))) & 1);
  // The list screens' grey overlay: colour 0 in AND mode clears half the ink.
  ClearArea(0, 20, 639, 40, 1);
  SetColour(0);
  SetDrawMode(MODE_AND);
  DrawBox(0, 20, 639, 30, BOX_PATTERN);
  EXPECT_EQ(InkIn(0, 20, 639, 30), 640 * 11 / 2);
  EXPECT_EQ(InkIn(0, 31, 639, 40), 640 * 10);
  // With colour 1 in replace mode the pattern's 0 bits become paper.
  SetColour(1);
  SetDrawMode(MODE_REPLACE);
  DrawBox(0, 31, 639, 31, BOX_PATTERN);
  EXPECT_EQ(InkIn(0, 31, 639, 31), 320);
}

TEST_F(ScreenTest, ScrollMovesRowsAndClearsTheRest) {
  for (int y = 20; y < 60; y++) ClearArea(0, y, (y - 20) * 3, y, 1);  // row y has 3(y-20)+1 ink
  ClearArea(0, 100, 639, 100, 1);
  auto rowInk = [](int y) { return InkIn(0, y, 639, y); };
  ScrollArea(SCROLL_UP, 5, 0, 20, 640, 40);
  EXPECT_EQ(rowInk(20), 3 * 5 + 1);
  EXPECT_EQ(rowInk(54), 3 * 39 + 1);
  for (int y = 55; y < 60; y++) EXPECT_EQ(rowInk(y), 0) << y;
  ScrollArea(SCROLL_DOWN, 10, 0, 20, 640, 40);
  for (int y = 20; y < 30; y++) EXPECT_EQ(rowInk(y), 0) << y;
  EXPECT_EQ(rowInk(30), 3 * 5 + 1);
  EXPECT_EQ(rowInk(100), 640);  // outside the area
  // A narrow area moves only its columns.
  ClearArea(0, 150, 639, 150, 1);
  ScrollArea(SCROLL_UP, 1, 10, 140, 20, 11);
  EXPECT_EQ(InkIn(0, 149, 639, 149), 20);
  EXPECT_EQ(InkIn(0, 150, 639, 150), 620);
  // A distance past the height clears the whole area; other directions do nothing.
  ScrollArea(SCROLL_DOWN, 1000, 0, 100, 640, 1);
  EXPECT_EQ(rowInk(100), 0);
  ClearArea(0, 100, 639, 100, 1);
  ScrollArea(4, 1, 0, 90, 640, 20);
  ScrollArea(SCROLL_UP, -3, 0, 90, 640, 20);
  EXPECT_EQ(rowInk(100), 640);
}

TEST_F(ScreenTest, SavedRectanglesComeBack) {
  DrawFontText(0, 0, MODE_REPLACE, FONT_LARGE, "Saved text");
  Frame before = Capture();
  void* saved = SaveScreenRect(0, 0, 159, 11, nullptr);
  ASSERT_NE(saved, nullptr);
  ClearArea(0, 0, 639, 199, 0);
  RestoreScreenRect(0, 0, MODE_REPLACE, saved);
  EXPECT_TRUE(Capture() == before);
  // Elsewhere, and transparent: only ink is added.
  ClearArea(0, 100, 639, 130, 1);
  RestoreScreenRect(10, 100, MODE_TRANSPARENT, saved);
  EXPECT_EQ(InkIn(0, 100, 639, 130), 640 * 31);
  ClearArea(0, 100, 639, 130, 0);
  RestoreScreenRect(10, 100, MODE_REPLACE, saved);
  EXPECT_EQ(InkIn(10, 100, 169, 111), InkIn(0, 0, 159, 11));
  EXPECT_EQ(GetPixel(10 + 3, 100 + 5), GetPixel(3, 5));
  FreeScreenRect(saved);
  // Into a caller's buffer, partly off the screen: the visible part keeps its place.
  std::vector<unsigned char> buffer(ScreenRectSize(-20, 190, 19, 209));
  ClearArea(0, 190, 19, 199, 1);
  ASSERT_EQ(SaveScreenRect(-20, 190, 19, 209, buffer.data()), buffer.data());
  ClearArea(0, 0, 639, 199, 0);
  RestoreScreenRect(100, 50, MODE_REPLACE, buffer.data());
  EXPECT_EQ(InkIn(0, 0, 639, 199), 200);
  EXPECT_EQ(InkIn(120, 50, 139, 59), 200);
  RestoreScreenRect(0, 0, MODE_REPLACE, nullptr);
}

TEST_F(ScreenTest, SavedRectangleFailsCleanlyWithoutMemory) {
  setenv("TVK_FAIL", "alloc:1+", 1);
  FaultReset();
  MemFailHandler old = SetMemFailHandler([](size_t) { return 0; });
  void* saved = SaveScreenRect(0, 0, 639, 199, nullptr);
  SetMemFailHandler(old);
  unsetenv("TVK_FAIL");
  FaultReset();
  EXPECT_EQ(saved, nullptr);
}

TEST_F(ScreenTest, KitOperationsKeepTheCallersState) {
  SelectFont(FONT_LARGE);
  SetColour(0);
  SetDrawMode(MODE_XOR);
  SetLineStyle(0x1234);
  SetFillPattern(kGrey);
  MoveTo(17, 23);
  DrawState before = GetDrawState();
  const char* labels[10] = {"Help", nullptr, "&Quit"};
  DrawTitleLine("Title", "right");
  DrawTitleLine("Title", nullptr);
  DrawKeyLabels(labels);
  DrawLabelText(5, 50, MODE_REPLACE, FONT_SMALL, "&File");
  DrawFontText(5, 70, MODE_REPLACE, FONT_SMALL, "text");
  ClearArea(0, 100, 10, 110, 1);
  InvertArea(0, 100, 10, 110);
  void* saved = SaveScreenRect(0, 0, 100, 100, nullptr);
  RestoreScreenRect(0, 0, MODE_REPLACE, saved);
  FreeScreenRect(saved);
  ScrollArea(SCROLL_UP, 1, 0, 0, 640, 200);
  EXPECT_TRUE(SameState(GetDrawState(), before));
  DrawState other = before;
  other.font = FONT_SMALL;
  other.mode = MODE_OR;
  SetDrawState(&other);
  EXPECT_EQ(CurrentFont(), FONT_SMALL);
  EXPECT_EQ(GetDrawState().mode, MODE_OR);
}

TEST_F(ScreenTest, TitleLineGeometry) {
  DrawTitleLine("Left", "Right");
  EXPECT_EQ(InkIn(0, 10, 639, 199), 0);
  EXPECT_EQ(InkIn(0, 0, 639, 0), 640);  // a black band with the text inside it
  EXPECT_EQ(InkIn(0, 9, 639, 9), 640);
  EXPECT_EQ(InkIn(639, 0, 639, 9), 10);
  int first, last;
  ColumnsWith(0, 0, 9, &first, &last);
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 7);       // "Left" from x 0
  EXPECT_GE(last, 639 - 8);  // "Right" ends at x 638: its last cell is 631..638
  EXPECT_LE(last, 638);
  EXPECT_EQ(InkIn(40, 0, 590, 9), 551 * 10);  // nothing between the texts
  // Alone, the left text is centred: "Tolvek" is 48 pixels wide at x 296.
  DrawTitleLine("Tolvek", nullptr);
  ColumnsWith(0, 0, 9, &first, &last);
  EXPECT_GE(first, 296);
  EXPECT_LE(last, 296 + 47);
  EXPECT_LE(std::abs((first + last) / 2 - 320), 4);
}

TEST_F(ScreenTest, KeyLabelGeometry) {
  const int boxX[10] = {31, 91, 151, 211, 275, 335, 395, 455, 519, 579};
  const char* labels[10] = {"Help", nullptr, "", "&Kill", "ABCDEFGHIJ", "", "", "", "Cancel", "OK"};
  DrawKeyLabels(labels);
  EXPECT_EQ(InkIn(0, 0, 639, 189), 0);
  for (int i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(InkIn(boxX[i] - 1, 190, boxX[i] - 1, 199), 10);    // black left of the box
    EXPECT_EQ(InkIn(boxX[i] + 57, 190, boxX[i] + 57, 199), 10);  // and right of it
    EXPECT_EQ(InkIn(boxX[i], 190, boxX[i], 199), 0);             // white box edges
    EXPECT_EQ(InkIn(boxX[i] + 56, 190, boxX[i] + 56, 199), 0);
    EXPECT_EQ(InkIn(boxX[i], 190, boxX[i] + 56, 190), 0);
  }
  EXPECT_EQ(InkIn(0, 190, 30, 199), 310);
  EXPECT_EQ(InkIn(91, 190, 147, 199), 0);  // empty label
  // "OK" (16 pixels) is centred, the odd pixel on the left: its cells are 600..615.
  int first, last;
  ColumnsWith(1, 191, 198, &first, &last);  // ink over every box; look at the last one only
  int okInk = InkIn(579, 191, 635, 198);
  EXPECT_GT(okInk, 0);
  EXPECT_EQ(okInk, InkIn(600, 191, 615, 198));
  // "&Kill" shows four letters, 32 pixels at 211 + 13.
  EXPECT_EQ(InkIn(211, 191, 267, 198), InkIn(224, 191, 255, 198));
  // A long label keeps seven characters inside its box.
  EXPECT_GT(InkIn(275, 191, 331, 198), 0);
}

TEST_F(ScreenTest, BuiltinFontSizes) {
  const struct { int font, width, height; } fonts[] = {{FONT_SMALL, 8, 8}, {FONT_MEDIUM, 10, 11}, {FONT_LARGE, 16, 12}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.font);
    EXPECT_EQ(FontHeight(f.font), f.height);
    EXPECT_EQ(TextWidth(f.font, "abc \xe9"), 5 * f.width);
    EXPECT_EQ(TextWidth(f.font, "Q&A"), 3 * f.width);  // text is measured as drawn
    EXPECT_EQ(LabelWidth(f.font, "&File"), 4 * f.width);
    EXPECT_EQ(TextWidth(f.font, ""), 0);
  }
  EXPECT_EQ(FontHeight(0x1234), 0);
  EXPECT_EQ(TextWidth(0x1234, "abc"), 0);
}

TEST_F(ScreenTest, BuiltinFontsCoverAsciiAndLatin1) {
  for (int font : {FONT_SMALL, FONT_MEDIUM, FONT_LARGE}) {
    int w = TextWidth(font, "x"), h = FontHeight(font);
    std::vector<Frame> seen;
    for (int c = 0x21; c <= 0xFF; c++) {
      if (c >= 0x7F && c <= 0xA0) continue;
      if (c == 0xAD) continue;  // soft hyphen may be blank
      char text[2] = {char(c), 0};
      ClearArea(0, 0, 639, 199, 0);
      DrawFontText(0, 0, MODE_REPLACE, font, text);
      ASSERT_GT(InkIn(0, 0, w - 1, h - 1), 0) << "font " << font << " char " << c;
      ASSERT_EQ(InkIn(w, 0, 639, 199) + InkIn(0, h, w - 1, 199), 0);  // inside its cell
    }
    // Accented letters differ from their base letters.
    ClearArea(0, 0, 639, 199, 0);
    DrawFontText(0, 0, MODE_REPLACE, font, "e");
    Frame e = Capture();
    DrawFontText(0, 0, MODE_REPLACE, font, "\xe9");
    EXPECT_FALSE(Capture() == e);
  }
}

TEST_F(ScreenTest, LabelsSkipAmpersandAndUnderlineTheHotLetter) {
  DrawLabelText(0, 0, MODE_REPLACE, FONT_MEDIUM, "&Ab");
  Frame label = Capture();
  ClearArea(0, 0, 639, 199, 0);
  DrawFontText(0, 0, MODE_REPLACE, FONT_MEDIUM, "Ab");
  EXPECT_EQ(InkIn(0, 0, 19, 9), [&] {
    int n = 0;
    for (int y = 0; y <= 9; y++)
      for (int x = 0; x < 20; x++) n += label[y * SCREEN_WIDTH + x];
    return n;
  }());
  for (int x = 0; x < 10; x++) EXPECT_EQ(label[10 * SCREEN_WIDTH + x], 1) << "underline at " << x;
  for (int x = 10; x < 20; x++) EXPECT_EQ(label[10 * SCREEN_WIDTH + x], GetPixel(x, 10));
  // DrawText shows the '&' itself.
  ClearArea(0, 0, 639, 199, 0);
  DrawText(0, 0, "&");
  EXPECT_GT(InkIn(0, 0, 9, 10), 0);
}

class FontFileTest : public ScreenTest {
 protected:
  TempDrive drive;
  void SetUp() override {
    ScreenTest::SetUp();
    setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
    MakeDir(drive.Path("fonts"));
    WriteFile(drive.Path("fonts/tiny.bdf"), ReadFile(FixturePath("screen/tiny.bdf")));
  }
  void TearDown() override {
    for (int id = -1; id >= -25; id--) FontClose(id);
    ScreenTest::TearDown();
  }
};

TEST_F(FontFileTest, LoadsABdfFont) {
  int font = FontOpen("c:\\fonts\\tiny.bdf", 0);
  ASSERT_LT(font, 0);
  EXPECT_EQ(FontHeight(font), 6);
  EXPECT_EQ(TextWidth(font, "A.,"), 5 + 2 + 2);
  EXPECT_EQ(TextWidth(font, "B"), 4);  // a missing glyph is blank, bounding box wide
  DrawFontText(10, 20, MODE_TRANSPARENT, font, "A.,");
  const char* a[5] = {".XX.", "X..X", "XXXX", "X..X", "X..X"};
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(GetPixel(10 + x, 20 + y), a[y][x] == 'X') << x << y;
  EXPECT_EQ(GetPixel(15, 24), 1);  // '.' on the baseline row
  EXPECT_EQ(GetPixel(18, 24), 1);  // ',' one column in, down into the descent
  EXPECT_EQ(GetPixel(18, 25), 1);
  EXPECT_EQ(InkIn(0, 0, 639, 199), 12 + 1 + 2);
  SelectFont(font);
  EXPECT_EQ(CurrentFont(), font);
  FontClose(font);
  EXPECT_EQ(FontHeight(font), 0);
  EXPECT_NE(CurrentFont(), font);  // never left on a closed font
  EXPECT_GT(FontHeight(CurrentFont()), 0);
}

TEST_F(FontFileTest, BadFilesGiveZero) {
  std::string good = ReadFile(FixturePath("screen/tiny.bdf"));
  // Every truncation of the file is refused (the last line may lose only its end).
  for (size_t n = 0; n + 8 < good.size(); n++) {
    WriteFile(drive.Path("fonts/cut.bdf"), good.substr(0, n));
    ASSERT_EQ(FontOpen("c:\\fonts\\cut.bdf", 0), 0) << "cut at " << n;
  }
  std::string garbage;
  for (int i = 0; i < 3000; i++) garbage.push_back(char((i * 7919 + 13) & 0xFF));
  std::string huge = good;
  huge.replace(huge.find("FONTBOUNDINGBOX 4 6"), 19, "FONTBOUNDINGBOX 40 60");
  const std::pair<const char*, std::string> files[] = {
      {"empty", ""},
      {"garbage", garbage},
      {"png", "\x89PNG\r\n\x1a\n"},
      {"noglyph", "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\nENDFONT\n"},
      {"nobox", "STARTFONT 2.1\nSTARTCHAR A\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\nENDFONT\n"},
      {"badhex",
       "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\nSTARTCHAR A\nENCODING 65\n"
       "BBX 4 1 0 0\nBITMAP\nZZ\nENDCHAR\nENDFONT\n"},
      {"toolarge", huge},
  };
  for (const auto& [name, text] : files) {
    WriteFile(drive.Path(std::string("fonts/") + name), text);
    EXPECT_EQ(FontOpen((std::string("c:\\fonts\\") + name).c_str(), 0), 0) << name;
  }
  EXPECT_EQ(FontOpen("c:\\fonts\\missing.bdf", 0), 0);
  EXPECT_EQ(FontOpen("q:\\no\\drive.bdf", 0), 0);
  // A failing read is a failed load, not a crash.
  setenv("TVK_FAIL", "read:1", 1);
  FaultReset();
  EXPECT_EQ(FontOpen("c:\\fonts\\tiny.bdf", 0), 0);
  unsetenv("TVK_FAIL");
  FaultReset();
  EXPECT_LT(FontOpen("c:\\fonts\\tiny.bdf", 0), 0);
}

TEST_F(FontFileTest, RealAndMangledFiles) {
  // A real BDF file (the build converts Terminus 6x12 for the built-in fonts).
  std::string real = ReadFile(std::string(TVK_BINARY_DIR) + "/kit/fonts/ter-u12n_iso-8859-1.bdf");
  ASSERT_FALSE(real.empty());
  WriteFile(drive.Path("fonts/ter12.bdf"), real);
  int font = FontOpen("c:\\fonts\\ter12.bdf", 0);
  ASSERT_LT(font, 0);
  EXPECT_EQ(FontHeight(font), 12);
  EXPECT_EQ(TextWidth(font, "abc\xe9"), 24);
  DrawFontText(0, 0, MODE_REPLACE, font, "\xc5");
  EXPECT_GT(InkIn(0, 0, 5, 11), 0);
  FontClose(font);
  // Damaged copies of the small fixture load or are refused, never crash (ASan).
  std::string good = ReadFile(FixturePath("screen/tiny.bdf"));
  const char damage[] = {'\0', '\n', ' ', '-', '9', 'F', 'x'};
  for (size_t at = 0; at < good.size(); at += 3) {
    std::string bad = good;
    bad[at] = damage[at % sizeof damage];
    WriteFile(drive.Path("fonts/bad.bdf"), bad);
    int id = FontOpen("c:\\fonts\\bad.bdf", 0);
    if (id != 0) {
      EXPECT_GE(FontHeight(id), 1);
      DrawFontText(0, 0, MODE_REPLACE, id, "A.,");
      FontClose(id);
    }
  }
}

TEST_F(FontFileTest, AtMostTwentyLoaded) {
  std::vector<int> ids;
  for (int i = 0; i < 20; i++) {
    int id = FontOpen("c:\\fonts\\tiny.bdf", 0);
    ASSERT_LT(id, 0) << i;
    ids.push_back(id);
  }
  EXPECT_EQ(FontOpen("c:\\fonts\\tiny.bdf", 0), 0);
  FontClose(FONT_SMALL);  // built-in ids are ignored
  FontClose(0);
  EXPECT_EQ(FontHeight(FONT_SMALL), 8);
  EXPECT_EQ(FontOpen("c:\\fonts\\tiny.bdf", 0), 0);
  FontClose(ids[7]);
  EXPECT_EQ(FontOpen("c:\\fonts\\tiny.bdf", 0), ids[7]);
}

TEST_F(ScreenTest, SnapshotIsReadableAndMatchesTheFrame) {
  TempDrive dir;
  DrawTitleLine("Tolvek - Version 4.3b2", nullptr);
  const char* labels[10] = {"Help", "Reply", "", "Kill", "", "Zoom", "", "", "Cancel", "OK"};
  DrawKeyLabels(labels);
  DrawFontText(4, 20, MODE_REPLACE, FONT_LARGE, "Gr\xfc\xdf Gott");
  std::string path = dir.Path("shot.png");
  ASSERT_EQ(SaveSnapshot(path.c_str()), 0);
  EXPECT_EQ(ReadFile(path).substr(1, 3), "PNG");
  static unsigned char pixels[SCREEN_HEIGHT][SCREEN_WIDTH];
  ASSERT_EQ(ReadSnapshot(path.c_str(), pixels), 0);
  Frame frame = Capture();
  EXPECT_EQ(memcmp(pixels, frame.data(), frame.size()), 0);
  EXPECT_EQ(SaveSnapshot(dir.Path("no/such/dir.png").c_str()), -1);
  EXPECT_EQ(ReadSnapshot(dir.Path("missing.png").c_str(), pixels), -1);
}

// The title and key lines as the reader's start-up shows them, against a
// golden image (TVK_UPDATE_GOLDEN=1 writes it instead).
TEST_F(ScreenTest, TitleAndKeyLinesMatchTheGolden) {
  DrawTitleLine("Tolvek - Version 4.3b2", nullptr);
  const char* labels[10] = {"Help", "Reply", "Post", "Kill", "Save", "Zoom", "Menu", "Thread", "Cancel", "OK"};
  DrawKeyLabels(labels);
  static unsigned char golden[SCREEN_HEIGHT][SCREEN_WIDTH];
  std::string goldenPath = FixturePath("screen/title_keys.png");
  const char* update = getenv("TVK_UPDATE_GOLDEN");
  if (update && strcmp(update, "1") == 0) {
    ASSERT_EQ(SaveSnapshot(goldenPath.c_str()), 0);
  }
  std::string actual = std::string(TVK_BINARY_DIR) + "/title_keys.actual.png";
  SaveSnapshot(actual.c_str());
  ASSERT_EQ(ReadSnapshot(goldenPath.c_str(), golden), 0) << "missing golden; see " << actual;
  Frame frame = Capture();
  EXPECT_EQ(memcmp(golden, frame.data(), frame.size()), 0) << "differs; see " << actual;
}

}  // namespace
