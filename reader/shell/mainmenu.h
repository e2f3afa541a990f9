// The main screen, its menu bar and keys, and the area dispatch.
#pragma once

void MainMenuLoop();
int RunMode(int area, bool atStartUp);
void DrawMainScreen();
