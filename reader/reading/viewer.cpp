// The article viewer: loads the current article's text from its group's text
// file (decoded for display: headers, transfer encodings, charsets and MIME
// parts; or raw, as a command shows it), shows it page by page (the lines and
// pages are pages.cpp's) and scrolls through it, and carries out the
// per-article commands: next, previous and next unread, delete, undelete,
// unread, zoom, the two display toggles, and handing the article to the kill
// entries, filing, import, write-to-file (of the article or of one of its
// parts) and the editor.
//
// Sections: state and menus; loading; moving between articles; key labels and
// menu states; commands; the viewer loop.
#include "reader/reading/viewer.h"

#include <cstdio>
#include <cstring>

#include "kit/chars.h"
#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/menu.h"
#include "reader/reading/filing.h"
#include "reader/reading/folders.h"
#include "reader/reading/import.h"
#include "reader/reading/pages.h"
#include "reader/shell/editor.h"
#include "reader/shell/kill.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "reader/writing/composer.h"
#include "store/mimeparts.h"
#include "store/records.h"

// ---- State and menus ------------------------------------------------------

namespace {

const char kLoadError[] = "[Load error!]\r\n";
const char kCutMarker[] = "\r\n[Load error!]\r\n";
const long kCutMarkerLength = sizeof kCutMarker - 1;  // 17
const long kMaxTextSize = 65535;                      // the viewer holds at most this much of an article

int pageY = 0;             // y of the next line to draw
bool raw = false;          // the article's bytes as stored, not decoded; cleared by a move
MimeView mime;             // the parts of the article last decoded
long rawHeaderLength = 0;  // bytes of the decoded article's header in the text file

// Draw requests passed from a command to the next page.
enum {
  DRAW_CONTINUE = 1,
  DRAW_NOTHING = 2,
  DRAW_NEXT_ARTICLE = 4,
  DRAW_PAGE_BACK = 8,
  DRAW_RELOAD = 16,
  DRAW_TEXT_START = 32,
};

enum Command {
  CMD_LEAVE = 1,
  CMD_PAGE_UP = 2,
  CMD_PAGE_DOWN = 3,
  CMD_HOME = 4,
  CMD_END = 5,
  CMD_NEXT = 8,
  CMD_PREVIOUS = 9,
  CMD_LINE_DOWN = 10,
  CMD_LINE_UP = 11,
  CMD_WRITE = 12,
  CMD_KILL_AUTHOR = 13,
  CMD_KILL_SUBJECT = 14,
  CMD_UNDELETE = 15,
  CMD_ZOOM = 16,
  CMD_UNREAD = 17,
  CMD_MAIL = 18,
  CMD_POST = 19,
  CMD_SAVE = 20,
  CMD_REPLY_MAIL = 21,
  CMD_REPLY_NEWS = 22,
  CMD_REDRAW = 23,
  CMD_DELETE = 25,
  CMD_NEXT_UNREAD = 29,
  CMD_PREVIOUS_UNREAD = 30,
  CMD_EDIT = 31,
  CMD_IMPORT = 33,
  CMD_COPY = 36,
  CMD_MOVE_UP = 38,
  CMD_MOVE_DOWN = 39,
  CMD_HTML = 40,
  CMD_RAW = 41,
  CMD_SAVE_PART = 42,
  CMD_HEADER = 512,
};

MenuItem fileItems[] = {
    {"&Save article  s", ITEM_COMMAND, CMD_SAVE, nullptr},
    {"&Write to file w", ITEM_COMMAND, CMD_WRITE, nullptr},
    {"&Import file   i", ITEM_COMMAND, CMD_IMPORT, nullptr},
    {"&Delete msg.   d", ITEM_COMMAND, CMD_DELETE, nullptr},
    {"&Edit          e", ITEM_COMMAND, CMD_EDIT, nullptr},
    {"&Copy          c", ITEM_COMMAND | ITEM_DISABLED, CMD_COPY, nullptr},
    {"Save p&art     x", ITEM_COMMAND, CMD_SAVE_PART, nullptr},
    {"E&xit          q", ITEM_COMMAND, CMD_LEAVE, nullptr},
};
enum { FILE_SAVE, FILE_WRITE, FILE_IMPORT, FILE_DELETE, FILE_EDIT };

MenuItem moveItems[] = {
    {"Page &up    PgUp", ITEM_COMMAND, CMD_PAGE_UP, nullptr},
    {"Page &down  Space", ITEM_COMMAND, CMD_PAGE_DOWN, nullptr},
    {"&Line up    Up", ITEM_COMMAND, CMD_LINE_UP, nullptr},
    {"Line dow&n  Down", ITEM_COMMAND, CMD_LINE_DOWN, nullptr},
    {"&Home       Home", ITEM_COMMAND, CMD_HOME, nullptr},
    {"&End        End", ITEM_COMMAND, CMD_END, nullptr},
};

MenuItem articleItems[] = {
    {"&Zoom", ITEM_COMMAND, CMD_ZOOM, nullptr},
    {"&Next          Right", ITEM_COMMAND, CMD_NEXT, nullptr},
    {"&Previous      Left", ITEM_COMMAND, CMD_PREVIOUS, nullptr},
    {"Ne&xt unread   n", ITEM_COMMAND, CMD_NEXT_UNREAD, nullptr},
    {"Pre&v unread   p", ITEM_COMMAND, CMD_PREVIOUS_UNREAD, nullptr},
    {"Kill &Subject  k", ITEM_COMMAND, CMD_KILL_SUBJECT, nullptr},
    {"Kill &Author", ITEM_COMMAND, CMD_KILL_AUTHOR, nullptr},
    {"&Unread        u", ITEM_COMMAND, CMD_UNREAD, nullptr},
    {"&Reply by news", ITEM_COMMAND, CMD_REPLY_NEWS, nullptr},
    {"Ra&w article   v", ITEM_COMMAND, CMD_RAW, nullptr},
};
enum {
  ART_NEXT = 1,
  ART_PREVIOUS,
  ART_NEXT_UNREAD,
  ART_PREVIOUS_UNREAD,
  ART_KILL_SUBJECT,
  ART_KILL_AUTHOR,
  ART_UNREAD
};

MenuItem messageItems[] = {
    {"&Reply by news", ITEM_COMMAND, CMD_REPLY_NEWS, nullptr},
    {"R&eply by mail", ITEM_COMMAND, CMD_REPLY_MAIL, nullptr},
    {"&Mail message", ITEM_COMMAND, CMD_MAIL, nullptr},
    {"&Post article", ITEM_COMMAND, CMD_POST, nullptr},
};

#define MENU_OF(items) \
  Menu { MENU_LEFTRIGHT, 0, 0, int(sizeof items / sizeof items[0]), int(sizeof items / sizeof items[0]), items }
Menu fileMenu = MENU_OF(fileItems);
Menu moveMenu = MENU_OF(moveItems);
Menu articleMenu = MENU_OF(articleItems);
Menu messageMenu = MENU_OF(messageItems);

MenuItem barItems[] = {
    {"&File", ITEM_SUBMENU, 0, &fileMenu},       {"&Move", ITEM_SUBMENU, 0, &moveMenu},
    {"&Article", ITEM_SUBMENU, 0, &articleMenu}, {"M&essage", ITEM_SUBMENU, 0, &messageMenu},
    {"&Quit", ITEM_COMMAND, CMD_LEAVE, nullptr},
};
Menu viewerBar = {MENU_HORIZONTAL | MENU_STRETCH, 0, 0, 5, 5, barItems};

ArticleEntry* Current() { return Store.currentArticle; }

bool InNewsGroup() { return Store.currentGroup && (Store.currentGroup->flags & GROUP_NEWS); }

// ---- Loading --------------------------------------------------------------

void ShowText(const char* text) {
  ArticleLength = long(strlen(text));
  ArticleText = static_cast<char*>(MemAlloc(size_t(ArticleLength) + 1));
  memcpy(ArticleText, text, size_t(ArticleLength) + 1);
}

// Bytes to read: the whole article up to the viewer's limit, or what is asked.
long WantedSize(long size, bool* whole) {
  *whole = size == 0;
  if (!*whole) return size;
  RefreshReplyLength();
  ArticleEntry* article = Current();
  // The viewer's counters hold at most 65535 bytes: longer articles are cut there.
  return article->length > kMaxTextSize ? kMaxTextSize : long(article->length);
}

// Reduces size to what free memory allows above the reserve; true when reduced.
bool FitToMemory(long* size) {
  size_t freeBytes = MemFreeBytes();
  size_t reserve = Settings.reserve > 0 ? size_t(Settings.reserve) : 0;
  long avail = freeBytes > reserve ? long(freeBytes - reserve) : 0;
  if (*size < avail) return false;
  *size = avail > kCutMarkerLength ? avail - 1 : kCutMarkerLength;
  return true;
}

long ReadArticleBytes(long size) {
  ArticleText = static_cast<char*>(MemAlloc(size_t(size) + 1));
  long got = 0;
  if (Current()->offset >= 0 && DosSeek(Store.textFile, Current()->offset, SEEK_SET) == 0)
    got = long(DosRead(ArticleText, size_t(size), Store.textFile));
  ArticleText[got] = '\0';
  // Binary NULs would end every line there and stall the paging: show them as blanks.
  for (long i = 0; i < got; i++)
    if (ArticleText[i] == '\0') ArticleText[i] = ' ';
  return got;
}

void MarkCut(long got) {
  if (got < kCutMarkerLength) {
    memcpy(ArticleText, kCutMarker, size_t(kCutMarkerLength) + 1);
    return;
  }
  memcpy(ArticleText + got - kCutMarkerLength, kCutMarker, size_t(kCutMarkerLength));
}

void OfferWriteToDisk() {
  DrawTitle(Current()->subject, nullptr, true);
  if (AskYesNo("Out of memory! Write article to disk for external reading?")) WriteArticleToFile(nullptr);
}

// The whole article decoded for display, at most as much as the viewer holds
// and free memory allows. 0, or -1 with the load error shown.
int LoadDecoded(int flags) {
  bool whole = false;
  long size = WantedSize(0, &whole);
  if (CheckArticlePlace(Current()) != 0 || DosSeek(Store.textFile, Current()->offset, SEEK_SET) != 0) {
    ShowText(kLoadError);
    return -1;
  }
  // The text is fitted to free memory above the reserve; the walk's few
  // kilobytes of working memory are given back as soon as it ends.
  size = kMaxTextSize;
  FitToMemory(&size);
  mime.text.limit = size_t(size);
  // Decoded text is seldom longer than the article: one block of that size.
  TextReserve(&mime.text, size_t(Current()->length) + 4096);
  // ">From " quoting belongs to mailboxes: not to news, nor to queued replies.
  mime.unquoteFrom = !InNewsGroup() && Store.area != AreaReplies;
  int r = DecodeArticle(Store.textFile, Current()->length, &mime);
  rawHeaderLength = long(mime.headerLength);
  ArticleText = mime.text.data;
  ArticleLength = long(mime.text.length);
  bool cut = mime.text.cut;
  mime.text = TextBuffer{};
  if (ArticleText && cut) {
    MarkCut(ArticleLength);
    if (flags & 1) OfferWriteToDisk();
  }
  long body = HeaderLength(ArticleText);
  if (r != 0 || rawHeaderLength == 0 || body == 0) {
    FreeArticleText();
    ShowText(kLoadError);
    return -1;
  }
  ArticlePos = Settings.header ? 0 : body;
  // A message whose only text is HTML opens with its tags hidden.
  if ((flags & 2) && mime.html) SetHtmlFilter(true);
  return 0;
}

}  // namespace

void FreeArticleText() {
  MemFree(ArticleText);
  ArticleText = nullptr;
  ArticleLength = 0;
}

int LoadArticleText(long size, int flags) {
  FreeArticleText();
  ArticlePos = 0;
  if (flags & 2) {
    SetHtmlFilter(false);
    raw = false;
  }
  if (!Current() || OpenGroupText() != 0) return -1;
  if (size == 0) FreeMimeView(&mime);
  if (size == 0 && !raw) return LoadDecoded(flags);
  bool whole = false;
  size = WantedSize(size, &whole);
  // An index that no longer matches its text file would show another article's bytes.
  if (CheckArticlePlace(Current()) != 0) {
    ShowText(kLoadError);
    return -1;
  }
  bool cut = whole && Current()->length > kMaxTextSize;
  if (FitToMemory(&size)) cut = true;
  long got = ReadArticleBytes(size);
  if (cut) {
    MarkCut(got);
    if (flags & 1) OfferWriteToDisk();
  }
  long body = HeaderLength(ArticleText);
  if (got == size && body != 0) {
    ArticleLength = got;
    ArticlePos = Settings.header ? 0 : body;
    return 0;
  }
  FreeArticleText();
  ShowText(kLoadError);
  return -1;
}

// ---- Moving between articles ----------------------------------------------

namespace {

bool Wanted(const ArticleEntry& article, bool unreadOnly) {
  return !unreadOnly || !(article.flags & (ARTICLE_READ | ARTICLE_DELETED));
}

int StepArticle(int direction, bool testOnly, bool unreadOnly) {
  GroupEntry* group = Store.currentGroup;
  if (!group || !Current()) return 1;
  int32_t first = group->first, last = group->first + group->count - 1;
  for (int32_t i = Store.currentArticleIndex + direction; i >= first && i <= last; i += direction) {
    if (!Wanted(Store.articles[i], unreadOnly)) continue;
    if (!testOnly) SelectArticle(i);
    return 0;
  }
  return 1;
}

}  // namespace

int NextArticle(bool testOnly, bool unreadOnly) { return StepArticle(1, testOnly, unreadOnly); }
int PreviousArticle(bool testOnly, bool unreadOnly) { return StepArticle(-1, testOnly, unreadOnly); }

// ---- Key labels and menu states -------------------------------------------

namespace {

char labels[10][24];

void Enable(MenuItem* item, bool on) { item->kind = on ? (item->kind & ~ITEM_DISABLED) : (item->kind | ITEM_DISABLED); }

void SetMoveStates() {
  bool previous = PreviousArticle(true, false) == 0;
  bool next = NextArticle(true, false) == 0;
  strcpy(labels[1], previous ? "Prev" : "");
  strcpy(labels[2], next ? "Next" : "");
  Enable(&articleItems[ART_PREVIOUS], previous);
  Enable(&articleItems[ART_PREVIOUS_UNREAD], previous);
  Enable(&articleItems[ART_NEXT], next);
  Enable(&articleItems[ART_NEXT_UNREAD], next);
}

void SetFileStates(bool deleted) {
  Enable(&fileItems[FILE_SAVE], true);
  Enable(&fileItems[FILE_WRITE], true);
  Enable(&fileItems[FILE_IMPORT], true);
  bool ownFiles = Store.area == AreaFolders || Store.area == AreaReplies;
  Enable(&fileItems[FILE_DELETE], ownFiles);
  Enable(&fileItems[FILE_EDIT], ownFiles);
  fileItems[FILE_DELETE].label = "&Delete msg.   d";
  fileItems[FILE_DELETE].code = CMD_DELETE;
  if (!ownFiles) return;
  if (deleted) {
    fileItems[FILE_DELETE].label = "&Undelete msg. u";
    fileItems[FILE_DELETE].code = CMD_UNDELETE;
  }
  strcpy(labels[3], deleted ? "UnDel" : "Delete");
  strcpy(labels[6], "Edit");
}

void SetArticleStates(bool deleted) {
  if (Store.area == AreaNews) strcpy(labels[3], deleted ? "UnDel" : "KilSub");
  Enable(&articleItems[ART_KILL_SUBJECT], !deleted);
  Enable(&articleItems[ART_KILL_AUTHOR], !deleted);
  Enable(&articleItems[ART_UNREAD], deleted || (Current()->flags & ARTICLE_READ));
}

void SetViewerLabels() {
  memset(labels, 0, sizeof labels);
  strcpy(labels[0], "Read");
  strcpy(labels[4], "Reply");
  if (Store.area == AreaReplies) strcpy(labels[4], InNewsGroup() ? "Post" : "Mail");
  strcpy(labels[5], "Save");
  strcpy(labels[7], "-HTML");
  if (HtmlFilter()) labels[7][0] = '+';
  GroupEntry* group = Store.currentGroup;
  snprintf(labels[8], sizeof labels[8], "%3d/%3d", int(Store.currentArticleIndex - group->first + 1),
           int(group->count));
  SetMoveStates();
  bool deleted = Current()->flags & ARTICLE_DELETED;
  SetFileStates(deleted);
  SetArticleStates(deleted);
}

// A label the viewer leaves empty is the blank label.
void ApplyLabels() {
  const char* texts[10];
  for (int i = 0; i < 10; i++) texts[i] = labels[i][0] ? labels[i] : nullptr;
  SetKeyLabels(texts);
}

void ShowEndState() {
  long below = ArticleLength - ArticlePos;
  if (below < 1)
    strcpy(labels[9], "End");
  else
    snprintf(labels[9], sizeof labels[9], "%lu", static_cast<unsigned long>(below));
  ApplyLabels();
  DrawStandingKeys();
  // The marker left of the first label: drawn after the key line, which fills black.
  int h = Settings.height;
  ClearArea(1, h - 8, 8, h - 1, below < 1 ? 1 : 0);
}

void MarkShownRead() {
  if (Store.area != AreaNews) return;
  SetArticleFlags(Store.currentArticleIndex, Current()->flags | ARTICLE_READ);
  NoteGroupChanged(Store.currentGroup);  // even when it was read before, as it always was
}

// ---- Commands -------------------------------------------------------------

int MenuCommand() {
  int code = MenuRun(&viewerBar, 0, 10);
  return code;
}

// The viewer's keys. Rows that depend on the area, the group or the article
// name the facts they need; a key without an applying row is ignored.
const KeyBinding ViewerKeys[] = {
    {SCAN_NONE, 0, 0, CMD_REDRAW},
    {SCAN_ESC, 0, 0, CMD_LEAVE},
    {SCAN_Q, 0, 0, CMD_LEAVE},
    {SCAN_F10, 0, 0, CMD_LEAVE},
    {SCAN_SPECIAL, 0, 0, CMD_LEAVE},
    {SCAN_MINUS, 0, 0, CMD_PAGE_UP},
    {SCAN_PGUP, 0, 0, CMD_PAGE_UP},
    {SCAN_EQUALS, 0, 0, CMD_PAGE_DOWN},
    {SCAN_SPACE, 0, 0, CMD_PAGE_DOWN},
    {SCAN_F1, 0, 0, CMD_PAGE_DOWN},
    {SCAN_PGDN, 0, 0, CMD_PAGE_DOWN},
    {SCAN_W, 0, 0, CMD_WRITE},
    {SCAN_E, 0, 0, CMD_EDIT},
    {SCAN_F7, 0, 0, CMD_EDIT},
    {SCAN_R, VIEWER_FACT_NEWS_GROUP, 0, CMD_REPLY_NEWS},
    {SCAN_R, 0, 0, CMD_REPLY_MAIL},
    {SCAN_F5, VIEWER_FACT_NEWS_GROUP, 0, CMD_REPLY_NEWS},
    {SCAN_F5, 0, 0, CMD_REPLY_MAIL},
    {SCAN_T, 0, 0, CMD_HEADER},
    {SCAN_U, 0, 0, CMD_UNREAD},
    {SCAN_I, 0, 0, CMD_IMPORT},
    {SCAN_F9, 0, 0, CMD_IMPORT},
    {SCAN_O, 0, 0, CMD_SAVE},
    {SCAN_S, 0, 0, CMD_SAVE},
    {SCAN_F6, 0, 0, CMD_SAVE},
    {SCAN_P, 0, 'P', CMD_PREVIOUS},
    {SCAN_P, 0, '4', CMD_PREVIOUS},
    {SCAN_P, 0, 0, CMD_PREVIOUS_UNREAD},
    {SCAN_F2, 0, 'P', CMD_PREVIOUS},
    {SCAN_F2, 0, '4', CMD_PREVIOUS},
    {SCAN_F2, 0, 0, CMD_PREVIOUS_UNREAD},
    {SCAN_LEFT, 0, 'P', CMD_PREVIOUS},
    {SCAN_LEFT, 0, '4', CMD_PREVIOUS},
    {SCAN_LEFT, 0, 0, CMD_PREVIOUS_UNREAD},
    {SCAN_N, 0, 'N', CMD_NEXT},
    {SCAN_N, 0, '6', CMD_NEXT},
    {SCAN_N, 0, 0, CMD_NEXT_UNREAD},
    {SCAN_F3, 0, 'N', CMD_NEXT},
    {SCAN_F3, 0, '6', CMD_NEXT},
    {SCAN_F3, 0, 0, CMD_NEXT_UNREAD},
    {SCAN_RIGHT, 0, 'N', CMD_NEXT},
    {SCAN_RIGHT, 0, '6', CMD_NEXT},
    {SCAN_RIGHT, 0, 0, CMD_NEXT_UNREAD},
    {SCAN_ENTER, 0, '2', CMD_MOVE_DOWN},
    {SCAN_ENTER, 0, 0, CMD_LINE_DOWN},
    {SCAN_DOWN, 0, '2', CMD_MOVE_DOWN},
    {SCAN_DOWN, 0, 0, CMD_LINE_DOWN},
    {SCAN_UP, 0, '8', CMD_MOVE_UP},
    {SCAN_UP, 0, 0, CMD_LINE_UP},
    {SCAN_A, VIEWER_FACT_NEWS, 0, CMD_KILL_AUTHOR},
    {SCAN_K, VIEWER_FACT_NEWS, 0, CMD_KILL_SUBJECT},
    {SCAN_D, 0, 0, CMD_DELETE},
    {SCAN_DEL, 0, 0, CMD_DELETE},
    {SCAN_H, 0, 0, CMD_HTML},
    {SCAN_F8, 0, 0, CMD_HTML},
    {SCAN_C, 0, 0, CMD_COPY},
    {SCAN_COPY, 0, 0, CMD_COPY},
    {SCAN_COPY2, 0, 0, CMD_COPY},
    {SCAN_M, 0, 0x10, CMD_LEAVE},
    {SCAN_M, 0, 0, VIEWER_MENU},
    {SCAN_MENU, 0, 0x10, CMD_LEAVE},
    {SCAN_MENU, 0, 0, VIEWER_MENU},
    {SCAN_MENU2, 0, 0x10, CMD_LEAVE},
    {SCAN_MENU2, 0, 0, VIEWER_MENU},
    {SCAN_F4, VIEWER_FACT_DELETED, 0, CMD_UNREAD},
    {SCAN_F4, VIEWER_FACT_NEWS, 0, CMD_KILL_SUBJECT},
    {SCAN_F4, 0, 0, CMD_DELETE},
    {SCAN_HOME, 0, 0, CMD_HOME},
    {SCAN_END, 0, 0, CMD_END},
    {SCAN_ZOOM, 0, 0, CMD_ZOOM},
    {SCAN_V, 0, 0, CMD_RAW},
    {SCAN_X, 0, 0, CMD_SAVE_PART},
};

unsigned ViewerFacts() {
  unsigned facts = 0;
  if (Store.area == AreaNews) facts |= VIEWER_FACT_NEWS;
  if (InNewsGroup()) facts |= VIEWER_FACT_NEWS_GROUP;
  if (Current() && (Current()->flags & ARTICLE_DELETED)) facts |= VIEWER_FACT_DELETED;
  return facts;
}

int ViewerKeyCode(int scan, int ch) {
  int code = ViewerCommandForKey(scan, ch, ViewerFacts());
  return code == VIEWER_MENU ? MenuCommand() : code;
}

}  // namespace

int ViewerCommandForKey(int scan, int character, unsigned facts) {
  return BoundCommand(ViewerKeys, scan, character, facts, 0);
}

namespace {

// Waits for a key the viewer's table maps to a command.
int ViewerCommand() {
  StoreCheckpoint();
  for (;;) {
    int ch = 0;
    int scan = ReadKeyCode(&ch);
    int code = ViewerKeyCode(scan, ch);
    if (code != 0) return code;
  }
}

void ScrollTextUp(int distance) {
  if (distance <= 0) return;
  int height = Settings.height - Settings.bottomgap - Settings.topgap + 1;
  ScrollArea(SCROLL_UP, distance, 0, Settings.topgap, Settings.width + 1, height);
}

int ScrollPageDown() {
  if (ArticlePos >= ArticleLength) return DRAW_NEXT_ARTICLE;
  ScrollTextUp(pageY - TextPitch() - Settings.topgap);
  pageY = Settings.topgap + TextPitch();
  return DRAW_CONTINUE;
}

int ScrollLineDown() {
  if (ArticlePos >= ArticleLength) return DRAW_NOTHING;
  ScrollTextUp(TextPitch());
  pageY -= TextPitch();
  return DRAW_CONTINUE;
}

int GoToArticle(bool forward, bool unreadOnly) {
  int r = forward ? NextArticle(false, unreadOnly) : PreviousArticle(false, unreadOnly);
  if (r != 0) return DRAW_NOTHING;
  LoadArticleText(0, 1 | 2);
  return 0;
}

// The current article's flags: clear taken away, set added; DRAW_NOTHING when
// that changes nothing.
int MarkCurrent(int set, int clear) {
  int flags = (Current()->flags & ~clear) | set;
  return SetArticleFlags(Store.currentArticleIndex, flags) ? DRAW_NEXT_ARTICLE : DRAW_NOTHING;
}

int Undelete() { return MarkCurrent(0, ARTICLE_DELETED); }

// The own-message bit stays: it says who wrote the article, not how it was read.
int Unread() { return MarkCurrent(0, ARTICLE_READ | ARTICLE_DELETED | ARTICLE_FILED); }

int Delete() { return MarkCurrent(ARTICLE_DELETED, 0); }

// Replaces the text by its header block (the bytes in the text file) before a
// command that works on it.
bool LoadHeaderBlock() {
  if (!ArticleText) return false;
  return LoadArticleText(raw ? HeaderLength(ArticleText) : rawHeaderLength, 0) == 0;
}

// Edits a queued reply, or a folder article (filed anew at the folder's
// end), in the external editor; the text is reloaded afterwards.
int Edit() {
  if (Store.area == AreaNews) return DRAW_NOTHING;
  if (!LoadHeaderBlock()) return DRAW_NOTHING;
  if (Store.area == AreaFolders) {
    EditFolderArticle(true);
    return DRAW_TEXT_START | DRAW_RELOAD;
  }
  char path[PATH_SIZE];
  CloseGroupText();
  if (SpoolPath(path, AreaReplies, PATH_TEXT, Current()->author)[0] != '\0') RunEditor(path);
  return DRAW_TEXT_START | DRAW_RELOAD;
}

int WriteToFile() {
  if (!LoadHeaderBlock()) return DRAW_NOTHING;
  WriteArticleToFile(ArticleText);
  return DRAW_RELOAD | DRAW_PAGE_BACK;
}

int ImportAfterShown() {
  if (!LoadHeaderBlock()) return DRAW_NOTHING;
  ImportArticles(Store.selectedGroup, Store.currentArticleIndex);
  return DRAW_RELOAD | DRAW_PAGE_BACK;
}

int KillShown(bool bySubject) {
  FreeArticleText();
  AddKillEntry(bySubject);
  NoteGroupChanged(Store.currentGroup);
  return DRAW_NEXT_ARTICLE;
}

int Save() {
  FreeArticleText();
  if (!(Current()->flags & ARTICLE_DELETED)) {
    const char* name = nullptr;
    const char* file = nullptr;
    int32_t i = Store.currentArticleIndex;
    if (ChooseFolder(nullptr, &name, &file, Store.currentGroup->flags) == 0) FileArticles(i, i + 1, name, file);
  }
  return DRAW_NEXT_ARTICLE;
}

// Moves the folder article one place up or down in its folder.
int Move(bool up) {
  if (MoveCurrentArticle(up) != 0) return DRAW_NOTHING;
  LoadArticleText(0, 1);
  return 0;
}

// Replies, follow-ups and new messages, with the header block as the source.
int ComposeFromViewer(int code) {
  if (!LoadHeaderBlock()) return DRAW_NOTHING;
  Compose(ArticleText, code, CurrentArticleIsOwn());
  return DRAW_RELOAD | DRAW_PAGE_BACK;
}

// A pick list of the article's parts; the chosen one is written to a file.
int SavePart() {
  enum { SHOWN_AT_ONCE = 12, LABEL_SIZE = 80 };
  static char partLabels[MIME_MAX_PARTS][LABEL_SIZE];
  static MenuItem items[MIME_MAX_PARTS];
  if (raw || mime.partCount == 0) return DRAW_NOTHING;
  for (int i = 0; i < mime.partCount; i++) {
    DescribePart(&mime.parts[i], partLabels[i], LABEL_SIZE);
    // Without its brackets; a '&' of a file name would mark a hot letter.
    size_t n = strlen(partLabels[i]);
    memmove(partLabels[i], partLabels[i] + 1, n);
    if (n >= 2) partLabels[i][n - 2] = '\0';
    for (char* p = partLabels[i]; *p; p++)
      if (*p == '&') *p = '+';
    items[i] = MenuItem{partLabels[i], ITEM_COMMAND, i + 1, nullptr};
  }
  int visible = mime.partCount < SHOWN_AT_ONCE ? mime.partCount : SHOWN_AT_ONCE;
  Menu pick = {0, 0, 0, visible, mime.partCount, items};
  int code = MenuRun(&pick, 40, 20);
  if (code >= 1 && code <= mime.partCount) WritePartToFile(&mime, &mime.parts[code - 1]);
  return DRAW_PAGE_BACK;
}

int Redisplay() {
  FreeArticleText();
  return DRAW_RELOAD | DRAW_PAGE_BACK;
}

// Carries out one command; returns the draw requests, or -1 to leave.
int Execute(int code) {
  switch (code) {
    case CMD_LEAVE: return -1;
    case CMD_PAGE_UP: PageBack(VisibleLines() - 1); return 0;
    case CMD_PAGE_DOWN: return ScrollPageDown();
    case CMD_HOME: ArticlePos = 0; return 0;
    case CMD_END: ArticlePos = ArticleLength; return DRAW_PAGE_BACK;
    case CMD_NEXT: return DRAW_NEXT_ARTICLE;
    case CMD_PREVIOUS: return GoToArticle(false, false);
    case CMD_PREVIOUS_UNREAD: return GoToArticle(false, true);
    case CMD_NEXT_UNREAD: return GoToArticle(true, true);
    case CMD_LINE_DOWN: return ScrollLineDown();
    case CMD_LINE_UP: PageBack(1); return 0;
    case CMD_UNDELETE: return Undelete();
    case CMD_ZOOM: SetZoom(-1); return Redisplay();
    case CMD_UNREAD: return Unread();
    case CMD_REDRAW: return DRAW_PAGE_BACK;
    case CMD_DELETE: return Delete();
    case CMD_EDIT: return Edit();
    case CMD_WRITE: return WriteToFile();
    case CMD_IMPORT: return ImportAfterShown();
    case CMD_KILL_AUTHOR: return KillShown(false);
    case CMD_KILL_SUBJECT: return KillShown(true);
    case CMD_SAVE: return Save();
    case CMD_MOVE_UP: return Move(true);
    case CMD_MOVE_DOWN: return Move(false);
    case CMD_HTML: SetHtmlFilter(!HtmlFilter()); return Redisplay();
    case CMD_RAW: raw = !raw; return DRAW_TEXT_START | DRAW_RELOAD;
    case CMD_SAVE_PART: return SavePart();
    case CMD_HEADER: Settings.header = !Settings.header; return DRAW_TEXT_START | DRAW_RELOAD;
    case CMD_MAIL:
    case CMD_POST:
    case CMD_REPLY_MAIL:
    case CMD_REPLY_NEWS: return ComposeFromViewer(code);
    default: return DRAW_NOTHING;
  }
}

// Applies the requests that change the text or the article; -1 to leave.
int ApplyRequests(int requests, long pos0) {
  if (requests & DRAW_RELOAD) {
    LoadArticleText(0, 0);
    ArticlePos = pos0 <= ArticleLength ? pos0 : 0;
  }
  if ((requests & DRAW_TEXT_START) && ArticleText) ArticlePos = Settings.header ? 0 : HeaderLength(ArticleText);
  if (requests & DRAW_NEXT_ARTICLE) {
    if (NextArticle(false, false) != 0) return -1;
    LoadArticleText(0, 1 | 2);
  }
  if (requests & DRAW_PAGE_BACK) PageBack(0);
  return requests;
}

void LeaveViewer() {
  FreeArticleText();
  ClearTextArea();
  ClearArea(0, Settings.height - 9, 9, Settings.height, 0);
}

}  // namespace

// ---- The viewer loop ------------------------------------------------------

int ArticleViewer() {
  if (!Current()) return 0;
  LoadArticleText(0, 1 | 2);
  int requests = 0;
  for (;;) {
    SetViewerLabels();
    ApplyLabels();
    DrawTitle(Current()->subject, Current()->author, false);
    DrawStandingKeys();
    if (!(requests & DRAW_NOTHING)) DrawPage((requests & DRAW_CONTINUE) != 0, &pageY);
    ShowEndState();
    MarkShownRead();
    long pos0 = ArticlePos;
    int r = Execute(ViewerCommand());
    if (r >= 0) r = ApplyRequests(r, pos0);
    if (r < 0) break;
    requests = r & (DRAW_CONTINUE | DRAW_NOTHING);
    if (r & (DRAW_NEXT_ARTICLE | DRAW_PAGE_BACK | DRAW_RELOAD | DRAW_TEXT_START)) requests = 0;
  }
  LeaveViewer();
  return 0;
}
