// Graphics mode: choosing the back end from $TVK_DISPLAY, entering and leaving
// graphics mode (with $CGAGRAPH run on leaving), and leaving it on every exit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/dos.h"
#include "kit/mem.h"
#include "kit/screen/cells.h"
#include "kit/screen/display.h"
#include "kit/screen/frame.h"
#include "kit/screen/transcript.h"

namespace {

// Keeps track of which back end is open and sends display calls to it. GraphicsStart chooses a
// back end from the environment, resets the frame and drawing state and opens the display;
// GraphicsEnd closes it, also from the exit hook. g_display stays DISPLAY_NONE unless an open
// succeeded, and the other calls decide by it.
DisplayKind g_display = DISPLAY_NONE;
// Why the last start failed; cleared when a display opens.
std::string g_unavailable;
bool g_exitHookSet = false;

const char kNoDisplay[] =
    "No display found. Run tvk in a graphical session (DISPLAY or WAYLAND_DISPLAY set) "
    "or in a terminal, or set TVK_DISPLAY=headless to run without a window (keys from TVK_KEYS).";

// The back end asked for, or DISPLAY_NONE with the reason in g_unavailable.
DisplayKind ChooseDisplay() {
  const char* wanted = getenv("TVK_DISPLAY");
  if (wanted && *wanted) {
    if (strcmp(wanted, "sdl") == 0) return DISPLAY_SDL;
    if (strcmp(wanted, "headless") == 0) return DISPLAY_HEADLESS;
    if (strcmp(wanted, "terminal") == 0) return DISPLAY_TERMINAL;
    g_unavailable = std::string("TVK_DISPLAY must be \"sdl\", \"terminal\" or \"headless\", not \"") + wanted + "\".";
    return DISPLAY_NONE;
  }
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  if ((x11 && *x11) || (wayland && *wayland)) return DISPLAY_SDL;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return DISPLAY_TERMINAL;
  g_unavailable = kNoDisplay;
  return DISPLAY_NONE;
}

void GraphicsExitHook(int status) {
  (void)status;
  GraphicsEnd();
}

void ResetScreen() {
  memset(g_frame, 0, sizeof g_frame);
  g_frameDirty = true;
  CellsReset();
  g_state = DrawState{0, 0, FONT_MEDIUM, 1, MODE_REPLACE, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
}

void CloseDisplay() {
  if (g_display == DISPLAY_SDL)
    SdlClose();
  else if (g_display == DISPLAY_TERMINAL)
    TerminalClose();
  else if (g_display == DISPLAY_HEADLESS)
    HeadlessClose();
  g_display = DISPLAY_NONE;
}

}  // namespace

int GraphicsStart() {
  DisplayKind kind = ChooseDisplay();
  if (kind == DISPLAY_NONE) return -1;
  if (kind != DISPLAY_TERMINAL) g_screenHeight = SCREEN_HEIGHT;  // the terminal sets its own
  ResetScreen();
  if (kind == g_display) {  // already on: a fresh screen in the same window
    DisplayShow();
    return 0;
  }
  CloseDisplay();
  std::string error;
  int r = kind == DISPLAY_SDL        ? SdlOpen(&error)
          : kind == DISPLAY_TERMINAL ? TerminalOpen(&error)
                                     : HeadlessOpen(&error);
  if (r != 0) {
    g_unavailable =
        (kind == DISPLAY_TERMINAL ? "Cannot use the terminal: " : "Cannot open the display window: ") + error;
    return -1;
  }
  g_display = kind;
  g_unavailable.clear();
  TranscriptActive();  // opens the transcript before the first event
  if (!g_exitHookSet) KitOnExit(GraphicsExitHook);
  g_exitHookSet = true;
  return 0;
}

void GraphicsEnd() {
  // Makes a repeated call harmless: the exit hook after an explicit end neither closes again nor
  // reruns CGAGRAPH.
  if (g_display == DISPLAY_NONE) return;
  CloseDisplay();
  const char* program = getenv("CGAGRAPH");
  if (program && *program) DosSystem(program);
}

bool GraphicsActive() { return g_display != DISPLAY_NONE; }

const char* DisplayUnavailableMessage() { return g_unavailable.empty() ? kNoDisplay : g_unavailable.c_str(); }

void GraphicsFlush() { DisplayShow(); }

DisplayKind DisplayCurrent() { return g_display; }

bool DisplayHasKeyboard() { return g_display == DISPLAY_SDL || g_display == DISPLAY_TERMINAL; }

void DisplayShow() {
  if (g_display == DISPLAY_SDL) SdlShow(false);
  if (g_display == DISPLAY_TERMINAL) TerminalShow(false);
}

unsigned DisplayWaitKey() {
  if (g_display == DISPLAY_SDL) return SdlWaitKey();
  return g_display == DISPLAY_TERMINAL ? TerminalWaitKey() : 0;
}
