// Fonts: the three built-in faces, up to 20 BDF fonts loaded through FontOpen
// (negative ids), the current font, text measuring and glyph drawing.
#include <cstdio>
#include <cstring>

#include "kit/dos.h"
#include "kit/mem.h"
#include "kit/screen/bdf.h"
#include "kit/screen/cells.h"
#include "kit/screen/frame.h"
#include "kit/screen/transcript.h"

namespace {

// Slot n is known to callers as font id -(n + 1), so slots 0 to 19 answer to ids -1 to -20, and 0
// stays free to report a failed open.
enum { MAX_LOADED_FONTS = 20 };
const int64_t kMaxFontFileBytes = 4 << 20;

// While used is set, the slot owns the block behind face.rows, which FontClose gives back.
struct LoadedFont {
  bool used;
  FontFace face;
};

LoadedFont g_loaded[MAX_LOADED_FONTS];

int FreeSlot() {
  for (int i = 0; i < MAX_LOADED_FONTS; i++)
    if (!g_loaded[i].used) return i;
  return -1;
}

// Reads a whole file into a MemAlloc block. Returns nullptr on any failure.
char* ReadWholeFile(const char* path, size_t* length) {
  DosFile* f = DosOpen(path, "rb");
  if (!f) return nullptr;
  int64_t size = DosFileLength(f);
  char* text = nullptr;
  // An empty file, a failed length or one above the limit leaves text null, which the next line
  // turns into the common failure path.
  if (size > 0 && size <= kMaxFontFileBytes) text = static_cast<char*>(MemAlloc(size_t(size)));
  bool ok = text && DosRead(text, size_t(size), f) == size_t(size);
  if (DosClose(f) != 0) ok = false;
  if (!ok) {
    MemFree(text);
    return nullptr;
  }
  *length = size_t(size);
  return text;
}

// Copies a parsed font into a face with rows of exactly its height.
bool MakeFace(const BdfFont& font, FontFace* face) {
  // Glyph c starts at word c * height, the layout DrawGlyph indexes; with height 16, row 3 of
  // character 65 is word 1043.
  uint32_t* rows = static_cast<uint32_t*>(MemAlloc(sizeof(uint32_t) * 256 * font.height));
  if (!rows) return false;
  face->width = font.width;
  face->height = font.height;
  for (int c = 0; c < 256; c++) {
    // A character the font lacks still advances by the full font width.
    face->advance[c] = font.present[c] ? font.advance[c] : (unsigned char)font.width;
    memcpy(rows + c * font.height, font.rows[c], sizeof(uint32_t) * font.height);
  }
  face->rows = rows;
  return true;
}

int BuiltinIndex(int font) {
  switch (font) {
    case FONT_SMALL: return 0;
    case FONT_MEDIUM: return 1;
    case FONT_LARGE: return 2;
    default: return -1;
  }
}

}  // namespace

const FontFace* FindFace(int font) {
  int b = BuiltinIndex(font);
  if (b >= 0) return &kBuiltinFaces[b];
  // Id -1 gives slot 0 and -20 gives slot 19; the font < 0 test must come before the table access,
  // because an unknown positive id would give a negative slot.
  int slot = -font - 1;
  if (font < 0 && slot < MAX_LOADED_FONTS && g_loaded[slot].used) return &g_loaded[slot].face;
  return nullptr;
}

int FontOpen(const char* path, int flags) {
  (void)flags;
  int slot = FreeSlot();
  if (slot < 0 || !path) return 0;
  size_t length = 0;
  char* text = ReadWholeFile(path, &length);
  if (!text) return 0;
  BdfFont* font = static_cast<BdfFont*>(MemAlloc(sizeof(BdfFont)));
  // MakeFace comes last, so a failure anywhere in the chain leaves no rows behind, and the slot
  // stays free because used is set only after success.
  bool ok = font && BdfParse(text, length, font) == 0 && MakeFace(*font, &g_loaded[slot].face);
  MemFree(font);
  MemFree(text);
  if (!ok) return 0;
  g_loaded[slot].used = true;
  return -(slot + 1);
}

void FontClose(int font) {
  int slot = -font - 1;
  if (font >= 0 || slot >= MAX_LOADED_FONTS || !g_loaded[slot].used) return;
  MemFree(const_cast<uint32_t*>(g_loaded[slot].face.rows));
  g_loaded[slot] = LoadedFont{};
  // The closed id no longer resolves in FindFace, so leaving it current would make DrawText draw
  // nothing.
  if (g_state.font == font) g_state.font = FONT_MEDIUM;
}

void SelectFont(int font) {
  if (FindFace(font)) g_state.font = font;
}

int CurrentFont() { return g_state.font; }

int FontHeight(int font) {
  const FontFace* face = FindFace(font);
  return face ? face->height : 0;
}

int TextWidth(int font, const char* text) {
  const FontFace* face = FindFace(font);
  if (!face || !text) return 0;
  int width = 0;
  // Reading bytes as unsigned keeps characters from 0x80 up at indexes 128 to 255 instead of
  // negative ones.
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) width += face->advance[*p];
  return width;
}

// Labels mark their hot letter with '&', which is neither drawn nor measured.
int LabelWidth(int font, const char* label) {
  const FontFace* face = FindFace(font);
  if (!face || !label) return 0;
  int width = 0;
  for (const unsigned char* p = (const unsigned char*)label; *p; p++)
    if (*p != '&') width += face->advance[*p];
  return width;
}

// One character cell: glyph pixels get the colour through the mode; in
// replace mode the rest of the cell gets the other colour.
static void DrawGlyph(const FontFace* face, unsigned char c, int x, int y, int mode, int colour) {
  int pixelMode = mode == MODE_TRANSPARENT ? MODE_REPLACE : mode;
  int columns = face->advance[c] > 32 ? 32 : face->advance[c];
  for (int row = 0; row < face->height; row++) {
    uint32_t bits = face->rows[c * face->height + row];
    // Ink may reach beyond the advance: with an advance of 8 and ink in column 9, the loop runs on
    // to column 9, but paper is painted only in columns 0 to 7. Testing col < 32 first keeps the
    // shift within the word.
    for (int col = 0; col < 32 && (col < columns || (bits << col) != 0); col++) {
      bool ink = bits & (0x80000000u >> col);
      if (ink)
        PlotPixel(x + col, y + row, pixelMode, colour);
      else if (mode == MODE_REPLACE && col < columns)
        PlotPixel(x + col, y + row, MODE_REPLACE, !colour);
    }
  }
}

// Returns the x where the next character would go; it is the unchanged x when nothing is drawn,
// and drawing stops early once x passes the right edge.
int DrawFaceText(const FontFace* face, int x, int y, int mode, int colour, const char* text, bool skipAmp) {
  if (!face || !text) return x;
  if (y >= g_screenHeight || (long long)y + face->height <= 0) return x;  // nothing visible
  CellsText(face, x, y, mode, colour, text, skipAmp);
  bool underline = false;
  int pixelMode = mode == MODE_TRANSPARENT ? MODE_REPLACE : mode;
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    if (skipAmp && *p == '&') {
      underline = true;
      continue;
    }
    if (x >= SCREEN_WIDTH) break;
    DrawGlyph(face, *p, x, y, mode, colour);
    if (underline) {
      // Drawn after the glyph, since in replace mode the glyph's paper would wipe out the
      // underline on the bottom row.
      for (int i = 0; i < face->advance[*p]; i++) PlotPixel(x + i, y + face->height - 1, pixelMode, colour);
      underline = false;
    }
    x += face->advance[*p];
  }
  return x;
}

static void WriteTextEvent(int x, int y, const char* text) {
  if (!TranscriptActive()) return;
  char xs[16], ys[16];
  snprintf(xs, sizeof xs, "%d", x);
  snprintf(ys, sizeof ys, "%d", y);
  TranscriptEvent("text", xs, ys, text ? text : "", nullptr);
}

void DrawText(int x, int y, const char* text) {
  WriteTextEvent(x, y, text);
  DrawFaceText(FindFace(g_state.font), x, y, g_state.mode, g_state.colour, text, false);
}

void DrawFontText(int x, int y, int mode, int font, const char* text) {
  WriteTextEvent(x, y, text);
  DrawFaceText(FindFace(font), x, y, mode, g_state.colour, text, false);
}

// Unlike DrawText and DrawFontText, this writes no transcript event.
void DrawLabelText(int x, int y, int mode, int font, const char* label) {
  DrawFaceText(FindFace(font), x, y, mode, g_state.colour, label, true);
}
