// tvk, the full-screen reader: start-up, the main menu, and the single exit path.
#include <cstring>

#include "reader/shell/mainmenu.h"
#include "reader/shell/settings.h"
#include "reader/shell/shutdown.h"
#include "reader/shell/startup.h"
#include "store/records.h"

int main() {
  strncat(ProgramTitle, kVersion, PROGRAM_TITLE_SIZE - 1 - strlen(ProgramTitle));
  int r = ReaderStartUp();
  if (r == 0) MainMenuLoop();
  ReaderExit(nullptr, r);
}
