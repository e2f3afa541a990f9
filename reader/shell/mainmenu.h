// The main screen, its menu bar and keys, and the area dispatch.
#pragma once

void MainMenuLoop();
int RunMode(int area, bool atStartUp);
void DrawMainScreen();

// The main screen's key table: the command code of a key (0 for none), or one
// of these two.
enum {
  MAIN_KEY_MENU = -100,           // run the menu bar and take its command
  MAIN_KEY_LEAVE_AT_ONCE = -101,  // out of the loop without a command
};
int MainKeyCommand(int scan, int character);
