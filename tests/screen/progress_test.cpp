// Progress windows: the bar follows the value, values outside the range are
// ignored, the figure of style 2, a long title widening the window, missing
// handles, the transcript, and the screen coming back.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/fault.h"
#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "kit/screen/progress.h"
#include "tests/screen/ui_support.h"

using ui_test::UiScreen;

namespace {

// Drives a progress window through opening, stepping and closing on a UiScreen, and judges it by
// what reaches the screen: ink counts, copied frames, single pixels and transcript events.
// ProgressOpen yields the handle that the other two calls take, and closing must bring back the
// pixels that were there before. Ink is counted relative to the freshly opened window, so that
// title and frame cancel out and the fill alone is compared.
TEST(Progress, BarFollowsTheValueAndIgnoresValuesOutsideTheRange) {
  UiScreen screen("");
  Progress* p = ProgressOpen(1, 169, 85, 3, 100, 300000, "Importing");
  ASSERT_NE(p, nullptr);
  long empty = ui_test::InkCount();
  // The exact middle: 100 + 299900 / 2 = 150050. At size 3 the bar is 300 pixels long, so half of
  // it is a whole 150 columns and the doubling checked below can be exact.
  ProgressStep(p, 100 + (300000 - 100) / 2);
  long half = ui_test::InkCount();
  EXPECT_GT(half, empty);
  ui_test::Frame atHalf = ui_test::CopyFrame();
  // Ignoring differs from clamping: a clamped 99 would empty the bar and a clamped 300001 would
  // fill it, and either would change the frame.
  for (long outside : {99L, 300001L, -5L, 2000000000L}) {
    ProgressStep(p, outside);
    EXPECT_EQ(ui_test::CopyFrame(), atHalf) << outside << " is ignored";
  }
  ProgressStep(p, 300000);
  long full = ui_test::InkCount();
  EXPECT_EQ(full - empty, 2 * (half - empty)) << "a full bar has twice the ink of a half one";
  ProgressStep(p, 100);
  EXPECT_EQ(ui_test::InkCount(), empty) << "the bar can go back";
  ProgressClose(p);
}

TEST(Progress, SizeGivesTheBarLength) {
  long fill[5] = {};
  for (int size : {1, 2, 4}) {
    UiScreen screen("");
    Progress* p = ProgressOpen(1, 100, 60, size, 0, 10, "x");
    // Counted after opening, so that the larger frame of a larger size does not enter the
    // difference.
    long before = ui_test::InkCount();
    ProgressStep(p, 10);
    fill[size] = ui_test::InkCount() - before;
    ProgressClose(p);
  }
  EXPECT_EQ(fill[2], 2 * fill[1]);
  EXPECT_EQ(fill[4], 4 * fill[1]);
}

TEST(Progress, StyleTwoShowsThePercentage) {
  UiScreen screen("");
  Progress* p = ProgressOpen(2, 169, 85, 3, 0, 8, "Deleting");
  ProgressStep(p, 2);
  // A repeated value must not draw "25%" again. The "0%" expected below comes from opening, as no
  // step to 0 is made.
  ProgressStep(p, 2);
  ProgressStep(p, 8);
  ProgressClose(p);
  std::vector<std::string> figures;
  for (const auto& text : screen.Events("text"))
    if (text.size() == 3 && text[2].back() == '%') figures.push_back(text[2]);
  EXPECT_EQ(figures, (std::vector<std::string>{"0%", "25%", "100%"})) << "drawn once per change";
  auto opened = screen.Events("progress");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::vector<std::string>{"Deleting"});
}

// A bar stepped on one value at a time shows at every step the pixels of a
// bar stepped to that value at once, figure and all.
TEST(Progress, SteppingOnShowsWhatABarDrawnAtOnceShows) {
  for (int style : {1, 2}) {
    SCOPED_TRACE(style);
    // With 300 pixels for 1500 values, a step of 7 moves the bar 1.4 pixels and the figure under
    // half a percent, so a rounding error carried from step to step would show up.
    const long high = 1500;
    std::vector<ui_test::Frame> stepped;
    {
      UiScreen screen("");
      Progress* p = ProgressOpen(style, 169, 85, 3, 0, high, "Loading ...");
      for (long v = 0; v <= high; v += 7) {
        ProgressStep(p, v);
        stepped.push_back(ui_test::CopyFrame());
      }
      ProgressClose(p);
    }
    size_t n = 0;
    for (long v = 0; v <= high; v += 7, n++) {
      UiScreen screen("");
      Progress* p = ProgressOpen(style, 169, 85, 3, 0, high, "Loading ...");
      ProgressStep(p, v);
      ASSERT_EQ(ui_test::CopyFrame(), stepped[n]) << "at " << v;
      ProgressClose(p);
    }
  }
}

// Leftmost and rightmost paper pixels of the title strip (white text on black).
void TitleTextColumns(int y, int* first, int* last) {
  *first = SCREEN_WIDTH;
  *last = -1;
  // Ink in row y + 1 tells that a column belongs to the title strip, which keeps paper beside the
  // window from passing for text. If nothing is found, first stays SCREEN_WIDTH and last stays -1.
  for (int x = 0; x < SCREEN_WIDTH; x++)
    for (int row = y + 2; row < y + 13; row++)
      if (!GetPixel(x, row) && GetPixel(x, y + 1)) {
        *first = std::min(*first, x);
        *last = std::max(*last, x);
      }
}

TEST(Progress, WindowWidensForItsWholeTitle) {
  const char* title = "Processing kill commands in act file ...";
  UiScreen screen("");
  Progress* p = ProgressOpen(2, 169, 85, 3, 0, 1, title);
  ProgressStep(p, 1);
  int first, last;
  TitleTextColumns(85, &first, &last);
  EXPECT_GE(last - first + 1, TextWidth(FONT_MEDIUM, title) - 10) << "the whole title shows";
  // The bar stays where it was asked for: filled from x 169 to 468 inside its frame.
  EXPECT_EQ(GetPixel(167, 85 + 21), 0);
  // Size 3 makes 300 pixels, and 169 + 300 - 1 = 468. The pixels two columns beyond either end
  // must still be paper.
  EXPECT_EQ(GetPixel(169, 85 + 21), 1);
  EXPECT_EQ(GetPixel(468, 85 + 21), 1);
  EXPECT_EQ(GetPixel(470, 85 + 21), 0);
  ProgressClose(p);
  // A title longer than the screen is cut at its edges.
  std::string endless(100, 'x');
  p = ProgressOpen(2, 169, 85, 3, 0, 1, endless.c_str());
  TitleTextColumns(85, &first, &last);
  EXPECT_GT(first, 0);
  EXPECT_LT(last, SCREEN_WIDTH - 1);
  // This also catches a title that is not drawn at all, which would pass the two edge checks with
  // first at SCREEN_WIDTH and last at -1.
  EXPECT_GT(last - first, 600);
  ProgressClose(p);
}

TEST(Progress, EmptyRangeFillsAtItsOnlyValue) {
  UiScreen screen("");
  // Low and high are equal, so a share computed as value - low over high - low would divide by
  // zero.
  Progress* p = ProgressOpen(1, 169, 85, 1, 7, 7, "One");
  long before = ui_test::InkCount();
  ProgressStep(p, 7);
  EXPECT_GT(ui_test::InkCount(), before);
  ProgressClose(p);
}

int RefuseMemory(size_t) { return 0; }

TEST(Progress, NoWindowWithoutMemory) {
  UiScreen screen("");
  // An inked area around the window's place makes a partly drawn window visible in the frame
  // comparison.
  ClearArea(100, 50, 500, 150, 1);
  ui_test::Frame before = ui_test::CopyFrame();
  MemFailHandler previous = SetMemFailHandler(RefuseMemory);
  for (const char* fail : {"alloc:1", "alloc:2"}) {
    setenv("TVK_FAIL", fail, 1);
    FaultReset();
    EXPECT_EQ(ProgressOpen(2, 169, 85, 3, 0, 10, "x"), nullptr) << fail;
    EXPECT_EQ(ui_test::CopyFrame(), before) << fail << ": nothing drawn that could not be put back";
  }
  // The variable and the handler hold for the whole process and would otherwise carry over into
  // later tests.
  unsetenv("TVK_FAIL");
  FaultReset();
  SetMemFailHandler(previous);
}

TEST(Progress, MissingHandleIsAccepted) {
  UiScreen screen("");
  for (int y = 0; y < SCREEN_HEIGHT; y += 3) ClearArea(0, y, SCREEN_WIDTH - 1, y, 1);
  SetDrawMode(MODE_XOR);
  ui_test::Frame before = ui_test::CopyFrame();
  DrawState state = GetDrawState();
  ProgressStep(nullptr, 5);
  ProgressClose(nullptr);
  EXPECT_EQ(ui_test::CopyFrame(), before) << "nothing drawn";
  DrawState after = GetDrawState();
  EXPECT_TRUE(after.x == state.x && after.y == state.y && after.font == state.font && after.colour == state.colour &&
              after.mode == state.mode && after.lineStyle == state.lineStyle &&
              memcmp(after.fill, state.fill, sizeof state.fill) == 0)
      << "the drawing state is untouched";
  EXPECT_TRUE(screen.Events("progress").empty()) << "no progress window in the transcript";
}

TEST(Progress, ScreenAndDrawingStateComeBack) {
  UiScreen screen("");
  for (int y = 0; y < SCREEN_HEIGHT; y += 4) ClearArea(0, y, SCREEN_WIDTH - 1, y, 1);
  SetDrawMode(MODE_XOR);
  SetColour(0);
  ui_test::Frame before = ui_test::CopyFrame();
  // A bar of size 4 from x 600 would end at 999, so saving and restoring have to cope with a
  // window that is partly off the screen.
  Progress* p = ProgressOpen(2, 600, 190, 4, 0, 3, "Off the edge");
  ProgressStep(p, 1);
  EXPECT_NE(ui_test::CopyFrame(), before);
  ProgressClose(p);
  EXPECT_EQ(ui_test::CopyFrame(), before);
  EXPECT_EQ(GetDrawState().mode, MODE_XOR);
  EXPECT_EQ(GetDrawState().colour, 0);
}

}  // namespace
