// Graphics mode entered again (after the editor) keeps the run's font, draw
// mode and grey fill pattern rather than the kit's start-up defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kit/screen/graphics.h"
#include "reader/shell/settings.h"
#include "reader/shell/shutdown.h"

namespace {

TEST(RestoreGraphics, PutsBackTheRunsFontAndGreyPattern) {
  setenv("TVK_DISPLAY", "headless", 1);
  Settings.font = FONT_SMALL;
  Settings.width = 639;
  RestoreGraphics();
  SetFillPattern((const unsigned char*)"\xff\xff\xff\xff\xff\xff\xff\xff");
  SelectFont(FONT_LARGE);
  GraphicsEnd();
  RestoreGraphics();
  DrawState state = GetDrawState();
  EXPECT_EQ(state.font, FONT_SMALL);
  EXPECT_EQ(state.mode, MODE_REPLACE);
  const unsigned char grey[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  EXPECT_EQ(memcmp(state.fill, grey, 8), 0);
  GraphicsEnd();
  Settings.font = 0;
}

}  // namespace
