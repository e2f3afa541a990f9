// The main screen: the centred address, the menu bar with its pull-downs, the
// function keys and their commands, the About box, and RunMode, which opens one
// area and alternates between its group list, article list and viewer.
#include "reader/shell/mainmenu.h"

#include <cstdio>

#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/menu.h"
#include "kit/screen/prompt.h"
#include "reader/reading/lists.h"
#include "reader/reading/viewer.h"
#include "reader/shell/replies.h"
#include "reader/shell/startup.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"

namespace {

enum Command {
  CMD_NONE = 0,
  CMD_EXIT = 1,
  CMD_REPLIES = 6,
  CMD_EDIT_ACT = 7,
  CMD_ZOOM = 16,
  CMD_MAIL_MESSAGE = 18,
  CMD_POST_ARTICLE = 19,
  CMD_FOLDER = 26,
  CMD_NEWS = 27,
  CMD_ABOUT = 32,
  CMD_IMPORT = 33,
  CMD_DEL_NEWS = 34,
  CMD_DEL_REPLIES = 35,
  CMD_LEAVE_AT_ONCE = 1000,  // scan code 0xFF: out of the loop without a command
};

MenuItem FileItems[] = {
    {"&News/mail      F1", ITEM_COMMAND, CMD_NEWS, nullptr},
    {"&Folder         F2", ITEM_COMMAND, CMD_FOLDER, nullptr},
    {"&Replies        F3", ITEM_COMMAND, CMD_REPLIES, nullptr},
    {"&Import         F9", ITEM_COMMAND, CMD_IMPORT, nullptr},
    {"&Del. news", ITEM_COMMAND, CMD_DEL_NEWS, nullptr},
    {"D&el. replies", ITEM_COMMAND, CMD_DEL_REPLIES, nullptr},
    {"E&xit           F10", ITEM_COMMAND, CMD_EXIT, nullptr},
};
Menu FileMenu = {MENU_LEFTRIGHT, 0, 0, 7, 7, FileItems};

MenuItem MessageItems[] = {
    {"&Mail message   F5", ITEM_COMMAND, CMD_MAIL_MESSAGE, nullptr},
    {"&Post article   F6", ITEM_COMMAND, CMD_POST_ARTICLE, nullptr},
};
Menu MessageMenu = {MENU_LEFTRIGHT, 0, 0, 2, 2, MessageItems};

MenuItem BarItems[] = {
    {"&File", ITEM_SUBMENU, 0, &FileMenu},
    {"M&essage", ITEM_SUBMENU, 0, &MessageMenu},
    {"&About", ITEM_COMMAND, CMD_ABOUT, nullptr},
    {"&Quit", ITEM_COMMAND, CMD_EXIT, nullptr},
};
Menu MenuBar = {MENU_HORIZONTAL | MENU_STRETCH, 0, 0, 4, 4, BarItems};

const char* const MainLabels[10] = {"News", "Folders", "Replies", "EditAct", "Mail",
                                    "Post", "About",   nullptr,   "Import",  "Exit"};

const char ABOUT_TEXT[] =
    "|Offline news and mail reader"
    "|Copyright (C) 2026 the Tolvek developers."
    "|Screen and DOS kit: Copyright (C) 2026"
    "|the Tolvek developers."
    "||This program comes with ABSOLUTELY NO WARRANTY,"
    "|to the extent permitted by law.|";

// The key table of the main screen, by scan code.
int CommandForKey(int scan, int character) {
  switch (scan) {
    case SCAN_F1: return CMD_NEWS;
    case SCAN_F2: return CMD_FOLDER;
    case SCAN_F3: return CMD_REPLIES;
    case SCAN_F4: return CMD_EDIT_ACT;
    case SCAN_F5: return CMD_MAIL_MESSAGE;
    case SCAN_F6: return CMD_POST_ARTICLE;
    case SCAN_F7: return CMD_ABOUT;
    case SCAN_F9: return CMD_IMPORT;
    case SCAN_F10:
    case SCAN_ESC:
    case 0x10: return CMD_EXIT;  // the Q key, any shift state
    case 0x32:                   // the M key, any shift state
    case SCAN_MENU:
    case SCAN_MENU2:
      if (character == 0x1E) return CMD_ABOUT;
      if (character == 0x10) return CMD_EXIT;
      return MenuRun(&MenuBar, 0, 10);
    case SCAN_ZOOM: return CMD_ZOOM;
    case SCAN_SPECIAL: return CMD_LEAVE_AT_ONCE;
    default: return CMD_NONE;
  }
}

void ShowAbout() { PromptBox(ProgramTitle, ABOUT_TEXT, nullptr, " OK "); }

void EditActionFile() {
  char path[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_ACTION);
  RunEditor(path);
}

void AskDeleteNews() {
  if (AskYesNo("Delete news ?")) DeleteNews(true);
}

void RunCommand(int command) {
  switch (command) {
    case CMD_REPLIES: RunMode(AreaReplies, false); break;
    case CMD_EDIT_ACT: EditActionFile(); break;
    case CMD_ZOOM: SetZoom(-1); break;
    case CMD_MAIL_MESSAGE: break;  // the composer writes a new mail message here
    case CMD_POST_ARTICLE: break;  // the composer writes a new news article here
    case CMD_FOLDER: RunMode(AreaFolders, false); break;
    case CMD_NEWS: RunMode(AreaNews, false); break;
    case CMD_ABOUT: ShowAbout(); break;
    case CMD_IMPORT: break;  // the import with no preset group runs here
    case CMD_DEL_NEWS: AskDeleteNews(); break;
    case CMD_DEL_REPLIES: DeleteAllReplies(); break;
    default: break;  // -1 from a menu left with Esc, and unknown codes
  }
}

// Alternates between the current group's article list and the viewer.
void RunArticles() {
  while (ArticleListScreen() >= 0) ArticleViewer();
}

}  // namespace

void DrawMainScreen() {
  char address[256];
  snprintf(address, sizeof address, "%s@%s", Settings.user, Settings.host);
  SetColour(1);
  ClearTextArea();
  int w = TextWidth(Settings.font, address);
  int x = (Settings.width - w) / 2;
  int y = (Settings.height - Settings.pitch) / 2;
  DrawFontText(x, y, MODE_TRANSPARENT, Settings.font, address);
  InvertArea(x - 1, y - 2, x + w + 1, y + Settings.pitch);  // white on black
}

int RunMode(int area, bool atStartUp) {
  Store.area = area;
  ResetListStates();
  Store.selectedGroup = -1;
  Store.currentGroup = nullptr;
  Settings.groupName[0] = '\0';
  if (LoadArea(atStartUp) != 0) return -1;
  while (GroupListScreen() >= 0) {
    ArticleListState.selected = ArticleListState.top = -1;  // each group's list opens afresh
    Store.currentArticleIndex = -1;
    Store.currentArticle = nullptr;
    if (OpenGroup() != 0) return -1;  // the store has been released already
    RunArticles();
    CloseGroupText();
  }
  CloseStore(true);
  return 0;
}

void MainMenuLoop() {
  for (;;) {
    ResetStore();
    DrawMainScreen();
    DrawTitle(nullptr, nullptr, true);
    SetKeyLabels(MainLabels);
    DrawStandingKeys();
    int character = 0;
    int scan = ReadKeyCode(&character);
    int command = CommandForKey(scan, character);
    if (command == CMD_EXIT || command == CMD_LEAVE_AT_ONCE) return;
    RunCommand(command);
  }
}
