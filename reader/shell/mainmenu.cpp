// The main screen: the centred address, the menu bar with its pull-downs, the
// function keys and their commands, the About box, and RunMode, which opens one
// area and alternates between its group list, article list and viewer.
#include "reader/shell/mainmenu.h"

#include <cstdio>

#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/menu.h"
#include "kit/screen/prompt.h"
#include "reader/reading/import.h"
#include "reader/reading/lists.h"
#include "reader/reading/viewer.h"
#include "reader/shell/editor.h"
#include "reader/shell/replies.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "reader/writing/composer.h"

namespace {

// Keys and menu items meet in one set of command codes, which RunCommand turns into calls.
// MainMenuLoop redraws the screen, reads a key and has MainKeyCode look it up or take a code from
// the menu bar. Reading commands go on to RunMode, which works on the shared Store: it enters the
// area, loads it, loops over the lists and viewer, then saves and frees it. The loop empties Store
// before each key, so a command starts without a loaded area.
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
// Both 7s equal the number of rows in FileItems; keep them in step when a row is added or removed,
// as with the 2s and 4s of the other menus.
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

// One label per function key, F1 first. The eighth is nullptr because MainKeys binds nothing to
// F8.
const char* const MainLabels[10] = {"News", "Folders", "Replies", "EditAct", "Mail",
                                    "Post", "About",   nullptr,   "Import",  "Exit"};

// ShowAbout passes this as PromptBox's format string, so a literal percent sign would have to be
// doubled.
const char ABOUT_TEXT[] =
    "|Offline news and mail reader"
    "|Copyright (C) 2026 the Tolvek developers."
    "|Screen and DOS kit: Copyright (C) 2026"
    "|the Tolvek developers."
    "||This program comes with ABSOLUTELY NO WARRANTY,"
    "|to the extent permitted by law.|";

// The main screen's keys. The menu keys give the About box or Exit for two
// characters and run the menu bar for every other one.
const KeyBinding MainKeys[] = {
    {SCAN_F1, 0, 0, CMD_NEWS},         {SCAN_F2, 0, 0, CMD_FOLDER},
    {SCAN_F3, 0, 0, CMD_REPLIES},      {SCAN_F4, 0, 0, CMD_EDIT_ACT},
    {SCAN_F5, 0, 0, CMD_MAIL_MESSAGE}, {SCAN_F6, 0, 0, CMD_POST_ARTICLE},
    {SCAN_F7, 0, 0, CMD_ABOUT},        {SCAN_F9, 0, 0, CMD_IMPORT},
    {SCAN_F10, 0, 0, CMD_EXIT},        {SCAN_ESC, 0, 0, CMD_EXIT},
    {SCAN_Q, 0, 0, CMD_EXIT},          {SCAN_M, 0, 0x1E, CMD_ABOUT},
    {SCAN_M, 0, 0x10, CMD_EXIT},       {SCAN_M, 0, 0, MAIN_KEY_MENU},
    {SCAN_MENU, 0, 0x1E, CMD_ABOUT},   {SCAN_MENU, 0, 0x10, CMD_EXIT},
    {SCAN_MENU, 0, 0, MAIN_KEY_MENU},  {SCAN_MENU2, 0, 0x1E, CMD_ABOUT},
    {SCAN_MENU2, 0, 0x10, CMD_EXIT},   {SCAN_MENU2, 0, 0, MAIN_KEY_MENU},
    {SCAN_ZOOM, 0, 0, CMD_ZOOM},       {SCAN_SPECIAL, 0, 0, MAIN_KEY_LEAVE_AT_ONCE},
};

// The menu's items carry Command values, so a code picked there needs no translation and is
// handled like one from a key.
int MainKeyCode(int scan, int character) {
  int command = MainKeyCommand(scan, character);
  return command == MAIN_KEY_MENU ? MenuRun(&MenuBar, 0, 10) : command;
}

void ShowAbout() {
  ShowPromptKeys(nullptr, "OK");
  PromptBox(ProgramTitle, ABOUT_TEXT, nullptr, " OK ");
  DrawStandingKeys();
}

void EditActionFile() {
  char path[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_ACTION, nullptr);
  RunEditor(path);
}

void AskDeleteNews() {
  if (AskYesNo("Delete news ?")) DeleteNews(true);
}

void RunCommand(int command) {
  switch (command) {
    case CMD_REPLIES: RunMode(AreaReplies, false); break;
    case CMD_EDIT_ACT: EditActionFile(); break;
    // A level outside 0..2 makes SetZoom step to the next one and wrap: from level 2, (2 + 1) % 3
    // gives 0.
    case CMD_ZOOM: SetZoom(-1); break;
    case CMD_MAIL_MESSAGE: Compose(nullptr, COMPOSE_NEW_MAIL, false); break;
    case CMD_POST_ARTICLE: Compose(nullptr, COMPOSE_NEW_NEWS, false); break;
    case CMD_FOLDER: RunMode(AreaFolders, false); break;
    case CMD_NEWS: RunMode(AreaNews, false); break;
    case CMD_ABOUT: ShowAbout(); break;
    case CMD_IMPORT: ImportArticles(-1, -1); break;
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

int MainKeyCommand(int scan, int character) { return BoundCommand(MainKeys, scan, character, 0, CMD_NONE); }

void DrawMainScreen() {
  char address[256];
  snprintf(address, sizeof address, "%s@%s", Settings.user, Settings.host);
  SetColour(1);
  ClearTextArea();
  int w = TextWidth(Settings.font, address);
  // With width 639 and an address 200 pixels wide, x is (639 - 200) / 2 = 219, and the inverted
  // box below runs from 218 to 420.
  int x = (Settings.width - w) / 2;
  int y = (Settings.height - Settings.pitch) / 2;
  DrawFontText(x, y, MODE_TRANSPARENT, Settings.font, address);
  InvertArea(x - 1, y - 2, x + w + 1, y + Settings.pitch);  // white on black
}

// Returns -1 when a load fails; LoadArea has then already released the tables and, except at
// start-up, shown the reason. EnterArea must come first, since LoadArea chooses what to load by
// Store.area.
int RunMode(int area, bool atStartUp) {
  EnterArea(area);
  ResetListStates();
  if (LoadArea(atStartUp) != 0) return -1;
  while (GroupListScreen() >= 0) {
    ArticleListState.selected = ArticleListState.top = -1;  // each group's list opens afresh
    // SelectGroup drops the current article only when the group changes, so choosing the same
    // group again would otherwise keep the old one.
    ForgetArticle();
    if (OpenGroup() != 0) return -1;  // the store has been released already
    RunArticles();
    CloseGroupText();
  }
  // Saves before freeing. In the replies area the freeing step also removes the files of entries
  // marked deleted.
  CloseStore(true);
  return 0;
}

void MainMenuLoop() {
  for (;;) {
    StoreCheckpoint();  // after the last command, before the store is emptied
    // Overwrites the table pointers without freeing them, so a command must have released its
    // tables by now, as RunMode does on each of its returns.
    ResetStore();
    DrawMainScreen();
    DrawTitle(nullptr, nullptr, true);
    SetKeyLabels(MainLabels);
    DrawStandingKeys();
    int character = 0;
    int scan = ReadKeyCode(&character);
    int command = MainKeyCode(scan, character);
    if (command == CMD_EXIT || command == MAIN_KEY_LEAVE_AT_ONCE) return;
    RunCommand(command);
  }
}
