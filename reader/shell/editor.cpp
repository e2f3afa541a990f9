// The external editor: runs the configured editor on a file outside graphics
// mode, offers to resume editing, and comes back to graphics mode.
#include "reader/shell/editor.h"

#include <cstdio>

#include "kit/dos.h"
#include "kit/screen/graphics.h"
#include "kit/screen/prompt.h"
#include "reader/shell/settings.h"
#include "reader/shell/shutdown.h"
#include "reader/shell/utils.h"

namespace {

enum { COMMAND_SIZE = 2048 };

void ShowEditorNotSet() {
  ShowPromptKeys(nullptr, "OK");
  PromptBox("Editor", "|Editor variable not set|in configuration file.|", nullptr, "  OK  ");
  DrawStandingKeys();
}

// "%s %s" with the editor setting and the file's host path quoted for the shell.
int BuildEditorCommand(const char* path, char* command) {
  char host[1024], quoted[1100];
  if (DosHostPath(path, host, sizeof host) != 0) return -1;
  if (DosShellQuote(host, quoted, sizeof quoted) != 0) return -1;
  int n = snprintf(command, COMMAND_SIZE, "%s %s", Settings.editor, quoted);
  return n > 0 && n < COMMAND_SIZE ? 0 : -1;
}

}  // namespace

int RunEditor(const char* path) {
  if (!Settings.editor) {
    ShowEditorNotSet();
    return -1;
  }
  char command[COMMAND_SIZE];
  if (BuildEditorCommand(path, command) != 0) {
    ShowFileError("open", path);
    return -1;
  }
  do {
    GraphicsEnd();
    DosSystem(command);  // the editor's own failures are not detected
    RestoreGraphics();
  } while (Settings.resume && AskYesNo("Resume editing?"));
  DrawStandingKeys();
  return 0;
}
