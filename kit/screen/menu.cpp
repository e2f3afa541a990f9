// Menus: MenuRun shows a menu bar or a pull-down menu, moves the selection with
// the keyboard and returns the command chosen, also from a sub-menu. The screen
// under every menu is saved and put back; the selection stays in the record.
//
// Bar: Left/Right move, Enter opens a pull-down or chooses a command, Down
// opens a pull-down, Esc gives -1.
// Pull-down: Up/Down, PgUp/PgDn, Home/End move (separators and disabled entries
// are skipped), Enter or Right on a sub-menu entry opens it, Enter chooses, Esc
// goes back to the menu it came from (-1 when there is none); with
// MENU_LEFTRIGHT, Left and Right go to the neighbouring pull-down of the bar.
// A hot letter chooses at once. The menu keys end every menu with -1.
// ITEM_FUNCTION entries return their code like commands.
#include "kit/screen/menu.h"

#include <cstdio>
#include <cstring>

#include "kit/screen/widgets.h"
#include "kit/screen/cells.h"
#include "kit/screen/frame.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/transcript.h"

namespace {

enum {
  kFont = FONT_MEDIUM,
  kBarHeight = 14,  // a row of paper, so the frame stands apart from a title line above
  kBarPad = 8,
  kRowHeight = 12,
  kPadX = 8,
  kHintGap = 16,
  kArrowRoom = 10,
};

enum Outcome { kChosen, kEscaped, kToLeft, kToRight, kAbandon };

int IsSelectable(const MenuItem& item) { return !(item.kind & (ITEM_SEPARATOR | ITEM_DISABLED | ITEM_GREYED)); }

int IsDisabled(const MenuItem& item) { return (item.kind & (ITEM_DISABLED | ITEM_GREYED)) != 0; }

int IsSubmenu(const MenuItem& item) { return (item.kind & 0x0F) == ITEM_SUBMENU && item.submenu != nullptr; }

// A label splits at its first run of two or more blanks into the entry text and
// the key hint. A label padded to the width of the others leaves a single
// blank before a one-letter hint ("&Write to file w"): that letter is its hint.
void SplitLabel(const char* label, int* textLength, const char** hint) {
  int n = LabelLength(label);
  *textLength = n;
  *hint = "";
  for (int i = 0; i + 1 < n; i++) {
    if (label[i] != ' ' || label[i + 1] != ' ') continue;
    *textLength = i;
    int j = i;
    while (label[j] == ' ') j++;
    *hint = label + j;
    return;
  }
  if (n >= 3 && label[n - 2] == ' ' && label[n - 1] != ' ' && label[n - 3] != '&') {
    *textLength = n - 2;
    *hint = label + n - 1;
  }
}

// Disabled entries are greyed as list lines are: through a checkerboard.
void GreyOut(int x1, int y1, int x2, int y2) {
  static const unsigned char kCheckerboard[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
  GreyInk(x1, y1, x2, y2, kCheckerboard);
}

void DrawRightArrow(int x, int cy) {
  for (int i = 0; i < 4; i++) ClearArea(x + i, cy - 3 + i, x + i, cy + 3 - i, 1);
  CellsMark(x + 1, cy, '>');
}

void ReportOpen(int x, int y) {
  char xs[16], ys[16];
  snprintf(xs, sizeof xs, "%d", x);
  snprintf(ys, sizeof ys, "%d", y);
  TranscriptEvent("menu", xs, ys, nullptr);
}

int IsMenuKey(unsigned scan) { return scan == SCAN_MENU || scan == SCAN_MENU2 || scan == SCAN_SPECIAL; }

int IsMoveKey(unsigned scan) { return scan >= SCAN_HOME && scan <= SCAN_DEL; }

int HotItem(const Menu* menu, int letter) {
  if (letter == 0) return -1;
  for (int i = 0; i < menu->count; i++)
    if (IsSelectable(menu->items[i]) && LabelHotLetter(menu->items[i].label) == letter) return i;
  return -1;
}

// Next selectable entry from `from` in direction, wrapping; from itself when
// there is no other.
int Step(const Menu* menu, int from, int direction) {
  for (int step = 1; step <= menu->count; step++) {
    int i = ((from + direction * step) % menu->count + menu->count) % menu->count;
    if (IsSelectable(menu->items[i])) return i;
  }
  return from;
}

// First selectable entry at or after index going in direction, or -1.
int Nearest(const Menu* menu, int index, int direction) {
  for (int i = index; i >= 0 && i < menu->count; i += direction)
    if (IsSelectable(menu->items[i])) return i;
  return -1;
}

int FirstSelection(const Menu* menu) {
  if (menu->selected >= 0 && menu->selected < menu->count && IsSelectable(menu->items[menu->selected]))
    return menu->selected;
  return Nearest(menu, 0, 1);
}

void* SaveRect(int x1, int y1, int x2, int y2) { return SaveScreenRect(x1, y1, x2, y2, nullptr); }

void RestoreRect(int x, int y, void* saved) {
  if (saved == nullptr) return;
  RestoreScreenRect(x, y, MODE_REPLACE, saved);
  FreeScreenRect(saved);
}

// ---- Pull-down menus ---------------------------------------------------------

struct PullDown {
  Menu* menu;
  int x, y, width, height;
  int rows;       // entries shown
  int textWidth;  // widest entry text
  int hintX;      // left edge of the right-aligned hints
};

int VisibleRows(const Menu* menu, int y) {
  int rows = menu->visible > 0 && menu->visible < menu->count ? menu->visible : menu->count;
  int fit = (ScreenHeight() - 10 - y - 4) / kRowHeight;  // above the key line
  return rows < fit ? rows : (fit > 0 ? fit : 1);
}

void MeasurePullDown(PullDown* p) {
  int textWidth = 0, hintWidth = 0, arrow = 0;
  for (int i = 0; i < p->menu->count; i++) {
    const MenuItem& item = p->menu->items[i];
    int length;
    const char* hint;
    SplitLabel(item.label, &length, &hint);
    int w = LabelPartWidth(kFont, item.label, length);
    if (w > textWidth) textWidth = w;
    int hw = LabelPartWidth(kFont, hint, LabelLength(hint));
    if (hw > hintWidth) hintWidth = hw;
    if (IsSubmenu(item)) arrow = kArrowRoom;
  }
  int hints = hintWidth > 0 ? kHintGap + hintWidth : 0;
  p->textWidth = textWidth;
  p->width = 2 + kPadX + textWidth + hints + arrow + kPadX;
  if (p->width > SCREEN_WIDTH) p->width = SCREEN_WIDTH;
  p->hintX = p->x + 1 + kPadX + textWidth + (hints > 0 ? kHintGap : 0);
}

void PlacePullDown(PullDown* p, Menu* menu, int x, int y) {
  p->menu = menu;
  p->x = x;
  p->y = y;
  MeasurePullDown(p);
  if (p->x + p->width > SCREEN_WIDTH) p->x = SCREEN_WIDTH - p->width;
  if (p->x < 0) p->x = 0;
  MeasurePullDown(p);  // hint column follows the moved x
  p->rows = VisibleRows(menu, y);
  p->height = p->rows * kRowHeight + 4;
}

int RowY(const PullDown* p, int index) { return p->y + 2 + (index - p->menu->first) * kRowHeight; }

void DrawEntry(const PullDown* p, int index) {
  const MenuItem& item = p->menu->items[index];
  int ry = RowY(p, index);
  int x1 = p->x + 2, x2 = p->x + p->width - 3;
  ClearArea(x1, ry, x2, ry + kRowHeight - 1, 0);
  if (item.kind & ITEM_SEPARATOR) {
    ClearArea(x1, ry + kRowHeight / 2, x2, ry + kRowHeight / 2, 1);
    return;
  }
  int length;
  const char* hint;
  SplitLabel(item.label, &length, &hint);
  DrawLabel(p->x + 1 + kPadX, ry + 1, kFont, item.label, length);
  int hintWidth = LabelPartWidth(kFont, hint, LabelLength(hint));
  int right = p->x + p->width - 2 - kPadX - (IsSubmenu(item) ? kArrowRoom : 0);
  if (hintWidth > 0) DrawLabel(right - hintWidth, ry + 1, kFont, hint, LabelLength(hint));
  if (IsSubmenu(item)) DrawRightArrow(p->x + p->width - 2 - kPadX - 4, ry + kRowHeight / 2);
  if (IsDisabled(item)) GreyOut(x1, ry, x2, ry + kRowHeight - 1);
  if (index == p->menu->selected) InvertArea(x1, ry, x2, ry + kRowHeight - 1);
}

void DrawPullDown(PullDown* p) {
  Menu* menu = p->menu;
  if (menu->first < 0 || menu->first > menu->count - p->rows) menu->first = 0;
  if (menu->selected >= 0 && menu->selected < menu->first) menu->first = menu->selected;
  if (menu->selected >= menu->first + p->rows) menu->first = menu->selected - p->rows + 1;
  ClearArea(p->x, p->y, p->x + p->width - 1, p->y + p->height - 1, 0);
  DrawFrame(p->x, p->y, p->x + p->width - 1, p->y + p->height - 1);
  for (int i = menu->first; i < menu->first + p->rows && i < menu->count; i++) DrawEntry(p, i);
}

// New selection for a moving key, or -2 when the key does not move.
int MovedSelection(const Menu* menu, int rows, unsigned scan) {
  int sel = menu->selected;
  switch (scan) {
    case SCAN_UP: return Step(menu, sel, -1);
    case SCAN_DOWN: return Step(menu, sel, 1);
    case SCAN_HOME: return Nearest(menu, 0, 1);
    case SCAN_END: return Nearest(menu, menu->count - 1, -1);
    case SCAN_PGUP: {
      int to = Nearest(menu, sel - rows > 0 ? sel - rows : 0, 1);
      return to >= 0 && to < sel ? to : sel;
    }
    case SCAN_PGDN: {
      int to = Nearest(menu, sel + rows < menu->count ? sel + rows : menu->count - 1, -1);
      return to > sel ? to : sel;
    }
    default: return -2;
  }
}

Outcome RunPullDown(Menu* menu, int x, int y, int neighbours, int* code);

// Chooses an entry: a command ends the menu, a sub-menu opens to the right.
Outcome ChooseEntry(PullDown* p, int index, int* code, int* keepOpen) {
  Menu* menu = p->menu;
  const MenuItem& item = menu->items[index];
  *keepOpen = 0;
  if (!IsSubmenu(item)) {
    *code = item.code;
    return kChosen;
  }
  Outcome nested = RunPullDown(item.submenu, p->x + p->width - 4, RowY(p, index) - 2, 1, code);
  if (nested == kChosen || nested == kAbandon) return nested;
  *keepOpen = 1;
  return nested;
}

void Select(PullDown* p, int index) {
  Menu* menu = p->menu;
  if (index < 0 || index == menu->selected) return;
  int old = menu->selected;
  menu->selected = index;
  if (index < menu->first || index >= menu->first + p->rows) {
    DrawPullDown(p);
    return;
  }
  if (old >= menu->first && old < menu->first + p->rows) DrawEntry(p, old);
  DrawEntry(p, index);
}

// One key in a pull-down. Returns 1 with *outcome set when the pull-down ends.
int PullDownKey(PullDown* p, unsigned key, int neighbours, int* code, Outcome* outcome) {
  Menu* menu = p->menu;
  unsigned scan = (key >> 8) & 0xFF;
  int keepOpen = 1;
  int sel = menu->selected;
  if (IsMenuKey(scan)) {
    *outcome = kAbandon;
    return 1;
  }
  if (scan == SCAN_ESC) {
    *outcome = kEscaped;
    return 1;
  }
  int moved = MovedSelection(menu, p->rows, scan);
  if (moved != -2) {
    Select(p, moved);
    return 0;
  }
  if (sel >= 0 && (scan == SCAN_ENTER || (scan == SCAN_RIGHT && IsSubmenu(menu->items[sel])))) {
    *outcome = ChooseEntry(p, sel, code, &keepOpen);
  } else if (scan == SCAN_LEFT || scan == SCAN_RIGHT) {
    if (!neighbours) return 0;
    *outcome = scan == SCAN_LEFT ? kToLeft : kToRight;
    return 1;
  } else {
    int hot = IsMoveKey(scan) ? -1 : HotItem(menu, KeyLetter(key));
    if (hot < 0) return 0;
    Select(p, hot);
    *outcome = ChooseEntry(p, hot, code, &keepOpen);
  }
  if (!keepOpen) return 1;
  // Back from a sub-menu: Left closes it; Right goes on to the bar's neighbour.
  if (*outcome == kToRight && neighbours) return 1;
  return 0;
}

Outcome RunPullDown(Menu* menu, int x, int y, int neighbours, int* code) {
  if (menu->count <= 0 || menu->items == nullptr) return kEscaped;
  PullDown p;
  PlacePullDown(&p, menu, x, y);
  menu->selected = FirstSelection(menu);
  void* saved = SaveRect(p.x, p.y, p.x + p.width - 1, p.y + p.height - 1);
  ReportOpen(p.x, p.y);
  DrawPullDown(&p);
  Outcome outcome = kEscaped;
  while (!PullDownKey(&p, ReadKey(), neighbours, code, &outcome)) {
  }
  RestoreRect(p.x, p.y, saved);
  return outcome;
}

// ---- Menu bars ---------------------------------------------------------------

struct Bar {
  Menu* menu;
  int x, y, right;
};

enum { kBarMargin = 4 };

int BarItemX(const Bar* bar, int index) {
  int x = bar->x + kBarMargin;
  for (int i = 0; i < index; i++)
    x += LabelPartWidth(kFont, bar->menu->items[i].label, LabelLength(bar->menu->items[i].label)) + 2 * kBarPad;
  return x;
}

int BarItemWidth(const Bar* bar, int index) {
  const char* label = bar->menu->items[index].label;
  return LabelPartWidth(kFont, label, LabelLength(label)) + 2 * kBarPad;
}

// A pull-down hangs from the left edge of its item's highlight, less the
// bar's margin, so the first one meets the bar's edge: no strip of the
// screen below is left showing beside it.
int PullDownX(const Bar* bar, int index) { return BarItemX(bar, index) - kBarMargin; }

void DrawBarItem(const Bar* bar, int index) {
  const MenuItem& item = bar->menu->items[index];
  int x = BarItemX(bar, index), w = BarItemWidth(bar, index);
  int top = bar->y + 2, bottom = bar->y + kBarHeight - 2;
  ClearArea(x, top, x + w - 1, bottom, 0);
  DrawLabel(x + kBarPad, top, kFont, item.label, LabelLength(item.label));
  if (IsDisabled(item)) GreyOut(x, top, x + w - 1, bottom);
  if (index == bar->menu->selected) InvertArea(x, top, x + w - 1, bottom);
}

void DrawMenuBar(const Bar* bar) {
  ClearArea(bar->x, bar->y, bar->right, bar->y + kBarHeight - 1, 0);
  DrawFrame(bar->x, bar->y + 1, bar->right, bar->y + kBarHeight - 1);
  for (int i = 0; i < bar->menu->count; i++) DrawBarItem(bar, i);
}

void SelectBarItem(Bar* bar, int index) {
  if (index < 0 || index == bar->menu->selected) return;
  int old = bar->menu->selected;
  bar->menu->selected = index;
  if (old >= 0) DrawBarItem(bar, old);
  DrawBarItem(bar, index);
}

// Runs the bar item now selected: a command ends the menu, a sub-menu opens
// (and, with Left/Right, its neighbours in turn). Returns 1 when the menu ends.
int OpenBarItem(Bar* bar, int* code) {
  Menu* menu = bar->menu;
  for (;;) {
    const MenuItem& item = menu->items[menu->selected];
    if (!IsSubmenu(item)) {
      *code = item.code;
      return 1;
    }
    int leftRight = (item.submenu->flags & MENU_LEFTRIGHT) != 0;
    Outcome outcome = RunPullDown(item.submenu, PullDownX(bar, menu->selected), bar->y + kBarHeight, leftRight, code);
    if (outcome == kChosen) return 1;
    if (outcome == kAbandon) {
      *code = -1;
      return 1;
    }
    if (outcome == kEscaped) return 0;
    SelectBarItem(bar, Step(menu, menu->selected, outcome == kToLeft ? -1 : 1));
    if (!IsSubmenu(menu->items[menu->selected])) return 0;
  }
}

// One key on the bar. Returns 1 with *code set when the menu ends.
int BarKey(Bar* bar, unsigned key, int* code) {
  Menu* menu = bar->menu;
  unsigned scan = (key >> 8) & 0xFF;
  *code = -1;
  if (scan == SCAN_ESC || IsMenuKey(scan)) return 1;
  if (menu->selected < 0) return 0;
  if (scan == SCAN_LEFT || scan == SCAN_RIGHT) {
    SelectBarItem(bar, Step(menu, menu->selected, scan == SCAN_LEFT ? -1 : 1));
    return 0;
  }
  if (scan == SCAN_ENTER) return OpenBarItem(bar, code);
  if (scan == SCAN_DOWN) return IsSubmenu(menu->items[menu->selected]) ? OpenBarItem(bar, code) : 0;
  int hot = IsMoveKey(scan) ? -1 : HotItem(menu, KeyLetter(key));
  if (hot < 0) return 0;
  SelectBarItem(bar, hot);
  return OpenBarItem(bar, code);
}

int RunBar(Menu* menu, int x, int y) {
  Bar bar = {menu, x, y, 0};
  bar.right = (menu->flags & MENU_STRETCH) ? SCREEN_WIDTH - 1 : BarItemX(&bar, menu->count) + 3;
  if (bar.right > SCREEN_WIDTH - 1) bar.right = SCREEN_WIDTH - 1;
  menu->selected = FirstSelection(menu);
  void* saved = SaveRect(x, y, bar.right, y + kBarHeight - 1);
  ReportOpen(x, y);
  DrawMenuBar(&bar);
  int code = -1;
  while (!BarKey(&bar, ReadKey(), &code)) {
  }
  RestoreRect(x, y, saved);
  return code;
}

}  // namespace

int MenuRun(Menu* menu, int x, int y) {
  if (menu == nullptr || menu->count <= 0 || menu->items == nullptr) return -1;
  DrawState caller = BeginKitDrawing();
  int code = -1;
  if (menu->flags & MENU_HORIZONTAL) {
    code = RunBar(menu, x, y);
  } else if (RunPullDown(menu, x, y, 0, &code) != kChosen) {
    code = -1;
  }
  EndKitDrawing(caller);
  return code;
}
