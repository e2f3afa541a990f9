// The pieces the kit's boxes, menus and dialogs share: '&' labels and their
// hot letters, frames, the kit's drawing-state bracket and the one-line edit
// field.
#pragma once

#include "kit/screen/graphics.h"

enum { WIDGET_TEXT_MAX = 255 };  // longest label or field text drawn

// Length of a label; 0 for none.
int LabelLength(const char* label);
// value held to low .. high.
inline int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }
// Lower-case hot letter of a label ("&File" -> 'f'), or 0.
int LabelHotLetter(const char* label);
// Lower-case letter a key stands for: its printable character (not the blank),
// or for a key without one (Alt+letter) the letter of its scan code; 0 when none.
int KeyLetter(unsigned key);
// Built-in fonts have positive ids (cell width in the high byte).
inline bool IsBuiltInFont(int font) { return font > 0; }
int CharacterWidth(int font, unsigned char c);
// Width of the first length characters of text, every character counted ('&' too).
int PlainTextWidth(int font, const char* text, int length);
// Width of the first length characters of label, '&' not counted.
int LabelPartWidth(int font, const char* label, int length);
// Draws the first length characters of label in ink (transparent mode), '&'
// left out and the hot letter underlined. Returns the width drawn.
int DrawLabel(int x, int y, int font, const char* label, int length);
// Draws text in paper colour (transparent mode) for black bars.
void DrawWhiteText(int x, int y, int font, const char* text);
void DrawFrame(int x1, int y1, int x2, int y2);  // one-pixel outline in ink
// Every kit call that draws starts with ink colour and replace mode and gives
// the caller's drawing state back before it returns.
DrawState BeginKitDrawing();
void EndKitDrawing(const DrawState& caller);

// A one-line edit field: text of at most capacity characters with a cursor.
struct EditLine {
  char* text;  // capacity + 1 bytes, owned by the caller
  int capacity;
  int length;
  int cursor;     // 0..length
  int first;      // first character shown
  int overwrite;  // Ins toggles
};

void EditLineStart(EditLine* line, char* buffer, int capacity, const char* initial);
void EditLineSet(EditLine* line, const char* text);  // cursor after the text
// Applies an editing key. 1 when the key was used, 0 when it is not an
// editing key.
int EditLineKey(EditLine* line, unsigned key);
// Draws the field framed in x1..x2 (inclusive), text in font, cursor when focused.
void DrawEditLine(EditLine* line, int x1, int y1, int x2, int y2, int font, int focused);
