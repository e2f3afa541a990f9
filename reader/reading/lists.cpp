// The list screens: the group list of the loaded area and the article list of
// the current group, drawn by one engine with a selection bar (an XOR band),
// paging and one-line scrolling, and the keys that move through them, toggle
// threading and zoom. The commands that change the store are in listcmds.cpp.
//
// Sections: state and layout; line tables; drawing; keys; navigation; screens.
#include "reader/reading/lists.h"

#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "reader/reading/listcmds.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "store/headers.h"
#include "store/records.h"

// Each screen loops: it builds the line table of its list, runs the keys on it, frees it, and
// starts over when the answer is -2. Inside RunList a pass makes the selected line current in the
// store, draws, turns a key into a command and carries it out; the command then comes back changed
// into what DrawList must redraw. Line and page moves write only to Cursor, so the ListState still
// holds the position on screen until DrawList copies the new one over. One line table exists at a
// time, and Cursor says whose it is. The line limit in Cursor must be computed, through CentreTop,
// before anything is drawn.
ListState GroupListState = {-1, -1, -1, nullptr};
ListState ArticleListState = {-1, -1, -1, nullptr};
// With no kind and no state, the first FreeListLines, called by StartTable, finds nothing to free.
ListCursor Cursor = {0, 0, 0, 0, KIND_NONE, nullptr};

// ---- State and layout ----------------------------------------------------------

namespace {

// Two 32-bit numbers with signs, the slash and the two blanks take at most 25 characters, so the
// status text of a group fits uncut.
enum { STATUS_SIZE = 32 };

// The floor of 1 keeps the loop in ComputeLineLimit moving and the division in LinesPerPage from
// dividing by zero.
int LinePitch() { return Settings.pitch > 0 ? Settings.pitch : 1; }

// y of a line on the current page.
int LineY(int32_t line) { return Settings.topgap + static_cast<int>(line - Cursor.top) * LinePitch(); }

// The gap between lines is left out, so neither the bar nor the grey pattern reaches into it.
int BandBottom(int y) { return y + LinePitch() - Settings.linegap; }

// Inverting the same band twice restores it, so DrawList uses this one call both to show the bar
// and to take it off.
void InvertBand(int y) { InvertArea(0, y, Settings.width, BandBottom(y)); }

// Steps to the first row at or past the end of the text area, then goes back one. With topgap 20,
// end 175 and pitch 16 the steps reach 180 and the limit becomes 164; lines must start above that,
// so the last one starts at 148 and ends at 164.
void ComputeLineLimit() {
  int end = Settings.height - Settings.bottomgap;
  int y = Settings.topgap;
  while (y < end) y += LinePitch();
  Cursor.lineLimit = y - LinePitch();
}

// Any flag other than ARTICLE_OWN, such as deleted or filed, makes an article count as not unread.
bool IsUnread(const ArticleEntry& article) { return (article.flags & ~ARTICLE_OWN) == 0; }

int32_t ClampLine(int32_t line, int32_t count) {
  if (line >= count) line = count - 1;
  return line < 0 ? 0 : line;
}

// Measured on the widest normal status text, so that names start at the same x whatever the counts
// are.
int GroupNameX() { return Settings.leftgap + TextWidth(Settings.font, "  999/999  "); }
// Room for two digits and a blank, which matches the cap of 99 in JoinThread.
int AuthorX() { return Settings.leftgap + TextWidth(Settings.font, "99 "); }
// The subject column; the result is used as an absolute x.
int SubjectX(int authorX) { return (Settings.width - Settings.leftgap - Settings.rightgap - authorX) / 3; }

bool IsNewsGroup(const GroupEntry* group) { return group && (group->flags & GROUP_NEWS); }

const char* UnreadLabel() { return Store.area == AreaNews ? "UnRead" : "UnDel"; }
const char* CatchUpLabel() { return Store.area == AreaNews ? "CatchUp" : "Delete"; }

void SetGroupLabels() {
  static const char* const editLabels[] = {"EditSub", "Rename", "EditSig"};
  // The area itself is the index, so AreaNews to AreaReplies must stay within 0 to 2; an area
  // outside that range gets no label.
  const char* edit = Store.area >= AreaNews && Store.area <= AreaReplies ? editLabels[Store.area] : nullptr;
  // The entries stand for F1 to F10 in order and have to agree with the function key rows of
  // ListKeys. The empty ones, F2 here and F8 outside news, have no row that applies in this list.
  const char* labels[10] = {"Select",
                            nullptr,
                            UnreadLabel(),
                            CatchUpLabel(),
                            IsNewsGroup(Store.currentGroup) ? "Post" : "Mail",
                            "Save",
                            edit,
                            Store.area == AreaNews ? "DelRead" : nullptr,
                            "Import",
                            "Exit"};
  SetKeyLabels(labels);
}

void SetArticleLabels() {
  const char* reply = "Reply";
  if (Store.area == AreaReplies) reply = IsNewsGroup(Store.currentGroup) ? "Post" : "Mail";
  const char* labels[10] = {"Select", Settings.thread ? "UnThrd" : "Thread",     UnreadLabel(), CatchUpLabel(), reply,
                            "Save",   Store.area == AreaNews ? nullptr : "Edit", nullptr,       "Import",       "Exit"};
  SetKeyLabels(labels);
}

}  // namespace

// Depends on Cursor.lineLimit, so it is right only after ComputeLineLimit has run for the current
// settings.
int LinesPerPage() {
  int lines = (Cursor.lineLimit - Settings.topgap) / LinePitch();
  return lines > 0 ? lines : 1;
}

int32_t CentreTop(int32_t line) {
  ComputeLineLimit();
  if (line < 0) return 0;
  int32_t top = line - (LinesPerPage() - 1) / 2;
  return top > 0 ? top : 0;
}

void ResetListStates() {
  GroupListState.selected = GroupListState.top = -1;
  ArticleListState.selected = ArticleListState.top = -1;
}

// ---- Line tables ---------------------------------------------------------------

namespace {

// The articles of the group that are in the table (all of them, unless the
// index and the table disagree).
int32_t ArticlesInTable(const GroupEntry& group) {
  if (Store.articles == nullptr || group.first < 0) return 0;
  // A group starting at 95 with a count of 10 in a table of 100 articles has room for 5, so loops
  // over the result stay inside the table.
  int32_t room = Store.articleCount - group.first;
  if (room < 0) return 0;
  return group.count < room ? group.count : room;
}

ListLine* AllocateLines(int32_t count) {
  if (count <= 0) return nullptr;
  return static_cast<ListLine*>(MemAlloc(static_cast<size_t>(count) * sizeof(ListLine)));
}

// The old table is freed first, while Cursor still names its owner; once Cursor is overwritten it
// could no longer be found. The count set here is the capacity, which BuildArticleLines lowers
// when threads share lines.
void StartTable(ListState* state, int32_t count, int kind) {
  FreeListLines();
  state->lines = AllocateLines(count);
  state->count = count;
  Cursor.kind = kind;
  Cursor.state = state;
}

ListLine GroupLine(int32_t index) {
  const GroupEntry& group = Store.groups[index];
  // In the folders area only the loaded folder has its articles in the table, so another folder
  // can't be counted and shows its full count as unread: 12 articles read 12/12.
  bool notLoaded = Store.area == AreaFolders && index != Store.loadedFolder;
  int32_t unread = notLoaded ? group.count : UnreadCount(index);
  char text[STATUS_SIZE];
  int flags = 0;
  // Five read articles show as ---/5 and take the grey setting. If the five are deleted,
  // UnreadCount gives -1, this test fails, and the line shows 0/5 without grey.
  if (group.count > 0 && unread == 0) {
    snprintf(text, sizeof text, "  ---/%-3d", static_cast<int>(group.count));
    flags = Settings.grey;
  } else {
    snprintf(text, sizeof text, "  %3d/%-3d", static_cast<int>(unread > 0 ? unread : 0), static_cast<int>(group.count));
    if (Store.area == AreaFolders && group.count == 0) flags = Settings.grey;
  }
  // The mark replaces the first of the two leading blanks, so the numbers keep their columns.
  if (Store.area == AreaNews && (group.flags & GROUP_MAIL)) text[0] = 'M';
  if (Store.area == AreaFolders && (group.flags & GROUP_INDEX_CHANGED)) text[0] = '*';
  // The text is copied to the heap because the buffer ends with this call; FreeListLines releases
  // the copy.
  return {MemStrDup(text), flags, index};
}

// A line started by article j; unread receives the line's unread count.
ListLine ArticleLine(const ArticleEntry& article, int32_t j, int* unread) {
  if (IsUnread(article)) {
    *unread = 1;
    // JoinThread later overwrites this text in place, so each status text made here must be
    // exactly two characters long.
    return {MemStrDup(" 1"), 0, j};
  }
  *unread = 0;
  const char* text = "--";
  // Deleted is tested first, so an article that is both deleted and filed shows DL.
  if (article.flags & ARTICLE_DELETED)
    text = "DL";
  else if (article.flags & ARTICLE_FILED)
    text = "FD";
  return {MemStrDup(text), Settings.grey | LINE_NO_UNREAD, j};
}

// Article j joins the thread of line; only an unread one changes it. The count
// stops at 99 so that it keeps to the two-character status column.
void JoinThread(ListLine* line, const ArticleEntry& article, int32_t j, int* unread) {
  if (!IsUnread(article)) return;
  // A line begun by a read article is taken over by the first unread one of its thread, and loses
  // its grey. If article 4 is read and 5 and 6 are unread, the line's item becomes 5 and its text
  // " 2", so choosing the line opens article 5.
  if (*unread == 0) {
    line->item = j;
    line->flags = 0;
  }
  if (*unread < 99) ++*unread;
  // "%2d" of the count, written into the line's two-character text
  line->text[0] = static_cast<char>(*unread < 10 ? ' ' : '0' + *unread / 10);
  line->text[1] = static_cast<char>('0' + *unread % 10);
}

// The first line whose article is at or after the current article.
int32_t LineOfCurrentArticle(const ListState* state) {
  // Line items count from the group's first article, so the table index is converted before
  // comparing. Items rise from line to line, which lets the search stop at the first hit; without
  // a hit the first line is taken.
  int32_t position = Store.currentArticleIndex - Store.currentGroup->first;
  for (int32_t i = 0; i < state->count; i++)
    if (state->lines[i].item >= position) return i;
  return 0;
}

// Changes only the list's own state; RunList copies it to Cursor when it starts.
void SetSelection(ListState* state, int32_t selection) {
  state->selected = ClampLine(selection, state->count);
  state->top = CentreTop(state->selected);
}

}  // namespace

int32_t UnreadCount(int32_t group) {
  if (Store.groups == nullptr || group < 0 || group >= Store.groupCount) return -1;
  const GroupEntry& entry = Store.groups[group];
  int32_t inTable = ArticlesInTable(entry);
  int32_t deleted = 0, unread = 0;
  for (int32_t j = 0; j < inTable; j++) {
    const ArticleEntry& article = Store.articles[entry.first + j];
    if (article.flags & ARTICLE_DELETED) deleted++;
    if (IsUnread(article)) unread++;
  }
  // Compared with the group's own count, not the number found in the table, so a group only partly
  // in the table is never reported as fully deleted.
  return deleted == entry.count ? -1 : unread;
}

int BuildGroupLines() {
  ListState* state = &GroupListState;
  StartTable(state, Store.groups ? Store.groupCount : 0, KIND_GROUPS);
  for (int32_t i = 0; i < state->count; i++) state->lines[i] = GroupLine(i);
  // A current group decides the selection; without one the list returns to the line it remembers.
  if (Store.currentGroup != nullptr)
    SetSelection(state, Store.selectedGroup);
  else
    SetSelection(state, state->selected);
  return 0;
}

int BuildArticleLines() {
  ListState* state = &ArticleListState;
  const GroupEntry* group = Store.currentGroup;
  int32_t total = group ? ArticlesInTable(*group) : 0;
  StartTable(state, total, KIND_ARTICLES);
  const ArticleEntry* head = nullptr;
  int32_t n = 0;
  int unread = 0;
  for (int32_t j = 0; j < total; j++) {
    const ArticleEntry& article = Store.articles[group->first + j];
    // Only neighbouring articles are joined, each compared with the one that began the line.
    // Subjects A, A, B, A make three lines, not two. A head exists only after a line was added, so
    // n - 1 is a valid index.
    if (head && Settings.thread && SubjectCompare(TextOrEmpty(head->subject), TextOrEmpty(article.subject)) == 0) {
      JoinThread(&state->lines[n - 1], article, j, &unread);
    } else {
      state->lines[n++] = ArticleLine(article, j, &unread);
      head = &article;
    }
  }
  // The table was allocated for one line per article and is cut to the lines used. As total is
  // above 0 here, at least one line exists and the new size is not zero.
  if (n < total) state->lines = static_cast<ListLine*>(MemRealloc(state->lines, size_t(n) * sizeof(ListLine)));
  state->count = n;
  if (Store.currentArticle != nullptr && n > 0)
    SetSelection(state, LineOfCurrentArticle(state));
  else
    SetSelection(state, state->selected);
  return 0;
}

// Relies on state->count matching the filled lines. Clearing kind and state makes a second call
// harmless, which matters because both the screens and StartTable call it. The selection and top
// line are kept for the next build.
void FreeListLines() {
  ListState* state = Cursor.state;
  if (Cursor.kind != KIND_NONE && state != nullptr && state->lines != nullptr) {
    for (int32_t i = 0; i < state->count; i++) MemFree(state->lines[i].text);
    MemFree(state->lines);
  }
  if (state != nullptr) state->lines = nullptr;
  Cursor.kind = KIND_NONE;
  Cursor.state = nullptr;
}

// ---- Drawing -------------------------------------------------------------------

namespace {

void DrawColumn(int x, int y, const char* text) {
  DrawFontText(x, y, MODE_TRANSPARENT, Settings.font, TextOrEmpty(text));
}

// Clears every other pixel of the line's band: the line stays readable but grey.
void GreyBand(int y) {
  SetColour(0);
  SetDrawMode(MODE_AND);
  DrawBox(0, y, Settings.width, BandBottom(y), BOX_PATTERN);
  // Colour and draw mode outlast this call, so they are put back for whatever is drawn next.
  SetColour(1);
  SetDrawMode(MODE_REPLACE);
}

// Draws as many whole characters of text from x as end by the right edge, so
// that a long author stops before the subject column instead of being cut
// through a glyph (whose stump would read as another letter).
void DrawWholeCharacters(int x, int right, int y, const char* text) {
  // Works on a copy, since the loop shortens the string from its end until it fits; at most 255
  // characters are considered. If not even the first one fits, nothing is drawn.
  char cut[256];
  snprintf(cut, sizeof cut, "%s", TextOrEmpty(text));
  size_t n = strlen(cut);
  while (n > 0 && x + TextWidth(Settings.font, cut) > right) cut[--n] = '\0';
  if (n > 0) DrawColumn(x, y, cut);
}

void DrawArticleColumns(int authorX, int subjectX, int y, const ArticleEntry& article) {
  int x = authorX;
  if (Store.area == AreaFolders) {
    DrawColumn(x, y, (article.flags & ARTICLE_OWN) ? "T:" : "F:");
    // The width of "F:" is used for both marks, so that authors line up whichever one was drawn.
    x += TextWidth(Settings.font, "F:");
  }
  DrawWholeCharacters(x, subjectX, y, article.author);
  // Text is drawn transparently and would mix with what is already there, so the subject area is
  // emptied first.
  ClearArea(subjectX, y, Settings.width, BandBottom(y), 0);
  DrawColumn(subjectX + TextWidth(Settings.font, " "), y, article.subject);
}

bool MovesBar(int command) {
  return command == LIST_SCROLL_DOWN || command == LIST_SCROLL_UP || command == LIST_MOVE_BAR;
}

// Scrolls the list area by one line for the commands that do.
void ScrollForCommand(int command) {
  int height = Cursor.lineLimit - Settings.topgap;
  if (command == LIST_SCROLL_DOWN) {
    ScrollArea(SCROLL_DOWN, LinePitch(), 0, Settings.topgap, Settings.width + 1, height);
    // LineUp asks for this only when the bar has moved to the line just above the old top, so the
    // selected line is the new top.
    Cursor.top = Cursor.selected;
  } else if (command == LIST_SCROLL_UP) {
    ScrollArea(SCROLL_UP, LinePitch(), 0, Settings.topgap, Settings.width + 1, height);
    Cursor.top++;
  }
}

}  // namespace

void DrawListLine(int secondX, int subjectX, int y, int32_t line, const ListState* state) {
  const ListLine& entry = state->lines[line];
  DrawColumn(Settings.leftgap, y, entry.text);
  if (Cursor.kind == KIND_GROUPS)
    DrawColumn(secondX, y, Store.groups[entry.item].name);
  else
    DrawArticleColumns(secondX, subjectX, y, Store.articles[Store.currentGroup->first + entry.item]);
  // Greying works on pixels already drawn, so it has to follow the text.
  if (entry.flags & LINE_GREY) GreyBand(y);
}

void DrawList(ListState* state, int command) {
  if (command == LIST_NOTHING) return;
  bool movesBar = MovesBar(command);
  // The old bar must go before ScrollForCommand, because that changes Cursor.top and LineY would
  // then give another y for the same line. state->selected is still the line drawn last.
  if (movesBar && state->selected >= 0 && state->selected < state->count) InvertBand(LineY(state->selected));
  ScrollForCommand(command);
  if (command == LIST_REDRAW) ClearTextArea();
  int secondX = Cursor.kind == KIND_GROUPS ? GroupNameX() : AuthorX();
  int subjectX = SubjectX(AuthorX());
  for (int32_t i = Cursor.top; i >= 0 && i < state->count; i++) {
    int y = LineY(i);
    if (y >= Cursor.lineLimit) break;
    // A moved bar or a scroll draws just the newly selected line; the loop still passes over the
    // other visible lines so that lastVisible ends up right for LineDown and LastLine.
    if (command == LIST_REDRAW || (movesBar && i == Cursor.selected)) {
      DrawListLine(secondX, subjectX, y, i, state);
      if (i == Cursor.selected) InvertBand(y);
    }
    Cursor.lastVisible = i;
  }
  ClearArea(Settings.leftgap, Cursor.lineLimit, Settings.width, Settings.height - Settings.bottomgap, 0);
  // From here the state describes what is on screen, which the next move compares against and the
  // next drawing uses to remove the bar.
  state->selected = Cursor.selected;
  state->top = Cursor.top;
}

// ---- Keys ----------------------------------------------------------------------

namespace {

bool InArticleList() { return Cursor.kind == KIND_ARTICLES; }

int32_t LineCount() { return Cursor.state ? Cursor.state->count : 0; }

// Choosing needs a line, and in the group list a group with articles.
bool CanChoose() {
  if (LineCount() <= 0) return false;
  if (InArticleList()) return true;
  // In an empty group this is false, so Enter, Space and F1 fall to their second rows and move
  // down a line instead.
  return Store.currentGroup != nullptr && Store.currentGroup->count > 0;
}

// The list keys of both lists. Rows that depend on the list or the area name
// the facts they need; a key without an applying row does nothing.
const KeyBinding ListKeys[] = {
    {SCAN_SPECIAL, 0, 0, LIST_LEAVE},
    {SCAN_ESC, 0, 0, LIST_LEAVE},
    {SCAN_Q, 0, 0, LIST_LEAVE},
    {SCAN_F10, 0, 0, LIST_LEAVE},
    {SCAN_NONE, 0, 0, LIST_REBUILD},
    {SCAN_ENTER, LIST_FACT_CAN_CHOOSE, 0, LIST_CHOOSE},
    {SCAN_ENTER, 0, 0, LIST_LINE_DOWN},
    {SCAN_SPACE, LIST_FACT_CAN_CHOOSE, 0, LIST_CHOOSE},
    {SCAN_SPACE, 0, 0, LIST_LINE_DOWN},
    {SCAN_F1, LIST_FACT_CAN_CHOOSE, 0, LIST_CHOOSE},
    {SCAN_F1, 0, 0, LIST_LINE_DOWN},
    {SCAN_T, LIST_FACT_ARTICLES, 0, LIST_THREAD},
    {SCAN_F2, LIST_FACT_ARTICLES, 0, LIST_THREAD},
    {SCAN_LEFT, LIST_FACT_ARTICLES, 0, LIST_PREVIOUS_GROUP},
    {SCAN_LEFT, 0, 0, LIST_LINE_UP},
    {SCAN_RIGHT, LIST_FACT_ARTICLES, 0, LIST_NEXT_GROUP},
    {SCAN_RIGHT, 0, 0, LIST_LINE_DOWN},
    {SCAN_U, 0, 0, LIST_UNREAD},
    {SCAN_F3, 0, 0, LIST_UNREAD},
    {SCAN_F4, LIST_FACT_NEWS, 0, LIST_CATCH_UP},
    {SCAN_F4, 0, 0, LIST_DELETE},
    {SCAN_D, 0, 0, LIST_DELETE},
    {SCAN_DEL, 0, 0, LIST_DELETE},
    {SCAN_C, 0, 0, LIST_CATCH_UP},
    {SCAN_R, 0, 0, LIST_REPLY},
    {SCAN_F5, 0, 0, LIST_REPLY},
    {SCAN_O, 0, 0, LIST_SAVE},
    {SCAN_S, 0, 0, LIST_SAVE},
    {SCAN_F6, 0, 0, LIST_SAVE},
    {SCAN_E, 0, 0, LIST_EDIT},
    {SCAN_F7, 0, 0, LIST_EDIT},
    {SCAN_F8, LIST_FACT_NEWS | LIST_FACT_GROUPS, 0, LIST_DELETE_READ},
    {SCAN_ZOOM, 0, 0, LIST_ZOOM},
    {SCAN_I, 0, 0, LIST_IMPORT},
    {SCAN_F9, 0, 0, LIST_IMPORT},
    {SCAN_UP, 0, '8', LIST_MOVE_UP},
    {SCAN_UP, 0, 0, LIST_LINE_UP},
    {SCAN_DOWN, 0, '2', LIST_MOVE_DOWN},
    {SCAN_DOWN, 0, 0, LIST_LINE_DOWN},
    {SCAN_N, 0, 0, LIST_LINE_DOWN},
    {SCAN_P, 0, 0, LIST_LINE_UP},
    {SCAN_MINUS, 0, 0, LIST_PAGE_UP},
    {SCAN_PGUP, 0, 0, LIST_PAGE_UP},
    {SCAN_EQUALS, 0, 0, LIST_PAGE_DOWN},
    {SCAN_PGDN, 0, 0, LIST_PAGE_DOWN},
    {SCAN_HOME, 0, 0, LIST_FIRST},
    {SCAN_END, 0, 0, LIST_LAST},
    {SCAN_K, LIST_FACT_NEWS, 0, LIST_KILL_SUBJECT},
    {SCAN_A, LIST_FACT_NEWS, 0, LIST_KILL_AUTHOR},
};

unsigned ListFacts() {
  unsigned facts = InArticleList() ? LIST_FACT_ARTICLES : LIST_FACT_GROUPS;
  if (Store.area == AreaNews) facts |= LIST_FACT_NEWS;
  if (CanChoose()) facts |= LIST_FACT_CAN_CHOOSE;
  return facts;
}

}  // namespace

// Takes the facts as an argument and reads neither Cursor nor Store itself.
int ListCommandForKey(int scan, int character, unsigned facts) {
  return BoundCommand(ListKeys, scan, character, facts, LIST_NOTHING);
}

// Any result but 0 ends the loop in RunList, which then looks at command to tell choosing, leaving
// and rebuilding apart.
int ListKeyCommand(int* command) {
  StoreCheckpoint();
  int character = 0;
  int scan = ReadKeyCode(&character);
  *command = ListCommandForKey(scan, character, ListFacts());
  if (*command == LIST_LEAVE) return -1;
  if (*command == LIST_REBUILD) return -2;
  return *command == LIST_CHOOSE ? 1 : 0;
}

// ---- Navigation ----------------------------------------------------------------

namespace {

int PageSteps() {
  // One step less than a page, so a line of the old page stays in view: 9 lines give 8 steps.
  int steps = LinesPerPage() - 1;
  return steps > 0 ? steps : 1;
}

int LineUp(const ListState* state) {
  if (state->selected <= 0) return LIST_NOTHING;
  Cursor.selected = state->selected - 1;
  // The bar moves by one line, so if it leaves the page a one-line scroll is enough and no full
  // redraw is needed.
  return Cursor.selected < Cursor.top ? LIST_SCROLL_DOWN : LIST_MOVE_BAR;
}

int LineDown(const ListState* state) {
  if (state->selected >= state->count - 1) return LIST_NOTHING;
  Cursor.selected = state->selected + 1;
  return Cursor.selected > Cursor.lastVisible ? LIST_SCROLL_UP : LIST_MOVE_BAR;
}

int PageUp(const ListState* state) {
  if (state->selected <= 0) return LIST_NOTHING;
  for (int k = 0; k < PageSteps(); k++) {
    if (Cursor.top == 0) break;
    Cursor.top--;
    if (Cursor.selected == 0) break;
    Cursor.selected--;
  }
  if (Cursor.selected != state->selected) return LIST_REDRAW;
  Cursor.selected = 0;  // the page was at the top already
  return LIST_MOVE_BAR;
}

int PageDown(const ListState* state) {
  int32_t last = state->count - 1;
  if (state->selected >= last) return LIST_NOTHING;
  // The top moves before the selection is tested, so it can go one line further than the bar. With
  // 12 lines and 8 steps, top 2 and selection 5 end at 9 and 11.
  for (int k = 0; k < PageSteps(); k++) {
    if (Cursor.top == last) break;
    Cursor.top++;
    if (Cursor.selected == last) break;
    Cursor.selected++;
  }
  return LIST_REDRAW;
}

int FirstLine() {
  // A page away from the top needs a full redraw; otherwise moving the bar is enough.
  if (Cursor.top != 0) {
    Cursor.top = Cursor.selected = 0;
    return LIST_REDRAW;
  }
  if (Cursor.selected == 0) return LIST_NOTHING;
  Cursor.selected = 0;
  return LIST_MOVE_BAR;
}

// The last line alone at the top of the page, unless it is on the page already.
int LastLine(const ListState* state) {
  int32_t last = state->count - 1;
  // lastVisible comes from the latest drawing, so this holds only when the end of the list is
  // already on screen.
  if (last == Cursor.lastVisible) {
    Cursor.selected = last;
    return LIST_MOVE_BAR;
  }
  if (last == Cursor.top || last == Cursor.selected) return LIST_NOTHING;
  Cursor.top = Cursor.selected = last;
  return LIST_REDRAW;
}

int Navigate(const ListState* state, int command) {
  // The moves below may take it that a line exists and that count - 1 is a valid index.
  if (state->count <= 0) return LIST_NOTHING;
  switch (command) {
    case LIST_LINE_UP: return LineUp(state);
    case LIST_LINE_DOWN: return LineDown(state);
    case LIST_PAGE_UP: return PageUp(state);
    case LIST_PAGE_DOWN: return PageDown(state);
    case LIST_FIRST: return FirstLine();
    case LIST_LAST: return LastLine(state);
    default: return LIST_NOTHING;
  }
}

// Right and Left in the article list: the neighbouring group's list opens at
// its first line.
int ChangeGroup(ListState* state, int* command, int step) {
  // When the neighbour can't be selected, the list stays as it is and nothing is redrawn.
  if (SelectGroup(Store.selectedGroup + step) != 0) {
    *command = LIST_NOTHING;
    return 0;
  }
  // Cursor is reset along with the state because RunList copies Cursor back into the state on its
  // way out and would otherwise restore the old group's position.
  state->selected = state->top = Cursor.selected = Cursor.top = 0;
  ForgetArticle();
  if (OpenGroup() != 0) {
    *command = LIST_LEAVE;
    return -1;
  }
  *command = LIST_REBUILD;
  return -2;
}

void Zoom() {
  SetZoom(-1);
  // Called only to recompute the line limit; the top lines are centred anew by SetSelection when
  // the table is rebuilt.
  CentreTop(-1);
  GroupListState.selected = GroupListState.top = Cursor.selected;
  ArticleListState.selected = ArticleListState.top = Cursor.selected;
}

}  // namespace

int ListCommand(ListState* state, int* command) {
  if (IsStoreCommand(*command)) return ListStoreCommand(state, command);
  switch (*command) {
    case LIST_LINE_UP:
    case LIST_LINE_DOWN:
    case LIST_PAGE_UP:
    case LIST_PAGE_DOWN:
    case LIST_FIRST:
    // The move's code is replaced by the redraw it needs, which RunList hands to DrawList on its
    // next pass.
    case LIST_LAST: *command = Navigate(state, *command); return 0;
    case LIST_NEXT_GROUP: return ChangeGroup(state, command, 1);
    case LIST_PREVIOUS_GROUP: return ChangeGroup(state, command, -1);
    // Threading decides which articles share a line, so the existing table no longer fits and must
    // be rebuilt.
    case LIST_THREAD: Settings.thread = !Settings.thread; return RebuildList(command);
    case LIST_ZOOM: Zoom(); return RebuildList(command);
    default: return 0;  // nothing to do; DrawList leaves the lines as they are
  }
}

// ---- Screens -------------------------------------------------------------------

namespace {

// The selected line's group or article becomes the current one.
void FollowSelection(const ListState* state) {
  if (Cursor.selected < 0 || Cursor.selected >= state->count) return;
  int32_t item = state->lines[Cursor.selected].item;
  if (Cursor.kind == KIND_GROUPS) {
    SelectGroup(item);
    // The F5 label depends on whether the current group is a news group, so the labels are set
    // again after each selection, and after SelectGroup.
    SetGroupLabels();
    DrawStandingKeys();
  } else {
    SelectArticle(Store.currentGroup->first + item);
  }
}

bool HasGroups() { return Store.groups != nullptr && Store.groupCount > 0; }

}  // namespace

int RunList(ListState* state) {
  int command = LIST_REDRAW;
  Cursor.top = state->top;
  Cursor.lastVisible = Cursor.top;
  Cursor.selected = state->selected;
  // DrawList stops at the line limit, so it is brought up to date before the first drawing.
  CentreTop(-1);
  DrawStandingKeys();
  for (;;) {
    // Runs before the next key is read, so that store commands find the group or article under the
    // bar as the current one.
    FollowSelection(state);
    DrawList(state, command);
    if (ListKeyCommand(&command) != 0) break;
    if (ListCommand(state, &command) != 0) break;
  }
  state->selected = Cursor.selected;
  state->top = Cursor.top;
  // The item is read here while the table still exists; the screens free it right after this call.
  // Item 0 is a valid choice, which is why the other answers are negative.
  if (command == LIST_CHOOSE && Cursor.selected >= 0 && Cursor.selected < state->count)
    return state->lines[Cursor.selected].item;
  return command == LIST_REBUILD ? -2 : -1;
}

int GroupListScreen() {
  // After a failed load the area holds no groups: there is nothing to list.
  if (!HasGroups()) return -1;
  if (Store.currentGroup == nullptr) SelectGroup(0);
  for (;;) {
    SetGroupLabels();
    DrawStandingKeys();
    BuildGroupLines();
    DrawTitle("Select Group", nullptr, true);
    int r = RunList(&GroupListState);
    FreeListLines();
    // If the groups are gone after a command, -2 falls through to the next test and the screen is
    // left.
    if (r == -2 && HasGroups()) continue;
    if (r < 0) return -1;
    SelectGroup(r);
    return 1;
  }
}

int ArticleListScreen() {
  if (Store.currentGroup == nullptr) return -1;
  if (Store.currentArticle == nullptr) SelectArticle(Store.currentGroup->first);
  for (;;) {
    SetArticleLabels();
    BuildArticleLines();
    // Set again on each round, since Left and Right may have changed the current group.
    DrawTitle(Store.currentGroup->name, nullptr, true);
    int r = RunList(&ArticleListState);
    FreeListLines();
    if (r == -2 && Store.currentGroup != nullptr) continue;
    if (r < 0) return -1;
    // The item counts from the group's first article and is turned back into a table index.
    SelectArticle(Store.currentGroup->first + r);
    return 1;
  }
}
