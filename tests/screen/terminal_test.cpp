// The terminal back end's two halves that run without a terminal: the
// translation of terminal keys to scan codes, and the text cells the drawing
// operations keep (rows and columns of texts in every font, frames, bars and
// the focus, through saving, restoring and scrolling).
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#undef KEY_EVENT
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/screen/cells.h"
#include "kit/screen/display.h"
#include "kit/screen/graphics.h"

namespace {

TEST(TerminalKeys, Translation) {
  const struct {
    int code;
    bool isKeyCode, alt;
    unsigned key;
  } cases[] = {
      {KEY_F(1), true, false, 0x3B00},  {KEY_F(10), true, false, 0x4400}, {KEY_F(13), true, false, 0x5400},  // Shift-F1
      {KEY_F(29), true, false, 0x6200},                                                                      // Ctrl-F5
      {KEY_F(58), true, false, 0x7100},                                                                      // Alt-F10
      {KEY_F(11), true, false, 0xD000}, {KEY_F(12), true, false, 0xC800}, {KEY_F(24), true, false, 0xFE00},
      {KEY_F(36), true, false, 0xFF00}, {KEY_UP, true, false, 0x4800},    {KEY_NPAGE, true, false, 0x5100},
      {KEY_HOME, true, false, 0x4700},  {KEY_END, true, false, 0x4F00},   {KEY_IC, true, false, 0x5200},
      {KEY_DC, true, false, 0x5300},    {KEY_BTAB, true, false, 0x0F00},  {KEY_BACKSPACE, true, false, 0x0E08},
      {KEY_F(23), true, false, 0},  // Shift-F11: nothing on the palmtop
      {'\r', false, false, 0x1C0D},     {'\t', false, false, 0x0F09},     {0x7F, false, false, 0x0E08},
      {0x1B, false, false, 0x011B},     {'q', false, false, 0x1071},      {'Q', false, false, 0x1051},
      {0x06, false, false, 0x2106},                                  // Ctrl-F
      {'f', false, true, 0x2100},       {'F', false, true, 0x2100},  // Alt+F
      {0xE9, false, false, 0x00E9},                                  // é, Latin-1
      {0x20AC, false, false, 0},                                     // beyond Latin-1
  };
  for (const auto& c : cases)
    EXPECT_EQ(TerminalTranslateKey(c.code, c.isKeyCode, c.alt), c.key)
        << std::hex << "code " << c.code << (c.alt ? " alt" : "");
}

class TextCells : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TVK_DISPLAY", "headless", 1);
    ASSERT_EQ(GraphicsStart(), 0);
  }
  void TearDown() override { GraphicsEnd(); }
};

// The characters of a row as a terminal shows them ('[' ']' for brackets,
// '-' '|' '+' for frame lines), trailing blanks cut.
std::string Row(int row) {
  std::string s;
  for (int c = 0; c < CELL_COLS; c++) {
    const Cell& cell = g_cells[row][c];
    char ch = cell.ch ? static_cast<char>(cell.ch) : ' ';
    if (!cell.ch && cell.lines & LINE_OPEN) ch = '[';
    if (!cell.ch && cell.lines & LINE_CLOSE) ch = ']';
    unsigned lines = cell.lines & (LINE_N | LINE_S | LINE_E | LINE_W);
    if (!cell.ch && lines) ch = lines == (LINE_E | LINE_W) ? '-' : lines == (LINE_N | LINE_S) ? '|' : '+';
    s += ch;
  }
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST_F(TextCells, TextsOfEveryFontTakeOneCellACharacter) {
  const char* const labels[10] = {"Select", nullptr, "UnRead", nullptr, nullptr,
                                  nullptr,  nullptr, nullptr,  nullptr, "Exit"};
  int overlaps = CellsOverlaps();
  DrawTitleLine("Inbox", "FreeMem:1234");
  DrawKeyLabels(labels);
  DrawFontText(0, 11, MODE_TRANSPARENT, FONT_SMALL, "line one");
  DrawFontText(0, 21, MODE_TRANSPARENT, FONT_SMALL, "line two");
  // Medium and large texts side by side, as wide in pixels as they are drawn.
  DrawFontText(80, 60, MODE_TRANSPARENT, FONT_MEDIUM, "medium");
  DrawFontText(80 + 60, 60, MODE_TRANSPARENT, FONT_LARGE, "large");
  EXPECT_EQ(Row(0), "Inbox" + std::string(63, ' ') + "FreeMem:1234");
  EXPECT_EQ(Row(1), "line one");
  EXPECT_EQ(Row(2), "");  // a pitch of 10 pixels leaves a row out now and then
  EXPECT_EQ(Row(3), "line two");
  EXPECT_EQ(Row(8), "          medium  large");
  EXPECT_EQ(Row(24), "     Select         UnRead" + std::string(48, ' ') + "Exit");
  EXPECT_TRUE(g_cells[0][0].attr & CELL_INK);    // the black title line
  EXPECT_FALSE(g_cells[24][5].attr & CELL_INK);  // a white key box
  EXPECT_TRUE(g_cells[24][2].attr & CELL_INK);   // black between the boxes
  EXPECT_EQ(CellsOverlaps(), overlaps);
}

TEST_F(TextCells, FramesBarsAndTheFocus) {
  ClearArea(100, 40, 400, 120, 0);
  DrawBox(100, 40, 400, 120, BOX_OUTLINE);  // a box: line characters
  DrawBox(150, 90, 230, 104, BOX_OUTLINE);  // a button: brackets on its text row
  DrawFontText(160, 92, MODE_TRANSPARENT, FONT_MEDIUM, "OK");
  EXPECT_EQ(Row(5), std::string(12, ' ') + "+" + std::string(37, '-') + "+");
  EXPECT_EQ(Row(12), std::string(12, ' ') + "|     [ OK      ]" + std::string(21, ' ') + "|");
  EXPECT_EQ(Row(15), std::string(12, ' ') + "+" + std::string(37, '-') + "+");

  // A selection bar is the focus; a box over it keeps its own until closed.
  DrawFontText(0, 11, MODE_TRANSPARENT, FONT_SMALL, "selected");
  InvertArea(0, 11, 639, 19);
  int col = -1, row = -1;
  ASSERT_TRUE(CellsFocus(&col, &row));
  EXPECT_EQ(row, 1);
  EXPECT_TRUE(g_cells[1][3].attr & CELL_INK);
  void* under = SaveScreenRect(150, 90, 230, 104, nullptr);
  InvertArea(153, 93, 227, 101);
  ASSERT_TRUE(CellsFocus(&col, &row));
  EXPECT_EQ(row, 12);
  RestoreScreenRect(150, 90, MODE_REPLACE, under);
  FreeScreenRect(under);
  ASSERT_TRUE(CellsFocus(&col, &row));
  EXPECT_EQ(row, 1);
  InvertArea(0, 11, 639, 19);  // the bar taken away
  EXPECT_FALSE(CellsFocus(&col, &row));
  // A bar over two rows (a menu entry) puts the cursor on its text.
  DrawFontText(16, 39, MODE_TRANSPARENT, FONT_MEDIUM, "Folder");
  InvertArea(2, 26, 181, 49);
  ASSERT_TRUE(CellsFocus(&col, &row));
  EXPECT_EQ(row, 5);
}

TEST_F(TextCells, ScrollingByPixelsMovesTextsToTheirNewRows) {
  // Lines every 10 pixels from y 11 (rows 1, 3, 4, 5), scrolled up one line.
  const char* lines[] = {"first", "second", "third", "fourth"};
  for (int i = 0; i < 4; i++) DrawFontText(0, 11 + 10 * i, MODE_TRANSPARENT, FONT_SMALL, lines[i]);
  ScrollArea(SCROLL_UP, 10, 0, 11, 640, 40);
  EXPECT_EQ(Row(1), "second");
  EXPECT_EQ(Row(3), "third");
  EXPECT_EQ(Row(4), "fourth");
  EXPECT_EQ(Row(5), "");
  ScrollArea(SCROLL_DOWN, 10, 0, 11, 640, 40);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(3), "second");
  EXPECT_EQ(Row(5), "fourth");
}

}  // namespace
