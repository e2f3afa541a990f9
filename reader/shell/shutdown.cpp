// The reader's single exit path (ReaderExit), graphics mode entered again
// after an external program (RestoreGraphics), and the spool lock: whether
// this run holds it, taking it at start-up and removing it at exit.
#include "reader/shell/shutdown.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/dos.h"
#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "kit/screen/prompt.h"
#include "reader/shell/entries.h"
#include "reader/shell/settings.h"
#include "reader/shell/utils.h"

namespace {

const unsigned char GREY_PATTERN[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

bool HoldsLock = false;
bool GraphicsShown = false;  // graphics mode came up in a window at least once

void ReleaseLock() {
  if (!HoldsLock) return;
  char path[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_LOCK, nullptr);
  if (path[0]) DosRemove(path);
  HoldsLock = false;
}

bool HeadlessDisplay() {
  const char* display = getenv("TVK_DISPLAY");
  return display && strcmp(display, "headless") == 0;
}

// The fixed message, then the kit's reason in words (how to get a display).
[[noreturn]] void GraphicsFailed() {
  static char message[512];
  snprintf(message, sizeof message, "HPx00LX? CGAGRAPH.COM?\r\n%s", DisplayUnavailableMessage());
  ReaderExit(message, 1);
}

}  // namespace

int TakeLock() {
  char path[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_LOCK, nullptr);
  if (path[0] && DosCreateNew(path) == 0) {
    HoldsLock = true;
    return 0;
  }
  ShowPromptKeys("Cancel", "OK");
  int r = PromptBox("Tvk Locked!", "TVK Data files are being used|by another active program.|Continue TVK?", nullptr,
                    "  OK  | Cancel ");
  DrawStandingKeys();
  HoldsLock = r == 0 || r == -1;
  return HoldsLock ? 0 : -1;
}

void SetRunDrawingState() {
  SetLineStyle(0xFFFF);
  SetDrawMode(MODE_REPLACE);
  SetFillPattern(GREY_PATTERN);
}

void RestoreGraphics() {
  if (GraphicsStart() != 0) GraphicsFailed();
  GraphicsShown = !HeadlessDisplay();
  // Graphics mode starts with the kit's defaults; put back the run's font and pattern.
  if (Settings.font != 0) SelectFont(Settings.font);
  SetRunDrawingState();
  SetKeyLabels(nullptr);
  DrawTitle(ProgramTitle, nullptr, false);
  DrawStandingKeys();
}

void ReaderExit(const char* message, int code) {
  GraphicsEnd();
  if (code != 0 && message) {
    printf("\r\nFATAL:\r\n%s\r\n", message);
    fflush(stdout);
    if (GraphicsShown) sleep(2);  // let the text be read after the window closes
  }
  if (code >= 0) ReleaseLock();
  FreeReaderSettings();
  KitExit(code);
}
