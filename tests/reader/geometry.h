// The reader's default screen geometry with the 8x8 font, for tests of the
// screens: 80 characters fill a line, 17 lines a page.
#pragma once

#include "kit/screen/graphics.h"
#include "reader/shell/settings.h"

inline void UseDefaultGeometry() {
  Settings.width = 639;
  Settings.height = 199;
  Settings.leftgap = Settings.rightgap = 0;
  Settings.topgap = 11;
  Settings.bottomgap = 11;
  Settings.linegap = 2;
  Settings.font = FONT_SMALL;
  Settings.pitch = 10;
}
