// The display back ends behind the frame buffer: "sdl" (a window, scaled by
// $TVK_SCALE, with the host keyboard), "terminal" (the screen's text cells
// through ncursesw, with the terminal's keys) and "headless" (no window; keys
// come from the key script). graphics.cpp chooses one and dispatches to it.
#pragma once

#include <string>

enum DisplayKind { DISPLAY_NONE, DISPLAY_HEADLESS, DISPLAY_SDL, DISPLAY_TERMINAL };

// The back end in use (DISPLAY_NONE outside graphics mode).
DisplayKind DisplayCurrent();
// True when keys come from the window or terminal rather than from the key script.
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

int TerminalOpen(std::string* error);  // 0, or -1 with the reason
// Leaves the terminal as it was (for the editor); TerminalOpen comes back.
void TerminalClose();
void TerminalShow(bool force);
unsigned TerminalWaitKey();
// Key code of a terminal key: an ncurses key code (isKeyCode), or a character
// (Latin-1; with alt, the key came after Esc). 0 for keys that deliver nothing.
unsigned TerminalTranslateKey(int code, bool isKeyCode, bool alt);
