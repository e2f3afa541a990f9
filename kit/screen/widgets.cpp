// The pieces the kit's boxes, menus and dialogs share: '&' labels and their
// hot letters, frames, the kit's drawing-state bracket and the one-line edit
// field.
//
// Sections: labels and frames; edit line.
#include "kit/screen/widgets.h"

#include <cctype>
#include <cstring>

#include "kit/screen/cells.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"

// ---- Labels and frames -------------------------------------------------------

namespace {

// Copies label without its '&' marks (as DrawLabelText shows it); stores the
// index in the copy of the first character after a '&', or -1.
int StripLabel(const char* label, int length, char* out, int* hotIndex) {
  // length counts source characters, '&' included, while n counts the characters kept, so "&File"
  // cut at 3 gives "Fi".
  int n = 0;
  *hotIndex = -1;
  bool mark = false;
  for (int i = 0; i < length && label[i] != '\0' && n < WIDGET_TEXT_MAX; i++) {
    if (label[i] == '&') {
      mark = true;
      continue;
    }
    // Only the first marked character becomes the hot one: "Save &As" gives index 5. A '&' at the
    // very end marks nothing and leaves -1, and "&&" drops both signs.
    if (mark && *hotIndex < 0) *hotIndex = n;
    mark = false;
    out[n++] = label[i];
  }
  out[n] = '\0';
  return n;
}

}  // namespace

int CharacterWidth(int font, unsigned char c) {
  // The cell width is the id's high byte, so an id of 0x0808 would give 8 without measuring text.
  if (IsBuiltInFont(font)) return font >> 8;
  char one[2] = {static_cast<char>(c), '\0'};
  return TextWidth(font, one);
}

int PlainTextWidth(int font, const char* text, int length) {
  // Fixed cells make the width a plain product, so text is not even read here; other fonts are
  // summed character by character.
  if (IsBuiltInFont(font)) return (font >> 8) * length;
  int width = 0;
  for (int i = 0; i < length; i++) width += CharacterWidth(font, static_cast<unsigned char>(text[i]));
  return width;
}

int LabelLength(const char* label) { return label == nullptr ? 0 : static_cast<int>(strlen(label)); }

int LabelHotLetter(const char* label) {
  if (label == nullptr) return 0;
  char plain[WIDGET_TEXT_MAX + 1];
  int hot;
  StripLabel(label, static_cast<int>(strlen(label)), plain, &hot);
  // The cast to unsigned char matters: tolower is undefined for negative values, which characters
  // above 0x7F become where char is signed.
  return hot < 0 ? 0 : tolower(static_cast<unsigned char>(plain[hot]));
}

int KeyLetter(unsigned key) {
  // Letter keys by scan code, for keys that arrive without a character (Alt+letter).
  static const char kScanLetters[] =
      "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 0x00-0x0F
      "qwertyuiop\0\0\0\0as"              // 0x10-0x1F
      "dfghjkl\0\0\0\0\0zxcv"             // 0x20-0x2F
      "bnm";                              // 0x30-0x32
  unsigned character = key & 0xFF;
  unsigned scan = (key >> 8) & 0xFF;
  // A key with a character is judged by it alone; control characters and the blank give 0 without
  // a look at the scan code. Digits and signs come back as they are.
  if (character != 0) return character > 0x20 && character != 0x7F ? tolower(static_cast<int>(character)) : 0;
  // The table is indexed by scan code, so its rows must stay 16 entries long: 0x1E is entry 14 of
  // the second row, 'a'. The - 1 leaves out the string's own terminator, and the gaps yield 0.
  if (scan < sizeof kScanLetters - 1) return kScanLetters[scan];
  return 0;
}

int LabelPartWidth(int font, const char* label, int length) {
  if (label == nullptr) return 0;
  char plain[WIDGET_TEXT_MAX + 1];
  int hot;
  int n = StripLabel(label, length, plain, &hot);
  return PlainTextWidth(font, plain, n);
}

int DrawLabel(int x, int y, int font, const char* label, int length) {
  if (label == nullptr) return 0;
  char copy[WIDGET_TEXT_MAX + 1];
  // The part is copied because DrawLabelText gets a terminated string. The '&' marks stay in the
  // copy so that it can underline the hot letter. length must not exceed the label's own, since
  // memcpy does not stop at its end.
  int n = length < WIDGET_TEXT_MAX ? length : WIDGET_TEXT_MAX;
  memcpy(copy, label, static_cast<size_t>(n));
  copy[n] = '\0';
  DrawLabelText(x, y, MODE_TRANSPARENT, font, copy);
  return LabelPartWidth(font, label, length);
}

void DrawWhiteText(int x, int y, int font, const char* text) {
  // Ink glyphs XORed onto a black bar come out white.
  DrawFontText(x, y, MODE_XOR, font, text);
}

DrawState BeginKitDrawing() {
  // The state is read before it is changed; the caller must keep the returned value and hand it to
  // EndKitDrawing.
  DrawState caller = GetDrawState();
  SetColour(1);
  SetDrawMode(MODE_REPLACE);
  return caller;
}

void EndKitDrawing(const DrawState& caller) { SetDrawState(&caller); }

void DrawFrame(int x1, int y1, int x2, int y2) {
  // A counter rather than a flag, so quiet sections can nest. It is lowered again before
  // CellsFrame, which gets the corners sorted whichever way round they came.
  g_cellsQuiet++;  // the text cells take the frame as a whole
  ClearArea(x1, y1, x2, y1, 1);
  ClearArea(x1, y2, x2, y2, 1);
  ClearArea(x1, y1, x1, y2, 1);
  ClearArea(x2, y1, x2, y2, 1);
  g_cellsQuiet--;
  CellsFrame(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
}

// ---- Edit line ---------------------------------------------------------------

void EditLineStart(EditLine* line, char* buffer, int capacity, const char* initial) {
  // Buffer and capacity must be set before EditLineSet, which cuts to the one and writes through
  // the other.
  line->text = buffer;
  line->capacity = capacity;
  line->first = 0;
  line->overwrite = 0;
  EditLineSet(line, initial);
}

void EditLineSet(EditLine* line, const char* text) {
  int n = text == nullptr ? 0 : static_cast<int>(strlen(text));
  if (n > line->capacity) n = line->capacity;
  // When text is the field's own buffer the copy is skipped and its contents are kept; memmove
  // also allows text to point inside that buffer.
  if (text != line->text) memmove(line->text, text == nullptr ? "" : text, static_cast<size_t>(n));
  line->text[n] = '\0';
  line->length = n;
  line->cursor = n;
  line->first = 0;
}

namespace {

int IsTypedCharacter(unsigned character) { return (character >= 0x20 && character < 0x7F) || character >= 0xA0; }

void EditLineType(EditLine* line, char c) {
  // Overwriting leaves the length alone, so it works in a full field too; at the end of the text
  // it falls through to inserting.
  if (line->overwrite && line->cursor < line->length) {
    line->text[line->cursor++] = c;
    return;
  }
  if (line->length >= line->capacity) return;
  // The + 1 moves the terminator along with the tail.
  memmove(line->text + line->cursor + 1, line->text + line->cursor,
          static_cast<size_t>(line->length - line->cursor + 1));
  line->text[line->cursor++] = c;
  line->length++;
}

void EditLineDelete(EditLine* line, int at) {
  if (at < 0 || at >= line->length) return;
  // The count includes the terminator: deleting at 1 in "abc" moves two bytes, 'c' and the zero.
  memmove(line->text + at, line->text + at + 1, static_cast<size_t>(line->length - at));
  line->length--;
  if (line->cursor > at) line->cursor--;
}

}  // namespace

int EditLineKey(EditLine* line, unsigned key) {
  unsigned character = key & 0xFF;
  unsigned scan = (key >> 8) & 0xFF;
  if (IsTypedCharacter(character)) {
    EditLineType(line, static_cast<char>(character));
    return 1;
  }
  // Tested before the character check below, which would otherwise turn away a Backspace that
  // carries a control character. At cursor 0 the delete gets -1 and does nothing, yet the key
  // counts as used.
  if (scan == SCAN_BACKSPACE) {
    EditLineDelete(line, line->cursor - 1);
    return 1;
  }
  if (character != 0) return 0;
  switch (scan) {
    case SCAN_LEFT:
      if (line->cursor > 0) line->cursor--;
      return 1;
    case SCAN_RIGHT:
      if (line->cursor < line->length) line->cursor++;
      return 1;
    case SCAN_HOME: line->cursor = 0; return 1;
    case SCAN_END: line->cursor = line->length; return 1;
    case SCAN_DEL: EditLineDelete(line, line->cursor); return 1;
    case SCAN_INS: line->overwrite = !line->overwrite; return 1;
    default: return 0;
  }
}

namespace {

// Moves line->first so that the cursor (and the character under it) is shown.
void ScrollEditLine(EditLine* line, int font, int width) {
  if (line->cursor < line->first) line->first = line->cursor;
  // Room for an 'M' is kept for the cursor. With 8-pixel cells, width 80 and the cursor at 12,
  // first moves from 0 to 3: 9 * 8 + 8 = 80 just fits.
  int cursorWidth = CharacterWidth(font, 'M');
  while (line->first < line->cursor &&
         PlainTextWidth(font, line->text + line->first, line->cursor - line->first) + cursorWidth > width)
    line->first++;
}

// Characters from line->first that fit width.
int VisibleCount(const EditLine* line, int font, int width) {
  int n = 0, used = 0;
  while (line->first + n < line->length) {
    int w = CharacterWidth(font, static_cast<unsigned char>(line->text[line->first + n]));
    if (used + w > width) break;
    used += w;
    n++;
  }
  return n;
}

}  // namespace

void DrawEditLine(EditLine* line, int x1, int y1, int x2, int y2, int font, int focused) {
  // Leaves out the frame and one blank pixel on each side: x1 = 10 and x2 = 100 give 87 pixels, 12
  // to 98.
  int inner = x2 - x1 - 3;
  ClearArea(x1, y1, x2, y2, 0);
  DrawFrame(x1, y1, x2, y2);
  // Scrolling comes before VisibleCount, which counts from first. An unfocused field keeps its
  // scroll position.
  if (focused) ScrollEditLine(line, font, inner);
  int n = VisibleCount(line, font, inner);
  char shown[WIDGET_TEXT_MAX + 1];
  if (n > WIDGET_TEXT_MAX) n = WIDGET_TEXT_MAX;
  memcpy(shown, line->text + line->first, static_cast<size_t>(n));
  shown[n] = '\0';
  int height = FontHeight(font);
  int ty = y1 + (y2 - y1 + 1 - height) / 2;
  DrawFontText(x1 + 2, ty, MODE_TRANSPARENT, font, shown);
  if (!focused) return;
  int cx = x1 + 2 + PlainTextWidth(font, line->text + line->first, line->cursor - line->first);
  CellsCursor(x1 + 2, ty, FindFace(font), line->cursor - line->first, line->overwrite);
  g_cellsQuiet++;  // the cursor is the cell just marked
  if (line->overwrite) {
    // At the end of the text there is no character to cover, so the block takes the width of a
    // blank. In insert mode the cursor is a bar two pixels wide.
    unsigned char under = line->cursor < line->length ? static_cast<unsigned char>(line->text[line->cursor]) : ' ';
    InvertArea(cx, ty, cx + CharacterWidth(font, under) - 1, ty + height - 1);
  } else {
    InvertArea(cx, ty, cx + 1, ty + height - 1);
  }
  g_cellsQuiet--;
}
