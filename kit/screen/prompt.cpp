// Message boxes: PromptBox formats its text, splits it into lines and buttons,
// shows a framed box centred on the screen (with an optional edit field) and
// waits for the answer. The screen under the box is saved and put back.
//
// Text: split at '|' into at most 10 lines; with an edit buffer the last line is
// the field's initial text and the line before it the field's label.
// Buttons: split at '|' into at most 5; '!' first = default; '&' = hot letter;
// "[Fn]" or "[Fn:label]" binds function key n (the text from '[' on is not shown;
// the key line shows the label, or the button text, over Fn while the box is open).
// Keys: Enter chooses the focused button (the default one first); Tab and
// Shift-Tab move the focus (also Left and Right when there is no field); a hot
// letter chooses its button (in a box with a field, letters are typed and
// Alt+letter chooses); a bound Fn chooses its button; else F10 -1, F9 and Esc -2
// (the leave-at-once key 0xFF, which closing the window sends, also gives -2).
#include "kit/screen/prompt.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/screen/widgets.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/transcript.h"

namespace {

enum {
  kTextMax = 1023,
  kMaxLines = 10,
  kMaxButtons = 5,
  kFieldChars = 60,  // the field is made wide enough for this many characters
  kFieldMax = 79,    // and never holds more (callers' buffers hold 80 bytes)
  kBoxFont = FONT_MEDIUM,
  kFieldFont = FONT_SMALL,
  kPadX = 10,
  kTitleHeight = 13,
  kLinePitch = 12,
  kFieldHeight = 12,
  kButtonHeight = 15,
  kButtonPad = 4,
  kButtonGap = 8,
  kKeyLabelMax = 7,
};

const int kKeyX[10] = {31, 91, 151, 211, 275, 335, 395, 455, 519, 579};

struct BoxButton {
  char text[128];   // shown text, '&' kept
  int hot;          // lower-case hot letter or 0
  int functionKey;  // 1..10 when bound, else 0
  char keyLabel[kKeyLabelMax + 1];
  int x, width;
};

struct Line {
  const char* text;
  int length;
};

struct Box {
  char text[kTextMax + 1];
  Line lines[kMaxLines];
  int lineCount;  // lines shown above the field (or all lines)
  BoxButton buttons[kMaxButtons];
  int buttonCount;
  int focus;  // focused button
  int hasField;
  Line fieldLabel;
  char field[kFieldMax + 1];
  EditLine line;
  int x, y, width, height;
  int fieldX, fieldY;  // top-left of the field's frame
  int buttonY;
};

// ---- Parsing -----------------------------------------------------------------

int SplitLines(char* text, Line* lines) {
  int count = 0;
  char* start = text;
  for (char* p = text;; p++) {
    if (*p != '|' && *p != '\0') continue;
    if (count < kMaxLines) lines[count++] = Line{start, static_cast<int>(p - start)};
    if (*p == '\0') break;
    start = p + 1;
  }
  return count;
}

// "[Fn]" or "[Fn:label]" at tag: key number 1..10 and the label, or 0.
int ParseKeyTag(const char* tag, const char* end, char* label, int labelSize) {
  if (end - tag < 4 || tag[0] != '[' || toupper(static_cast<unsigned char>(tag[1])) != 'F') return 0;
  const char* p = tag + 2;
  int n = 0;
  while (p < end && isdigit(static_cast<unsigned char>(*p)) && n <= 10) n = n * 10 + (*p++ - '0');
  if (n < 1 || n > 10 || p == tag + 2 || p >= end) return 0;
  label[0] = '\0';
  if (*p == ':') {
    const char* close = static_cast<const char*>(memchr(p, ']', static_cast<size_t>(end - p)));
    if (close == nullptr) return 0;
    int length = static_cast<int>(close - p - 1);
    if (length >= labelSize) length = labelSize - 1;
    memcpy(label, p + 1, static_cast<size_t>(length));
    label[length] = '\0';
    return n;
  }
  return *p == ']' ? n : 0;
}

// Key line label from a button text: blanks trimmed, '&' left out, 7 characters.
void KeyLabelFromText(const char* text, char* out) {
  int n = 0;
  for (const char* p = text; *p != '\0' && n < kKeyLabelMax; p++) {
    if (*p == '&' || (*p == ' ' && n == 0)) continue;
    out[n++] = *p;
  }
  while (n > 0 && out[n - 1] == ' ') n--;
  out[n] = '\0';
}

void ParseButton(const char* piece, int length, BoxButton* button, int* isDefault) {
  *isDefault = length > 0 && piece[0] == '!';
  if (*isDefault) {
    piece++;
    length--;
  }
  const char* end = piece + length;
  char tagLabel[sizeof button->keyLabel];  // cut to what the key line shows
  button->functionKey = 0;
  int shown = length;
  for (const char* p = piece; p < end; p++) {
    if (*p != '[') continue;
    int key = ParseKeyTag(p, end, tagLabel, sizeof tagLabel);
    if (key == 0) continue;
    button->functionKey = key;
    shown = static_cast<int>(p - piece);
    break;
  }
  if (shown >= static_cast<int>(sizeof button->text)) shown = sizeof button->text - 1;
  memcpy(button->text, piece, static_cast<size_t>(shown));
  button->text[shown] = '\0';
  button->hot = LabelHotLetter(button->text);
  if (button->functionKey == 0) return;
  if (tagLabel[0] != '\0') {
    memcpy(button->keyLabel, tagLabel, sizeof tagLabel);
  } else {
    KeyLabelFromText(button->text, button->keyLabel);
  }
}

void ParseButtons(Box* box, const char* buttons) {
  if (buttons == nullptr || buttons[0] == '\0') buttons = "  OK  ";
  box->buttonCount = 0;
  box->focus = 0;
  const char* start = buttons;
  for (const char* p = buttons; box->buttonCount < kMaxButtons; p++) {
    if (*p != '|' && *p != '\0') continue;
    int isDefault;
    ParseButton(start, static_cast<int>(p - start), &box->buttons[box->buttonCount], &isDefault);
    if (isDefault) box->focus = box->buttonCount;
    box->buttonCount++;
    if (*p == '\0') break;
    start = p + 1;
  }
}

// With an edit buffer: the last line is the field's text, the one before its label.
void TakeFieldLines(Box* box) {
  Line last = box->lines[--box->lineCount];
  while (last.length > 0 && last.text[last.length - 1] == ' ') last.length--;
  int n = last.length < kFieldMax ? last.length : kFieldMax;
  memcpy(box->field, last.text, static_cast<size_t>(n));
  box->field[n] = '\0';
  box->fieldLabel = Line{"", 0};
  if (box->lineCount > 0) box->fieldLabel = box->lines[--box->lineCount];
}

// ---- Layout ------------------------------------------------------------------

int TextPixels(const Line& line) { return line.length * (kBoxFont >> 8); }

int ButtonsWidth(Box* box) {
  int total = 0;
  for (int i = 0; i < box->buttonCount; i++) {
    BoxButton* b = &box->buttons[i];
    b->width = LabelPartWidth(kBoxFont, b->text, static_cast<int>(strlen(b->text))) + 2 * kButtonPad + 2;
    total += b->width + (i > 0 ? kButtonGap : 0);
  }
  return total;
}

// Cuts the longest button texts until the row fits the widest box.
void FitButtons(Box* box, int most) {
  while (ButtonsWidth(box) > most) {
    BoxButton* longest = &box->buttons[0];
    for (int i = 1; i < box->buttonCount; i++)
      if (box->buttons[i].width > longest->width) longest = &box->buttons[i];
    size_t length = strlen(longest->text);
    if (length == 0) return;
    longest->text[length - 1] = '\0';
  }
}

int InnerWidth(Box* box, const char* title) {
  int inner = static_cast<int>(strlen(title)) * (kBoxFont >> 8) + 2 * kPadX;
  for (int i = 0; i < box->lineCount; i++)
    if (TextPixels(box->lines[i]) > inner) inner = TextPixels(box->lines[i]);
  if (box->hasField) {
    // Label, gap, frame and room for the cursor after the last character.
    int row = TextPixels(box->fieldLabel) + 4 + (kFieldChars + 1) * (kFieldFont >> 8) + 4;
    if (row > inner) inner = row;
  }
  int most = SCREEN_WIDTH - 2 - 2 * kPadX;
  FitButtons(box, most);
  int buttons = ButtonsWidth(box);
  if (buttons > inner) inner = buttons;
  return inner < most ? inner : most;
}

bool IsAllSpaces(const Line& line) {
  for (int i = 0; i < line.length; i++)
    if (line.text[i] != ' ') return false;
  return true;
}

// Room between the text and the buttons: a text that ends in a line of its
// own (not in a blank line or a field) gets half a line more, so that its last
// line does not sit on the buttons.
int GapAboveButtons(const Box* box) {
  bool endsInText = !box->hasField && box->lineCount > 0 && !IsAllSpaces(box->lines[box->lineCount - 1]);
  return 6 + (endsInText ? kLinePitch / 2 : 0);
}

void LayOut(Box* box, const char* title) {
  int inner = InnerWidth(box, title);
  box->width = inner + 2 * kPadX + 2;
  box->height = 1 + kTitleHeight + 6 + box->lineCount * kLinePitch + GapAboveButtons(box) + kButtonHeight + 6 + 1;
  if (box->hasField) box->height += kFieldHeight + 4;
  box->x = (SCREEN_WIDTH - box->width) / 2;
  box->y = (ScreenHeight() - box->height) / 2;
  int textY = box->y + 1 + kTitleHeight + 6;
  box->fieldY = textY + box->lineCount * kLinePitch;
  int labelWidth = TextPixels(box->fieldLabel);
  if (labelWidth > inner / 2) labelWidth = inner / 2;
  box->fieldX = box->x + 1 + kPadX + labelWidth + (labelWidth > 0 ? 4 : 0);
  int fieldInside = box->x + box->width - 2 - kPadX - box->fieldX - 3;
  int fieldChars = fieldInside / (kFieldFont >> 8) - 1;
  box->line.capacity = fieldChars < kFieldMax ? fieldChars : kFieldMax;
  box->buttonY = box->y + box->height - 1 - 6 - kButtonHeight;
  int x = box->x + (box->width - ButtonsWidth(box)) / 2;
  for (int i = 0; i < box->buttonCount; i++) {
    box->buttons[i].x = x;
    x += box->buttons[i].width + kButtonGap;
  }
}

// ---- Drawing -----------------------------------------------------------------

// Draws a line cut to the box's inside, centred.
void DrawTextLine(const Box* box, const Line& line, int y) {
  int inner = box->width - 2 - 2 * kPadX;
  int fit = inner / (kBoxFont >> 8);
  int n = line.length < fit ? line.length : fit;
  char shown[kTextMax + 1];
  memcpy(shown, line.text, static_cast<size_t>(n));
  shown[n] = '\0';
  int x = box->x + 1 + kPadX + (inner - n * (kBoxFont >> 8)) / 2;
  DrawFontText(x, y, MODE_TRANSPARENT, kBoxFont, shown);
}

void DrawButton(const Box* box, int index) {
  const BoxButton* b = &box->buttons[index];
  int x2 = b->x + b->width - 1, y2 = box->buttonY + kButtonHeight - 1;
  ClearArea(b->x, box->buttonY, x2, y2, 0);
  DrawFrame(b->x, box->buttonY, x2, y2);
  DrawLabel(b->x + 1 + kButtonPad, box->buttonY + 2, kBoxFont, b->text, static_cast<int>(strlen(b->text)));
  if (index == box->focus) {
    DrawFrame(b->x + 1, box->buttonY + 1, x2 - 1, y2 - 1);
    InvertArea(b->x + 2, box->buttonY + 2, x2 - 2, y2 - 2);
  }
}

void DrawField(Box* box) {
  int x2 = box->x + box->width - 2 - kPadX;
  DrawEditLine(&box->line, box->fieldX, box->fieldY, x2, box->fieldY + kFieldHeight - 1, kFieldFont, 1);
}

void DrawPromptBox(Box* box, const char* title) {
  int x2 = box->x + box->width - 1, y2 = box->y + box->height - 1;
  ClearArea(box->x, box->y, x2, y2, 0);
  DrawFrame(box->x, box->y, x2, y2);
  ClearArea(box->x, box->y, x2, box->y + kTitleHeight, 1);
  char shown[kTextMax + 1];
  snprintf(shown, sizeof shown, "%.*s", (box->width - 4) / (kBoxFont >> 8), title);
  int titleWidth = static_cast<int>(strlen(shown)) * (kBoxFont >> 8);
  DrawWhiteText(box->x + (box->width - titleWidth) / 2, box->y + 2, kBoxFont, shown);
  int y = box->y + 1 + kTitleHeight + 6;
  for (int i = 0; i < box->lineCount; i++, y += kLinePitch) DrawTextLine(box, box->lines[i], y);
  if (box->hasField) {
    char label[kTextMax + 1];
    int fit = (box->fieldX - box->x - 1 - kPadX) / (kBoxFont >> 8);
    int n = box->fieldLabel.length < fit ? box->fieldLabel.length : fit;
    memcpy(label, box->fieldLabel.text, static_cast<size_t>(n));
    label[n] = '\0';
    DrawFontText(box->x + 1 + kPadX, box->fieldY + 1, MODE_TRANSPARENT, kBoxFont, label);
    DrawField(box);
  }
  for (int i = 0; i < box->buttonCount; i++) DrawButton(box, i);
}

// ---- Key line for bound function keys ------------------------------------------

struct KeyLine {
  void* line;      // the whole bottom line before the box
  void* kept[10];  // labels of keys no button binds, while the box is open
};

void ShowBoundKeys(const Box* box, KeyLine* keys) {
  keys->line = nullptr;
  const char* labels[10] = {};
  int bound = 0;
  for (int i = 0; i < box->buttonCount; i++) {
    const BoxButton* b = &box->buttons[i];
    if (b->functionKey == 0) continue;
    labels[b->functionKey - 1] = b->keyLabel;
    bound = 1;
  }
  if (!bound) return;
  keys->line = SaveScreenRect(0, ScreenHeight() - 10, SCREEN_WIDTH - 1, ScreenHeight() - 1, nullptr);
  for (int k = 0; k < 10; k++)
    keys->kept[k] = labels[k] != nullptr
                        ? nullptr
                        : SaveScreenRect(kKeyX[k], ScreenHeight() - 10, kKeyX[k] + 56, ScreenHeight() - 1, nullptr);
  DrawKeyLabels(labels);
  for (int k = 0; k < 10; k++) {
    if (keys->kept[k] == nullptr) continue;
    RestoreScreenRect(kKeyX[k], ScreenHeight() - 10, MODE_REPLACE, keys->kept[k]);
    FreeScreenRect(keys->kept[k]);
  }
}

void RestoreKeyLine(KeyLine* keys) {
  if (keys->line == nullptr) return;
  RestoreScreenRect(0, ScreenHeight() - 10, MODE_REPLACE, keys->line);
  FreeScreenRect(keys->line);
}

// ---- Keys --------------------------------------------------------------------

enum { kKeepWaiting = -100 };

int BoundButton(const Box* box, int functionKey) {
  for (int i = 0; i < box->buttonCount; i++)
    if (box->buttons[i].functionKey == functionKey) return i;
  return -1;
}

int HotButton(const Box* box, int letter) {
  for (int i = 0; i < box->buttonCount; i++)
    if (letter != 0 && box->buttons[i].hot == letter) return i;
  return -1;
}

void MoveButtonFocus(Box* box, int direction) {
  int from = box->focus;
  box->focus = (box->focus + direction + box->buttonCount) % box->buttonCount;
  DrawButton(box, from);
  DrawButton(box, box->focus);
}

int FunctionKeyNumber(unsigned scan) {
  if (scan >= SCAN_F1 && scan <= SCAN_F10) return static_cast<int>(scan - SCAN_F1) + 1;
  return 0;
}

// Keys that act the same with or without a field. Sets *used.
int BoxCommonKey(Box* box, unsigned key, int* used) {
  unsigned scan = (key >> 8) & 0xFF;
  unsigned character = key & 0xFF;
  *used = 1;
  int fn = FunctionKeyNumber(scan);
  if (fn != 0 && character == 0) {
    int bound = BoundButton(box, fn);
    if (bound >= 0) return bound;
    if (fn == 10) return -1;
    if (fn == 9) return -2;
  }
  if (scan == SCAN_ESC || scan == SCAN_SPECIAL) return -2;  // 0xFF: the window is closing
  if (scan == SCAN_ENTER) return box->focus;
  if (scan == SCAN_TAB) {
    MoveButtonFocus(box, character == 0 ? -1 : 1);
    return kKeepWaiting;
  }
  *used = 0;
  return kKeepWaiting;
}

int BoxKey(Box* box, unsigned key) {
  int used;
  int result = BoxCommonKey(box, key, &used);
  if (used) return result;
  unsigned scan = (key >> 8) & 0xFF;
  if (box->hasField) {
    if (EditLineKey(&box->line, key)) {
      DrawField(box);
      return kKeepWaiting;
    }
    int hot = (key & 0xFF) == 0 ? HotButton(box, KeyLetter(key)) : -1;
    return hot >= 0 ? hot : kKeepWaiting;
  }
  if (scan == SCAN_LEFT || scan == SCAN_RIGHT) {
    MoveButtonFocus(box, scan == SCAN_LEFT ? -1 : 1);
    return kKeepWaiting;
  }
  int hot = HotButton(box, KeyLetter(key));
  return hot >= 0 ? hot : kKeepWaiting;
}

void ReportAnswer(const Box* box, int result) {
  char text[16];
  snprintf(text, sizeof text, "%d", result);
  if (box->hasField) {
    TranscriptEvent("answer", text, box->field, nullptr);
  } else {
    TranscriptEvent("answer", text, nullptr);
  }
}

int RunBox(Box* box, const char* title, const char* buttons) {
  TranscriptEvent("box", title, box->text, buttons != nullptr ? buttons : "", nullptr);
  void* saved = SaveScreenRect(box->x, box->y, box->x + box->width - 1, box->y + box->height - 1, nullptr);
  KeyLine keys;
  ShowBoundKeys(box, &keys);
  DrawPromptBox(box, title);
  int result = kKeepWaiting;
  while (result == kKeepWaiting) result = BoxKey(box, ReadKey());
  RestoreKeyLine(&keys);
  if (saved != nullptr) {
    RestoreScreenRect(box->x, box->y, MODE_REPLACE, saved);
    FreeScreenRect(saved);
  }
  return result;
}

}  // namespace

int PromptBox(const char* title, const char* format, char* edit, const char* buttons, ...) {
  Box box;
  memset(&box, 0, sizeof box);
  if (title == nullptr) title = "";
  va_list args;
  va_start(args, buttons);
  vsnprintf(box.text, sizeof box.text, format != nullptr ? format : "", args);
  va_end(args);
  char lines[kTextMax + 1];
  memcpy(lines, box.text, sizeof lines);
  box.lineCount = SplitLines(lines, box.lines);
  box.hasField = edit != nullptr;
  if (box.hasField) TakeFieldLines(&box);
  ParseButtons(&box, buttons);
  LayOut(&box, title);
  if (box.hasField) EditLineStart(&box.line, box.field, box.line.capacity, box.field);
  DrawState caller = BeginKitDrawing();
  int result = RunBox(&box, title, buttons);
  EndKitDrawing(caller);
  if (edit != nullptr) strcpy(edit, box.field);
  ReportAnswer(&box, result);
  return result;
}
