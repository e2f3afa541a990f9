// Dialogs: their geometry and drawing, the pick list of an edit field, the
// keys inside a dialog and the Dialog* calls. The labels, frames and edit
// field they share with boxes and menus are in widgets.cpp.
//
// Sections: dialog geometry and drawing; pick list; keys; the Dialog* calls.
#include "kit/screen/dialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "kit/mem.h"
#include "kit/screen/cells.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/transcript.h"
#include "kit/screen/widgets.h"

namespace {

enum {
  kDialogFont = FONT_MEDIUM,
  kTitleHeight = 13,  // black title bar under the top frame line
  kLabelGap = 4,      // between an edit field's label and its frame
  kCheckGap = 6,      // between a check box and its label
  kArrowWidth = 12,   // the pick list button at the right of a field
  kListRows = 8,      // pick list rows shown at most
  kLabelMax = WIDGET_TEXT_MAX,
};

// ---- Dialog geometry and drawing ---------------------------------------------

int ItemFont(const DialogItem* item) { return item->font != 0 ? item->font : kDialogFont; }

// The dialog's own frame line takes the first pixel column, so item x 0 lies one pixel right of
// it.
int InsideX(const Dialog* dialog) { return dialog->x + 1; }

// The title bar fills rows y to y + 13, so item y 0 is row y + 14 under a title and y + 1 without
// one.
int InsideY(const Dialog* dialog) { return dialog->y + 1 + ((dialog->flags & DIALOG_NO_TITLE) ? 0 : kTitleHeight); }

// A field with an empty choices string counts as a plain field: it gets no button, and F2 and Down
// do not open a list.
int HasChoices(const DialogItem* item) {
  return item->kind == DITEM_EDIT && item->choices != nullptr && item->choices[0] != '\0';
}

// Characters an edit field may hold, without the ending zero. DialogOpen sizes value and entry by
// this and every later EditLineStart passes it again, so maxLength must not grow while the dialog
// is open.
int Capacity(const DialogItem* item) { return item->maxLength > 0 ? item->maxLength : 79; }

struct FieldBox {
  int x1, y1, x2, y2;  // the framed field, without the pick list button
};

// item->width covers label, field and pick list button together. With the item at pixel 100, width
// 200, a label 40 wide and choices, the field runs from 144 to 287 and the button takes 288 to
// 299.
FieldBox EditFieldBox(const Dialog* dialog, const DialogItem* item) {
  int ix = InsideX(dialog) + item->x, iy = InsideY(dialog) + item->y;
  int labelWidth = LabelPartWidth(kDialogFont, item->label, LabelLength(item->label));
  FieldBox box;
  box.x1 = ix + (labelWidth > 0 ? labelWidth + kLabelGap : 0);
  box.y1 = iy;
  box.x2 = ix + item->width - 1 - (HasChoices(item) ? kArrowWidth : 0);
  box.y2 = iy + item->height - 1;
  // A long label in a narrow item still leaves a field nine pixels wide, which may then pass the
  // item's right edge.
  if (box.x2 < box.x1 + 8) box.x2 = box.x1 + 8;
  return box;
}

void DrawDownArrow(int cx, int cy) {
  // Four rows, 7, 5, 3 and 1 pixels wide, centred on cx. CellsFill drops fills this small, so the
  // mark below is what stands for the arrow on the text screen.
  for (int i = 0; i < 4; i++) ClearArea(cx - 3 + i, cy + i, cx + 3 - i, cy + i, 1);
  CellsMark(cx, cy, 'v');
}

int LabelY(int iy, int height, int font) { return iy + (height - FontHeight(font)) / 2; }

// Clears the whole area an item draws on (a check box's label lies to its right).
void ClearItemArea(const Dialog* dialog, const DialogItem* item) {
  int ix = InsideX(dialog) + item->x, iy = InsideY(dialog) + item->y;
  int right = ix + item->width - 1;
  int labelWidth = LabelPartWidth(ItemFont(item), item->label, LabelLength(item->label));
  // Reaches one pixel past the label, so the focus bar that DrawCheckItem puts around the label is
  // cleared at both ends.
  if (item->kind == DITEM_CHECK) right = ix + item->width + kCheckGap + labelWidth + 1;
  if (item->kind == DITEM_TEXT && ix + labelWidth > right) right = ix + labelWidth;
  int bottom = iy + item->height - 1;
  // The last column inside the dialog's right frame line; clearing further would wipe that line.
  int limit = dialog->x + dialog->width - 2;
  ClearArea(ix, iy, right < limit ? right : limit, bottom, 0);
}

void DrawCheckMark(int x1, int y1, int x2, int y2) {
  // Both strokes go down one row a step and are two pixels wide. A box with corners 0 and 12 gives
  // size 7, so rows 3 to 10 are drawn: one stroke starts at columns 3 and 4, its mirror image at 8
  // and 9.
  int size = (x2 - x1 < y2 - y1 ? x2 - x1 : y2 - y1) - 5;
  for (int i = 0; i <= size; i++) {
    ClearArea(x1 + 3 + i, y1 + 3 + i, x1 + 4 + i, y1 + 3 + i, 1);
    ClearArea(x2 - 4 - i, y1 + 3 + i, x2 - 3 - i, y1 + 3 + i, 1);
  }
  CellsMark((x1 + x2) / 2, (y1 + y2) / 2, 'X');
}

// line is the live edit line when this field has the focus and nullptr otherwise.
void DrawEditItem(const Dialog* dialog, DialogItem* item, EditLine* line, int focused) {
  int ix = InsideX(dialog) + item->x, iy = InsideY(dialog) + item->y;
  DrawLabel(ix, LabelY(iy, item->height, kDialogFont), kDialogFont, item->label, LabelLength(item->label));
  FieldBox box = EditFieldBox(dialog, item);
  EditLine shown;
  if (line == nullptr) {
    // Without a live line a temporary one is laid over the stored value, with the value as its own
    // starting text. first is then set to 0 so that an unfocused field shows the beginning of its
    // text.
    EditLineStart(&shown, item->value, Capacity(item), item->value);
    shown.first = 0;
    line = &shown;
  }
  DrawEditLine(line, box.x1, box.y1, box.x2, box.y2, ItemFont(item), focused);
  if (!HasChoices(item)) return;
  // The button takes the columns EditFieldBox left free, up to the item's right edge.
  DrawFrame(box.x2 + 1, box.y1, ix + item->width - 1, box.y2);
  DrawDownArrow((box.x2 + ix + item->width) / 2, (box.y1 + box.y2) / 2 - 1);
}

void DrawCheckItem(const Dialog* dialog, const DialogItem* item, int focused) {
  int ix = InsideX(dialog) + item->x, iy = InsideY(dialog) + item->y;
  int x2 = ix + item->width - 1, y2 = iy + item->height - 1;
  DrawFrame(ix, iy, x2, y2);
  if (item->state) DrawCheckMark(ix, iy, x2, y2);
  int font = ItemFont(item);
  int lx = x2 + 1 + kCheckGap, ly = LabelY(iy, item->height, font);
  int width = DrawLabel(lx, ly, font, item->label, LabelLength(item->label));
  // Only the label is inverted, with a margin of one pixel; the box keeps its look so that its
  // mark stays readable.
  if (focused) InvertArea(lx - 1, ly - 1, lx + width, ly + FontHeight(font));
}

void DrawButtonItem(const Dialog* dialog, const DialogItem* item, int focused) {
  int ix = InsideX(dialog) + item->x, iy = InsideY(dialog) + item->y;
  int x2 = ix + item->width - 1, y2 = iy + item->height - 1;
  DrawFrame(ix, iy, x2, y2);
  // The default button has a second frame one pixel inside the first. CellsFrame sees the outer
  // brackets and adds none for it.
  if (item->flags & DITEM_DEFAULT) DrawFrame(ix + 1, iy + 1, x2 - 1, y2 - 1);
  int font = ItemFont(item);
  int width = LabelPartWidth(font, item->label, LabelLength(item->label));
  DrawLabel(ix + (item->width - width) / 2, LabelY(iy, item->height, font), font, item->label,
            LabelLength(item->label));
  // The inset of three pixels keeps the bar clear of both frames.
  if (focused) InvertArea(ix + 3, iy + 3, x2 - 3, y2 - 3);
}

// Draws one item from nothing. The focus is shown by inverting pixels, so the area has to be
// cleared first: inverting over an earlier bar would remove it. The focused look follows
// dialog->focus, which must therefore be set before the call.
void DrawItem(const Dialog* dialog, int index, EditLine* line) {
  DialogItem* item = &dialog->items[index];
  int focused = index == dialog->focus;
  ClearItemArea(dialog, item);
  switch (item->kind) {
    case DITEM_EDIT: DrawEditItem(dialog, item, focused ? line : nullptr, focused); break;
    case DITEM_CHECK: DrawCheckItem(dialog, item, focused); break;
    case DITEM_BUTTON: DrawButtonItem(dialog, item, focused); break;
    default: {
      int ix = InsideX(dialog) + item->x, iy = InsideY(dialog) + item->y;
      DrawLabel(ix, LabelY(iy, item->height, ItemFont(item)), ItemFont(item), item->label, LabelLength(item->label));
    }
  }
}

void DrawDialogFrame(const Dialog* dialog) {
  int x1 = dialog->x, y1 = dialog->y;
  int x2 = x1 + dialog->width - 1, y2 = y1 + dialog->height - 1;
  ClearArea(x1, y1, x2, y2, 0);
  DrawFrame(x1, y1, x2, y2);
  if (dialog->flags & DIALOG_NO_TITLE) return;
  // The bar also covers the row of the top frame line and ends just above InsideY. It is drawn
  // after the frame, since CellsFill keeps the line pieces of cells under a black fill.
  ClearArea(x1, y1, x2, y1 + kTitleHeight, 1);
  const char* title = dialog->title != nullptr ? dialog->title : "";
  int width = PlainTextWidth(kDialogFont, title, static_cast<int>(strlen(title)));
  DrawWhiteText(x1 + (dialog->width - width) / 2, y1 + 2, kDialogFont, title);
}

void DrawDialog(const Dialog* dialog, EditLine* line) {
  DrawDialogFrame(dialog);
  for (int i = 0; i < dialog->count; i++) DrawItem(dialog, i, line);
}

// ---- Pick list ---------------------------------------------------------------

struct Choice {
  // Points into the list string, which must outlive the array. The text ends after length
  // characters, not at a zero.
  const char* text;
  int length;
};

// Splits a '|'-separated list into choices (empty pieces left out). The array is
// allocated; returns the count, or 0 with *out nullptr.
int SplitChoices(const char* list, Choice** out) {
  int count = 0;
  for (const char* p = list; *p != '\0'; p++)
    if (*p == '|') count++;
  // One place more than there are bars is always enough. "a||b" has two bars, so three places are
  // made and two are used, because the empty piece between the bars is skipped.
  Choice* choices = static_cast<Choice*>(MemAlloc(sizeof(Choice) * static_cast<size_t>(count + 1)));
  *out = choices;
  if (choices == nullptr) return 0;
  int n = 0;
  const char* start = list;
  for (const char* p = list;; p++) {
    if (*p != '|' && *p != '\0') continue;
    if (p > start) choices[n++] = Choice{start, static_cast<int>(p - start)};
    if (*p == '\0') break;
    start = p + 1;
  }
  return n;
}

// An open pick list. selected stays within 0 to count - 1; first is the choice in the top row and
// is put right by DrawPickList, so code that moves the selection need not touch it. rows is the
// number of rows shown, and the corners are in screen pixels.
struct PickList {
  Choice* choices;
  int count;
  int selected, first, rows;
  int x1, y1, x2, y2, rowHeight, font;
};

// Finds the choice that equals the whole text, letter case aside. Without a match the answer is 0,
// so the list opens on its first choice.
int FindChoice(const PickList* list, const char* text) {
  for (int i = 0; i < list->count; i++) {
    const Choice& c = list->choices[i];
    if (static_cast<int>(strlen(text)) == c.length && strncasecmp(text, c.text, static_cast<size_t>(c.length)) == 0)
      return i;
  }
  return 0;
}

void DrawPickList(PickList* list) {
  // Scrolls by the least that brings the selection into view: with 8 rows and first 0, selecting
  // choice 8 makes first 1.
  if (list->selected < list->first) list->first = list->selected;
  if (list->selected >= list->first + list->rows) list->first = list->selected - list->rows + 1;
  ClearArea(list->x1, list->y1, list->x2, list->y2, 0);
  DrawFrame(list->x1, list->y1, list->x2, list->y2);
  char shown[kLabelMax + 1];
  for (int r = 0; r < list->rows && list->first + r < list->count; r++) {
    const Choice& c = list->choices[list->first + r];
    int n = c.length < kLabelMax ? c.length : kLabelMax;
    // In a built-in font the text is cut to the number of 'M' widths inside the frame: corners at
    // 100 and 200 with characters 8 wide give 96 / 8 = 12.
    int fit = (list->x2 - list->x1 - 4) / CharacterWidth(list->font, 'M');
    if (IsBuiltInFont(list->font) && n > fit) n = fit;
    memcpy(shown, c.text, static_cast<size_t>(n));
    shown[n] = '\0';
    int ry = list->y1 + 2 + r * list->rowHeight;
    DrawFontText(list->x1 + 3, ry, MODE_TRANSPARENT, list->font, shown);
    if (list->first + r == list->selected) InvertArea(list->x1 + 2, ry, list->x2 - 2, ry + list->rowHeight - 1);
  }
}

// Starts after the selection and wraps round, so pressing a letter again goes on to the next
// choice with it. With 5 choices and 3 selected it tries 4, 0, 1, 2 and 3. letter must be lower
// case, as the choice's first character is lowered before comparing.
int NextChoiceWithLetter(const PickList* list, int letter) {
  for (int step = 1; step <= list->count; step++) {
    int i = (list->selected + step) % list->count;
    if (tolower(static_cast<unsigned char>(list->choices[i].text[0])) == letter) return i;
  }
  return list->selected;
}

// Moves the selection for a key. 1 when the key was a list key.
int PickListMove(PickList* list, unsigned key) {
  int last = list->count - 1;
  // A key holds its scan code in the high byte and its character in the low byte.
  switch ((key >> 8) & 0xFF) {
    case SCAN_UP:
      if (list->selected > 0) list->selected--;
      return 1;
    case SCAN_DOWN:
      if (list->selected < last) list->selected++;
      return 1;
    case SCAN_PGUP: list->selected = list->selected > list->rows ? list->selected - list->rows : 0; return 1;
    // A page is the number of rows shown, and the step stops at the last choice instead of
    // wrapping.
    case SCAN_PGDN: list->selected = list->selected + list->rows < last ? list->selected + list->rows : last; return 1;
    case SCAN_HOME: list->selected = 0; return 1;
    case SCAN_END: list->selected = last; return 1;
    default: break;
  }
  int letter = KeyLetter(key);
  // A letter counts only when the key also carries a character, so Alt with a letter does not move
  // the selection.
  if (letter == 0 || (key & 0xFF) == 0) return 0;
  list->selected = NextChoiceWithLetter(list, letter);
  return 1;
}

// Puts the list under the field, or above it when it would reach into the last ten pixel rows. On
// a screen 200 high, a list 92 high under a field with rows 109 to 120 would start at 121 and end
// past 190, so it goes to rows 17 to 108.
void PlacePickList(PickList* list, const FieldBox& box, int right) {
  list->font = FONT_MEDIUM;
  list->rowHeight = FontHeight(list->font) + 1;
  list->rows = list->count < kListRows ? list->count : kListRows;
  list->x1 = box.x1;
  list->x2 = right;
  // Two pixels above and two below the rows leave room for the frame.
  int height = list->rows * list->rowHeight + 4;
  list->y1 = box.y2 + 1;
  if (list->y1 + height > ScreenHeight() - 10) list->y1 = box.y1 - height;
  // On a low screen the list is held at row 10, even if it then covers part of the field.
  if (list->y1 < 10) list->y1 = 10;
  list->y2 = list->y1 + height - 1;
}

// A list that ends inside another item (the buttons under a field) grows to
// that item's bottom, so no stray edges of it show below the list.
void CoverOverlappedItems(const Dialog* dialog, const DialogItem* field, PickList* list) {
  for (int i = 0; i < dialog->count; i++) {
    const DialogItem* item = &dialog->items[i];
    if (item == field) continue;
    int ix = InsideX(dialog) + item->x, iy = InsideY(dialog) + item->y;
    int right = ix + item->width - 1, bottom = iy + item->height - 1;
    bool across = ix <= list->x2 && right >= list->x1;
    // Only the bottom edge moves; the number of rows stays, so the added part is blank. Items
    // after this one are compared with the new edge.
    if (across && iy <= list->y2 && bottom > list->y2 && bottom < ScreenHeight() - 10) list->y2 = bottom;
  }
}

void TakeChoice(const PickList* list, EditLine* line) {
  const Choice& c = list->choices[list->selected];
  char text[kLabelMax + 1];
  int n = c.length < kLabelMax ? c.length : kLabelMax;
  // The choice has no ending zero of its own, so it is copied before EditLineSet gets it.
  memcpy(text, c.text, static_cast<size_t>(n));
  text[n] = '\0';
  EditLineSet(line, text);
}

// Keys that close the list and leave the field's text alone. The closing key is used up: Tab or
// F10 here does not also act on the dialog.
int ClosesPickList(unsigned scan) {
  return scan == SCAN_ESC || scan == SCAN_TAB || scan == SCAN_F9 || scan == SCAN_F10 || scan == SCAN_SPECIAL;
}

// Shows the pick list of an edit field; Enter puts the chosen text into line.
void RunPickList(const Dialog* dialog, DialogItem* item, EditLine* line) {
  PickList list = {};
  list.count = SplitChoices(item->choices, &list.choices);
  // A list of bars only, such as "|", gives no choices but does give an array, which has to be
  // freed here too.
  if (list.count == 0) {
    MemFree(list.choices);
    return;
  }
  FieldBox box = EditFieldBox(dialog, item);
  // The list reaches to the item's right edge and so lies under the arrow button as well.
  PlacePickList(&list, box, InsideX(dialog) + item->x + item->width - 1);
  CoverOverlappedItems(dialog, item, &list);
  list.selected = FindChoice(&list, line->text);
  // The rectangle must be final before it is saved, so this follows CoverOverlappedItems.
  void* saved = SaveScreenRect(list.x1, list.y1, list.x2, list.y2, nullptr);
  for (;;) {
    DrawPickList(&list);
    unsigned key = ReadKey();
    unsigned scan = (key >> 8) & 0xFF;
    if (scan == SCAN_ENTER) TakeChoice(&list, line);
    if (scan == SCAN_ENTER || ClosesPickList(scan)) break;
    PickListMove(&list, key);
  }
  if (saved != nullptr) {
    RestoreScreenRect(list.x1, list.y1, MODE_REPLACE, saved);
    FreeScreenRect(saved);
  }
  MemFree(list.choices);
}

// ---- Keys --------------------------------------------------------------------

int Focusable(const DialogItem* item) { return item->kind != DITEM_TEXT; }

// Finds the next item that can take the focus, wrapping at both ends. The added count keeps the
// index from going negative: from 0 backwards among 4 items, -1 % 4 is -1, plus 4 gives 3. The
// last step comes back to from, which is also the answer when no item can take the focus.
int StepFocus(const Dialog* dialog, int from, int direction) {
  for (int step = 1; step <= dialog->count; step++) {
    int i = ((from + direction * step) % dialog->count + dialog->count) % dialog->count;
    if (Focusable(&dialog->items[i])) return i;
  }
  return from;
}

int FindFlag(const Dialog* dialog, int flag) {
  for (int i = 0; i < dialog->count; i++)
    if (dialog->items[i].flags & flag) return i;
  return -1;
}

// The state of one DialogRun: the edit line of the focused field.
struct RunState {
  Dialog* dialog;
  // Means something only while the focused item is an edit field. It works directly on that item's
  // value, so there is nothing to copy back when the focus leaves.
  EditLine line;
};

// Lies outside the results a dialog can give: item indexes from 0 up, -1 and -2.
enum { kKeepRunning = -100 };

DialogItem* Focused(RunState* run) { return &run->dialog->items[run->dialog->focus]; }

void EnterFocus(RunState* run) {
  DialogItem* item = Focused(run);
  if (item->kind != DITEM_EDIT) return;
  // Keeps the text as it was when the focus arrived, for EscKey to bring back. Both buffers have
  // the same size, so the copy fits.
  strcpy(item->entry, item->value);
  EditLineStart(&run->line, item->value, Capacity(item), item->value);
}

// Both items are redrawn after dialog->focus has changed, as DrawItem takes the focused look from
// it. The edit line is started before the new item is drawn, because that drawing shows it.
void MoveItemFocus(RunState* run, int to) {
  Dialog* dialog = run->dialog;
  if (to == dialog->focus || to < 0) return;
  int from = dialog->focus;
  dialog->focus = to;
  DrawItem(dialog, from, nullptr);
  EnterFocus(run);
  DrawItem(dialog, to, &run->line);
}

void Redraw(RunState* run) { DrawItem(run->dialog, run->dialog->focus, &run->line); }

// Activates an item: a push button answers, a check box toggles.
int Activate(RunState* run, int index) {
  DialogItem* item = &run->dialog->items[index];
  if (item->kind == DITEM_BUTTON) return index;
  if (item->kind == DITEM_CHECK) {
    item->state = !item->state;
    // Redraw draws the focused item, so index has to be the focus by now. HotLetterKey moves the
    // focus first, and the space bar passes the focus itself.
    Redraw(run);
  }
  return kKeepRunning;
}

// Texts are searched as well, so a label standing before a field can carry that field's hot
// letter. The first item with the letter wins.
int HotLetterItem(const Dialog* dialog, int letter) {
  for (int i = 0; i < dialog->count; i++)
    if (LabelHotLetter(dialog->items[i].label) == letter) return i;
  return -1;
}

int HotLetterKey(RunState* run, int letter) {
  Dialog* dialog = run->dialog;
  int index = HotLetterItem(dialog, letter);
  if (index < 0) return kKeepRunning;
  if (!Focusable(&dialog->items[index])) {
    // A text cannot take the focus, so it passes to the next item that can: the letter of a text
    // at 2 focuses a field at 3.
    MoveItemFocus(run, StepFocus(dialog, index, 1));
    return kKeepRunning;
  }
  MoveItemFocus(run, index);
  // Without DITEM_HOTKEY the letter only moves the focus, even to a button or a check box.
  if (dialog->items[index].flags & DITEM_HOTKEY) return Activate(run, index);
  return kKeepRunning;
}

// A focused button answers for itself before the default one. With no default button, Enter moves
// to the item flagged as default, or else to the next item.
int EnterKey(RunState* run) {
  Dialog* dialog = run->dialog;
  if (Focused(run)->kind == DITEM_BUTTON) return dialog->focus;
  int chosen = FindFlag(dialog, DITEM_DEFAULT);
  if (chosen >= 0 && dialog->items[chosen].kind == DITEM_BUTTON) return chosen;
  MoveItemFocus(run, chosen >= 0 ? chosen : StepFocus(dialog, dialog->focus, 1));
  return kKeepRunning;
}

int EscKey(RunState* run) {
  DialogItem* item = Focused(run);
  // Esc works in two stages in an edit field: changed text first goes back to what it was on
  // entry, and only Esc on unchanged text leaves the dialog. The value can be compared directly
  // because the edit line works in it.
  if (item->kind == DITEM_EDIT && strcmp(item->value, item->entry) != 0) {
    EditLineSet(&run->line, item->entry);
    Redraw(run);
    return kKeepRunning;
  }
  int cancel = FindFlag(run->dialog, DITEM_CANCEL);
  // The answer is the cancel item's index, so Esc looks to the caller like choosing that item; -2
  // stands for a dialog without one.
  return cancel >= 0 ? cancel : -2;
}

// Keys that mean the same wherever the focus is. Sets *used when the key was one.
int DialogCommonKey(RunState* run, unsigned key, int* used) {
  unsigned scan = (key >> 8) & 0xFF;
  *used = 1;
  switch (scan) {
    case SCAN_F10: return -1;
    case SCAN_F9:
    case SCAN_SPECIAL: return -2;  // 0xFF: the window is closing
    case SCAN_ESC: return EscKey(run);
    case SCAN_ENTER: return EnterKey(run);
    case SCAN_TAB:
      // Shift+Tab arrives with the scan code of Tab but no character, and steps backwards.
      MoveItemFocus(run, StepFocus(run->dialog, run->dialog->focus, (key & 0xFF) == 0 ? -1 : 1));
      return kKeepRunning;
    case SCAN_UP:
      // The keypad's Up with NumLock types its digit in an edit field.
      if ((key & 0xFF) != 0 && Focused(run)->kind == DITEM_EDIT) break;
      MoveItemFocus(run, StepFocus(run->dialog, run->dialog->focus, -1));
      return kKeepRunning;
    default: break;
  }
  *used = 0;
  return kKeepRunning;
}

int EditFieldKey(RunState* run, unsigned key) {
  DialogItem* item = Focused(run);
  unsigned scan = (key >> 8) & 0xFF;
  // This comes before the general Down below, so in a field with choices Down opens the list
  // instead of moving on. Down with a character is a keypad digit and goes to the edit line.
  if (HasChoices(item) && (scan == SCAN_F2 || (scan == SCAN_DOWN && (key & 0xFF) == 0))) {
    RunPickList(run->dialog, item, &run->line);
    Redraw(run);
    return kKeepRunning;
  }
  if (scan == SCAN_DOWN && (key & 0xFF) == 0) {
    MoveItemFocus(run, StepFocus(run->dialog, run->dialog->focus, 1));
    return kKeepRunning;
  }
  if (EditLineKey(&run->line, key)) {
    Redraw(run);
    return kKeepRunning;
  }
  // In a field plain letters are text, so a hot letter counts only when the key has no character,
  // as with Alt.
  if ((key & 0xFF) == 0 && KeyLetter(key) != 0) return HotLetterKey(run, KeyLetter(key));
  return kKeepRunning;
}

int OtherItemKey(RunState* run, unsigned key) {
  unsigned scan = (key >> 8) & 0xFF;
  Dialog* dialog = run->dialog;
  // There is no text cursor here, so Left and Right walk through the items just as Up and Down do.
  if (scan == SCAN_DOWN || scan == SCAN_RIGHT) {
    MoveItemFocus(run, StepFocus(dialog, dialog->focus, 1));
    return kKeepRunning;
  }
  if (scan == SCAN_LEFT) {
    MoveItemFocus(run, StepFocus(dialog, dialog->focus, -1));
    return kKeepRunning;
  }
  if (scan == SCAN_SPACE) return Activate(run, dialog->focus);
  int letter = KeyLetter(key);
  // No text is typed into these items, so a hot letter works without Alt too.
  return letter != 0 ? HotLetterKey(run, letter) : kKeepRunning;
}

// The common keys go first; what they leave goes by the kind of the focused item. A result other
// than kKeepRunning ends DialogRun and becomes its answer.
int DialogKey(RunState* run, unsigned key) {
  int used;
  int result = DialogCommonKey(run, key, &used);
  if (used) return result;
  if (Focused(run)->kind == DITEM_EDIT) return EditFieldKey(run, key);
  return OtherItemKey(run, key);
}

void ReportItems(const Dialog* dialog) {
  TranscriptEvent("dialog", dialog->title != nullptr ? dialog->title : "", nullptr);
  for (int i = 0; i < dialog->count; i++) {
    const DialogItem* item = &dialog->items[i];
    char index[16], state[16];
    // value may point into state until the event is written, so the buffer has to live as long as
    // the loop's body.
    snprintf(index, sizeof index, "%d", i);
    const char* value = "";
    if (item->kind == DITEM_EDIT) value = item->value;
    if (item->kind == DITEM_CHECK) {
      snprintf(state, sizeof state, "%d", item->state);
      value = state;
    }
    TranscriptEvent("item", index, item->label != nullptr ? item->label : "", value, nullptr);
  }
}

void ReportResult(int result) {
  char text[16];
  snprintf(text, sizeof text, "%d", result);
  TranscriptEvent("result", text, nullptr);
}

// Puts back the screen under the dialog. It relies on dialog->x and dialog->y still being where
// the saving was done, so it must run before either changes. A null saved afterwards tells
// DialogRun that the dialog is not on the screen.
void ForgetSavedScreen(Dialog* dialog) {
  if (dialog->saved == nullptr) return;
  RestoreScreenRect(dialog->x, dialog->y, MODE_REPLACE, dialog->saved);
  FreeScreenRect(dialog->saved);
  dialog->saved = nullptr;
}

void FreeWorkingState(Dialog* dialog) {
  for (int i = 0; i < dialog->count; i++) {
    MemFree(dialog->items[i].value);
    MemFree(dialog->items[i].entry);
    // Cleared so that a second call cannot free the same buffers again.
    dialog->items[i].value = nullptr;
    dialog->items[i].entry = nullptr;
  }
}

int ValidIndex(const Dialog* dialog, int index) {
  return dialog != nullptr && dialog->open && index >= 0 && index < dialog->count;
}

// Keeps the focus on an item that can take it.
void SettleFocus(Dialog* dialog) {
  // A focus left over from other items may be out of range; it starts again at 0 before the check
  // for an item that can take it. If all items are texts it stays where it is.
  if (dialog->focus < 0 || dialog->focus >= dialog->count) dialog->focus = 0;
  if (!Focusable(&dialog->items[dialog->focus])) dialog->focus = StepFocus(dialog, dialog->focus, 1);
}

}  // namespace

// ---- The Dialog* calls -------------------------------------------------------

int DialogOpen(Dialog* dialog) {
  // An empty dialog is refused because StepFocus divides by count.
  if (dialog == nullptr || dialog->count <= 0 || dialog->items == nullptr) return -1;
  // Opening again would otherwise lose the buffers and the saved screen of the first opening. The
  // open field is read here, so it must hold a proper value before the first call.
  if (dialog->open) DialogClose(dialog);
  dialog->saved = nullptr;
  for (int i = 0; i < dialog->count; i++) {
    DialogItem* item = &dialog->items[i];
    item->state = item->checked ? 1 : 0;
    item->value = item->entry = nullptr;
    if (item->kind != DITEM_EDIT) continue;
    size_t size = static_cast<size_t>(Capacity(item)) + 1;
    item->value = static_cast<char*>(MemAlloc(size));
    item->entry = static_cast<char*>(MemAlloc(size));
    if (item->value == nullptr || item->entry == nullptr) {
      FreeWorkingState(dialog);
      return -1;
    }
    EditLine line;
    // The starting text goes in through an edit line, with the same capacity as later typing. The
    // line itself can be dropped, since the text is in value.
    EditLineStart(&line, item->value, Capacity(item), item->text);
    strcpy(item->entry, item->value);
  }
  dialog->open = 1;
  SettleFocus(dialog);
  return 0;
}

// Changes the stored state without drawing. A check box uses only state and an edit field only
// text; other kinds give -1.
int DialogSetItem(Dialog* dialog, int index, const char* text, int state) {
  if (!ValidIndex(dialog, index)) return -1;
  DialogItem* item = &dialog->items[index];
  if (item->kind == DITEM_CHECK) {
    item->state = state ? 1 : 0;
    return 0;
  }
  if (item->kind != DITEM_EDIT) return -1;
  EditLine line;
  EditLineStart(&line, item->value, Capacity(item), text);
  return 0;
}

int DialogSetFocus(Dialog* dialog, int index) {
  if (!ValidIndex(dialog, index) || !Focusable(&dialog->items[index])) return -1;
  dialog->focus = index;
  return 0;
}

int DialogShow(Dialog* dialog, int x, int y, const char* title) {
  if (dialog == nullptr || !dialog->open) return -1;
  DrawState caller = BeginKitDrawing();
  // Comes before the new position is set and before the new saving, which would otherwise take in
  // the dialog's own old picture.
  ForgetSavedScreen(dialog);
  dialog->title = title;
  // A negative coordinate centres the dialog: on a screen 640 wide, a width of 300 gives x 170.
  dialog->x = x < 0 ? (SCREEN_WIDTH - dialog->width) / 2 : x;
  dialog->y = y < 0 ? (ScreenHeight() - dialog->height) / 2 : y;
  // Keeps the whole dialog on the screen: width 300 at x 500 moves to 340. A dialog wider than the
  // screen starts at 0.
  dialog->x = Clamp(dialog->x, 0, SCREEN_WIDTH - dialog->width > 0 ? SCREEN_WIDTH - dialog->width : 0);
  dialog->y = Clamp(dialog->y, 0, ScreenHeight() - dialog->height > 0 ? ScreenHeight() - dialog->height : 0);
  dialog->saved =
      SaveScreenRect(dialog->x, dialog->y, dialog->x + dialog->width - 1, dialog->y + dialog->height - 1, nullptr);
  SettleFocus(dialog);
  // This state serves the drawing only; DialogRun starts one of its own.
  RunState run = {dialog, {}};
  EnterFocus(&run);
  DrawDialog(dialog, &run.line);
  EndKitDrawing(caller);
  return 0;
}

int DialogRun(Dialog* dialog) {
  if (dialog == nullptr || !dialog->open) return -2;
  // A dialog not shown yet appears centred, with the title it already has.
  if (dialog->saved == nullptr) DialogShow(dialog, -1, -1, dialog->title);
  DrawState caller = BeginKitDrawing();
  ReportItems(dialog);
  RunState run = {dialog, {}};
  SettleFocus(dialog);
  // Takes the entry text anew, so Esc goes back to the value at the start of this run.
  EnterFocus(&run);
  int result = kKeepRunning;
  while (result == kKeepRunning) result = DialogKey(&run, ReadKey());
  ReportResult(result);
  EndKitDrawing(caller);
  // The dialog stays open and on the screen, so the caller can read the items, run it again or
  // close it.
  return result;
}

// For a field the answer is the full length even when the copy is cut: "HELLO" with size 4 copies
// "HEL" and returns 5. A null buffer just asks for the length. A check box returns its state and
// leaves the buffer alone.
int DialogGetItem(const Dialog* dialog, int index, char* buffer, int size) {
  if (!ValidIndex(dialog, index)) return -1;
  const DialogItem* item = &dialog->items[index];
  if (item->kind == DITEM_CHECK) return item->state;
  if (item->kind != DITEM_EDIT) return -1;
  int length = static_cast<int>(strlen(item->value));
  if (buffer != nullptr && size > 0) {
    int n = length < size - 1 ? length : size - 1;
    memcpy(buffer, item->value, static_cast<size_t>(n));
    buffer[n] = '\0';
  }
  return length;
}

int DialogFocusedItem(const Dialog* dialog) { return dialog == nullptr ? -1 : dialog->focus; }

void DialogClose(Dialog* dialog) {
  if (dialog == nullptr || !dialog->open) return;
  DrawState caller = BeginKitDrawing();
  // The screen is put back before the working state goes, and open is cleared last. A second close
  // then does nothing, and the same dialog can be opened again.
  ForgetSavedScreen(dialog);
  EndKitDrawing(caller);
  FreeWorkingState(dialog);
  dialog->open = 0;
}
