// The SDL2 back end: a window showing the frame scaled by $TVK_SCALE (default
// 2), and the host keyboard translated to PC scan codes and characters (US
// layout). The palmtop's own keys: F11 zoom (0xD0), F12 menu (0xC8),
// Shift-F12 or the Menu key the second menu key (0xFE), Pause or Ctrl-F12
// leave at once (0xFF); closing the window also sends 0xFF.
#include <SDL.h>

#include <cstdlib>

#include "kit/screen/display.h"
#include "kit/screen/frame.h"
#include "kit/screen/keys.h"
#include "kit/screen/keyscript.h"

namespace {

// SdlOpen sets these three and SdlClose clears them; a null g_texture makes SdlShow do nothing,
// and a null g_renderer makes SdlReadBack fail.
SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
// Staging copy of the frame, rows packed without gaps: SdlShow expands g_frame into it before
// uploading it to the texture.
uint32_t g_pixels[SCREEN_HEIGHT * SCREEN_WIDTH];

// Ink has to stay pure black and paper anything else, because SdlReadBack recognises ink by its
// colour bits being zero.
const uint32_t kInk = 0xFF000000u;
const uint32_t kPaper = 0xFFFFFFFFu;

// Whole factors 1 to 8 are accepted. Since atoi gives 0 for text that is not a number, "abc", "0"
// and "9" all fall back to 2, while "3x" gives 3.
int WindowScale() {
  const char* s = getenv("TVK_SCALE");
  int scale = s && *s ? atoi(s) : 2;
  return scale >= 1 && scale <= 8 ? scale : 2;
}

// The US character keys by SDL scancode: plain and shifted characters.
struct CharKey {
  SDL_Scancode sdl;
  // The plain character is also what TableKey passes to UsScanCode, so the shifted one shares its
  // scan code.
  char plain, shifted;
};
const CharKey kCharKeys[] = {
    {SDL_SCANCODE_1, '1', '!'},
    {SDL_SCANCODE_2, '2', '@'},
    {SDL_SCANCODE_3, '3', '#'},
    {SDL_SCANCODE_4, '4', '$'},
    {SDL_SCANCODE_5, '5', '%'},
    {SDL_SCANCODE_6, '6', '^'},
    {SDL_SCANCODE_7, '7', '&'},
    {SDL_SCANCODE_8, '8', '*'},
    {SDL_SCANCODE_9, '9', '('},
    {SDL_SCANCODE_0, '0', ')'},
    {SDL_SCANCODE_MINUS, '-', '_'},
    {SDL_SCANCODE_EQUALS, '=', '+'},
    {SDL_SCANCODE_LEFTBRACKET, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, ']', '}'},
    {SDL_SCANCODE_SEMICOLON, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, '\'', '"'},
    {SDL_SCANCODE_GRAVE, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, '\\', '|'},
    {SDL_SCANCODE_NONUSBACKSLASH, '\\', '|'},
    {SDL_SCANCODE_COMMA, ',', '<'},
    {SDL_SCANCODE_PERIOD, '.', '>'},
    {SDL_SCANCODE_SLASH, '/', '?'},
    {SDL_SCANCODE_SPACE, ' ', ' '},
};

// Keys with a fixed code whatever the modifiers (besides those handled below).
struct FixedKey {
  SDL_Scancode sdl;
  unsigned key;
};
const FixedKey kFixedKeys[] = {
    {SDL_SCANCODE_ESCAPE, KeyCode(SCAN_ESC, 0x1B)},     {SDL_SCANCODE_RETURN, KeyCode(SCAN_ENTER, 0x0D)},
    {SDL_SCANCODE_KP_ENTER, KeyCode(SCAN_ENTER, 0x0D)}, {SDL_SCANCODE_BACKSPACE, KeyCode(SCAN_BACKSPACE, 0x08)},
    {SDL_SCANCODE_F11, KeyCode(SCAN_ZOOM, 0)},          {SDL_SCANCODE_APPLICATION, KeyCode(SCAN_MENU2, 0)},
    {SDL_SCANCODE_PAUSE, KeyCode(SCAN_SPECIAL, 0)},     {SDL_SCANCODE_KP_DIVIDE, KeyCode(0x35, '/')},
    {SDL_SCANCODE_KP_MULTIPLY, KeyCode(0x37, '*')},     {SDL_SCANCODE_KP_MINUS, KeyCode(0x4A, '-')},
    {SDL_SCANCODE_KP_PLUS, KeyCode(0x4E, '+')},
};

// Cursor keys: scan code alone, and with Ctrl (0 = same as alone).
struct CursorKey {
  SDL_Scancode sdl;
  unsigned char scan, ctrlScan;
};
const CursorKey kCursorKeys[] = {
    {SDL_SCANCODE_HOME, SCAN_HOME, 0x77},   {SDL_SCANCODE_UP, SCAN_UP, 0},
    {SDL_SCANCODE_PAGEUP, SCAN_PGUP, 0x84}, {SDL_SCANCODE_LEFT, SCAN_LEFT, 0x73},
    {SDL_SCANCODE_RIGHT, SCAN_RIGHT, 0x74}, {SDL_SCANCODE_END, SCAN_END, 0x75},
    {SDL_SCANCODE_DOWN, SCAN_DOWN, 0},      {SDL_SCANCODE_PAGEDOWN, SCAN_PGDN, 0x76},
    {SDL_SCANCODE_INSERT, SCAN_INS, 0},     {SDL_SCANCODE_DELETE, SCAN_DEL, 0},
};

// The keypad: cursor scan code, and the character it gives with NumLock.
struct PadKey {
  SDL_Scancode sdl;
  unsigned char scan;
  char digit;
};
const PadKey kPadKeys[] = {
    {SDL_SCANCODE_KP_7, SCAN_HOME, '7'}, {SDL_SCANCODE_KP_8, SCAN_UP, '8'},       {SDL_SCANCODE_KP_9, SCAN_PGUP, '9'},
    {SDL_SCANCODE_KP_4, SCAN_LEFT, '4'}, {SDL_SCANCODE_KP_5, 0x4C, '5'},          {SDL_SCANCODE_KP_6, SCAN_RIGHT, '6'},
    {SDL_SCANCODE_KP_1, SCAN_END, '1'},  {SDL_SCANCODE_KP_2, SCAN_DOWN, '2'},     {SDL_SCANCODE_KP_3, SCAN_PGDN, '3'},
    {SDL_SCANCODE_KP_0, SCAN_INS, '0'},  {SDL_SCANCODE_KP_PERIOD, SCAN_DEL, '.'},
};

// Relies on SDL numbering A to Z consecutively. Alt is tested before Ctrl, so Ctrl-Alt gives the
// Alt code with character 0. Ctrl keeps the low five bits: Ctrl-C is 0x63 & 0x1F = 3. Shift and
// Caps Lock cancel each other, so both together give the small letter.
unsigned LetterKey(int sc, bool shift, bool ctrl, bool alt, bool caps) {
  char lower = char('a' + (sc - SDL_SCANCODE_A));
  unsigned scan = UsScanCode((unsigned char)lower);
  if (alt) return KeyCode(scan, 0);
  if (ctrl) return KeyCode(scan, lower & 0x1F);
  return KeyCode(scan, (unsigned char)(shift != caps ? lower - 'a' + 'A' : lower));
}

// Searches the four tables by scancode; a key found in none of them gives 0, which SdlWaitKey
// skips.
unsigned TableKey(int sc, bool shift, bool ctrl, bool alt, bool num) {
  for (const FixedKey& k : kFixedKeys)
    if (k.sdl == sc) return k.key;
  for (const CharKey& k : kCharKeys) {
    if (k.sdl != sc) continue;
    unsigned scan = UsScanCode((unsigned char)k.plain);
    // Alt or Ctrl drops the character but keeps the scan code, so Ctrl-2 and Alt-2 come out the
    // same.
    return KeyCode(scan, alt || ctrl ? 0 : (unsigned char)(shift ? k.shifted : k.plain));
  }
  for (const CursorKey& k : kCursorKeys)
    if (k.sdl == sc) return KeyCode(ctrl && k.ctrlScan ? k.ctrlScan : k.scan, 0);
  for (const PadKey& k : kPadKeys)
    if (k.sdl == sc) return KeyCode(k.scan, num && !shift ? (unsigned char)k.digit : 0);
  return 0;
}

}  // namespace

// Works on SDL scancodes, which name key positions, so the host's own layout does not matter.
// Letters, F1 to F10, F12 and Tab are settled here because their modifiers need special treatment;
// the rest goes to the tables.
unsigned SdlTranslateKey(int sc, int mod) {
  bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
  bool caps = mod & KMOD_CAPS, num = mod & KMOD_NUM;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return LetterKey(sc, shift, ctrl, alt, caps);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return FunctionKeyCode(sc - SDL_SCANCODE_F1, shift, ctrl, alt);
  // Ctrl is tested first, so Ctrl-Shift-F12 also leaves at once.
  if (sc == SDL_SCANCODE_F12) return KeyCode(ctrl ? SCAN_SPECIAL : shift ? SCAN_MENU2 : SCAN_MENU, 0);
  // Shift-Tab differs from Tab only in its zero character.
  if (sc == SDL_SCANCODE_TAB) return shift ? KeyCode(SCAN_TAB, 0) : KeyCode(SCAN_TAB, 0x09);
  return TableKey(sc, shift, ctrl, alt, num);
}

// Set once the window was closed: every later read of this window leaves too,
// so that each screen the program is in gives way in turn until it ends.
static bool g_quitRequested = false;

// Each step runs only if the one before it succeeded, so a single test of g_texture at the end
// catches any failure. The error text is copied before SdlClose, whose own SDL calls could change
// it.
int SdlOpen(std::string* error) {
  g_quitRequested = false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return -1;
  }
  // Must come before the texture is created, which is when SDL reads it. Nearest-pixel scaling
  // keeps each frame pixel a solid block of ink or paper.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  int scale = WindowScale();
  g_window = SDL_CreateWindow("Tolvek", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                              SCREEN_HEIGHT * scale, 0);
  if (g_window) g_renderer = SDL_CreateRenderer(g_window, -1, 0);
  // Second try with the software renderer, for hosts where the default choice cannot be created.
  if (g_window && !g_renderer) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
  if (g_renderer) {
    // Drawing is now measured in frame pixels and SDL enlarges it to the window.
    SDL_RenderSetLogicalSize(g_renderer, SCREEN_WIDTH, SCREEN_HEIGHT);
    g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                  SCREEN_HEIGHT);
  }
  if (!g_texture) {
    *error = SDL_GetError();
    SdlClose();
    return -1;
  }
  SDL_StopTextInput();
  // Forced, because a new window needs its first picture even when g_frameDirty is false.
  SdlShow(true);
  return 0;
}

// Copes with a partly finished SdlOpen, since each handle is tested first. The texture goes before
// the renderer that owns it, and the renderer before its window.
void SdlClose() {
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  if (g_window) SDL_DestroyWindow(g_window);
  g_texture = nullptr;
  g_renderer = nullptr;
  g_window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

void SdlShow(bool force) {
  if (!g_texture || (!force && !g_frameDirty)) return;
  for (int y = 0; y < SCREEN_HEIGHT; y++)
    for (int x = 0; x < SCREEN_WIDTH; x++) g_pixels[y * SCREEN_WIDTH + x] = g_frame[y][x] ? kInk : kPaper;
  SDL_UpdateTexture(g_texture, nullptr, g_pixels, SCREEN_WIDTH * sizeof(uint32_t));
  // The back buffer's contents are undefined after a present, so each frame is drawn whole.
  SDL_RenderClear(g_renderer);
  SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
  SDL_RenderPresent(g_renderer);
  g_frameDirty = false;
}

unsigned SdlWaitKey() {
  if (g_quitRequested) return KeyCode(SCAN_SPECIAL, 0);
  // Draws pending changes before blocking, so the effect of the previous key is visible while
  // waiting.
  SdlShow(false);
  SDL_Event e;
  while (SDL_WaitEvent(&e)) {
    // Closing the window posts SDL_QUIT once (so does SIGINT or SIGTERM).
    if (e.type == SDL_QUIT) {
      g_quitRequested = true;
      return KeyCode(SCAN_SPECIAL, 0);
    }
    // The window may have been uncovered or restored, so it is redrawn even though the frame is
    // unchanged.
    if (e.type == SDL_WINDOWEVENT) SdlShow(true);
    if (e.type == SDL_KEYDOWN) {
      unsigned key = SdlTranslateKey(e.key.keysym.scancode, e.key.keysym.mod);
      // A modifier pressed alone translates to 0 and the wait goes on.
      if (key) return key;
    }
  }
  return KeyCode(SCAN_SPECIAL, 0);  // the event queue broke down: leave
}

// The caller provides SCREEN_WIDTH * SCREEN_HEIGHT bytes, written only when the read succeeds.
// Each frame pixel is sampled at the top-left corner of its block: at scale 2, pixel (3, 1) comes
// from window pixel (6, 2).
int SdlReadBack(unsigned char* pixels) {
  if (!g_renderer) return -1;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(g_renderer, &w, &h);
  // A smaller output would make a scale factor 0 and sample the same row or column throughout.
  if (w < SCREEN_WIDTH || h < SCREEN_HEIGHT) return -1;
  uint32_t* out = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * size_t(w) * h));
  if (!out) return -1;
  int r = SDL_RenderReadPixels(g_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out, w * 4);
  int scaleX = w / SCREEN_WIDTH, scaleY = h / SCREEN_HEIGHT;
  for (int y = 0; r == 0 && y < SCREEN_HEIGHT; y++)
    for (int x = 0; x < SCREEN_WIDTH; x++)
      pixels[y * SCREEN_WIDTH + x] = (out[size_t(y * scaleY) * w + x * scaleX] & 0xFFFFFF) == 0;
  free(out);
  return r == 0 ? 0 : -1;
}
