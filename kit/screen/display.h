// The display back ends behind the frame buffer: "sdl" (a window, scaled by
// $TVK_SCALE, with the host keyboard) and "headless" (no window; keys come from
// the key script). graphics.cpp chooses one and dispatches to it.
#pragma once

#include <string>

enum DisplayKind { DISPLAY_NONE, DISPLAY_HEADLESS, DISPLAY_SDL };

// The back end in use (DISPLAY_NONE outside graphics mode).
DisplayKind DisplayCurrent();
// True when keys come from the window rather than from the key script.
bool DisplayHasKeyboard();
// Shows the frame when it changed.
void DisplayShow();
// Shows the frame, then waits for the next key of the window.
unsigned DisplayWaitKey();

int HeadlessOpen(std::string* error);
void HeadlessClose();

int SdlOpen(std::string* error);  // 0, or -1 with the reason
void SdlClose();
void SdlShow(bool force);
unsigned SdlWaitKey();
// Key code (scan << 8 | character) of a host key with its modifiers (SDL
// scancode and SDL_Keymod values), or 0 for keys that deliver nothing.
unsigned SdlTranslateKey(int scancode, int modifiers);
// Reads back what the window shows, one byte per pixel (1 ink), for tests.
int SdlReadBack(unsigned char* pixels);
