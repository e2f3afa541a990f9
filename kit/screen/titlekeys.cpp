// The title line (y 0..9) and the function-key line (y 190..199), both in the
// 8x8 font, with their "title" and "keys" transcript lines. The transcript
// records the texts as the program passed them, before any cut to fit.
#include <cstdio>
#include <cstring>

#include "kit/screen/frame.h"
#include "kit/screen/transcript.h"

namespace {

const int kTitleBottom = 9;
const int kTitleRightEdge = 638;
const int kKeyBoxWidth = 57;
const int kKeyBoxX[10] = {31, 91, 151, 211, 275, 335, 395, 455, 519, 579};
const int kKeyLabelMax = 7;

// A label's shown characters ('&' left out), at most kKeyLabelMax of them.
void ShownLabel(const char* label, char out[kKeyLabelMax + 1]) {
  int n = 0;
  for (const char* p = label ? label : ""; *p && n < kKeyLabelMax; p++)
    if (*p != '&') out[n++] = *p;
  out[n] = '\0';
}

}  // namespace

void DrawTitleLine(const char* left, const char* right) {
  TranscriptEvent("title", left ? left : "", right ? right : "", nullptr);
  const FontFace* face = FindFace(FONT_SMALL);
  ClearArea(0, 0, SCREEN_WIDTH - 1, kTitleBottom, 1);
  const int y = (kTitleBottom + 1 - face->height) / 2;
  if (right) {
    int x = kTitleRightEdge + 1 - TextWidth(FONT_SMALL, right);
    DrawFaceText(face, x, y, MODE_TRANSPARENT, 0, right, false);
    // A long left text gives way to the right one: only what fits before it shows.
    char shown[256];
    snprintf(shown, sizeof shown, "%s", left ? left : "");
    for (size_t n = strlen(shown); n > 0 && TextWidth(FONT_SMALL, shown) > x; n--) shown[n - 1] = '\0';
    DrawFaceText(face, 0, y, MODE_TRANSPARENT, 0, shown, false);
  } else if (left) {
    int x = (SCREEN_WIDTH - TextWidth(FONT_SMALL, left)) / 2;
    DrawFaceText(face, x < 0 ? 0 : x, y, MODE_TRANSPARENT, 0, left, false);
  }
}

void DrawKeyLabels(const char* const labels[10]) {
  const char* fields[10];
  for (int i = 0; i < 10; i++) fields[i] = labels && labels[i] ? labels[i] : "";
  TranscriptEvent("keys", fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7],
                  fields[8], fields[9], nullptr);
  const FontFace* face = FindFace(FONT_SMALL);
  const int kKeyTop = g_screenHeight - 10;  // the bottom line
  ClearArea(0, kKeyTop, SCREEN_WIDTH - 1, g_screenHeight - 1, 1);
  const int y = kKeyTop + (g_screenHeight - kKeyTop - face->height) / 2;
  for (int i = 0; i < 10; i++) {
    int x = kKeyBoxX[i];
    ClearArea(x, kKeyTop, x + kKeyBoxWidth - 1, g_screenHeight - 1, 0);
    char shown[kKeyLabelMax + 1];
    ShownLabel(fields[i], shown);
    // Rounded to the right: glyphs keep their blank column on the right of the
    // cell, so a full label then leaves white at both edges of its box.
    int w = TextWidth(FONT_SMALL, shown);
    DrawFaceText(face, x + (kKeyBoxWidth - w + 1) / 2, y, MODE_TRANSPARENT, 1, shown, false);
  }
}
