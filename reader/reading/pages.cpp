// The viewer's text as pages: the loaded article text, broken into display
// lines at word ends (with the optional filter that hides HTML tags), drawn a
// page at a time, and paged back. Loading the text is the viewer's.
#include "reader/reading/pages.h"

#include "kit/chars.h"
#include "kit/screen/graphics.h"
#include "reader/shell/settings.h"
#include "reader/shell/utils.h"

char* ArticleText = nullptr;  // NUL-terminated, CR LF line ends as stored
long ArticleLength = 0;       // bytes in ArticleText
long ArticlePos = 0;          // first byte not yet drawn

namespace {

const int kMaxLine = 83;
bool html = false;  // HTML tags hidden

}  // namespace

int TextPitch() { return Settings.pitch; }

int VisibleLines() {
  int pitch = TextPitch() > 0 ? TextPitch() : 1;
  return (Settings.height - Settings.topgap - Settings.bottomgap) / pitch;
}

void SetHtmlFilter(bool on) { html = on; }

bool HtmlFilter() { return html; }

namespace {

// Consumes the line end or blanks after a full line.
long SkipAfterFullLine(const char* source, long i) {
  if (source[i] == '\r') {
    i++;
    if (source[i] == '\n') i++;
  } else if (source[i] == '\n') {
    i++;
  } else {
    while (source[i] == ' ' || source[i] == '\t') i++;
  }
  return i;
}

// A full line without a following blank is cut after its last blank (or '>'
// with the filter on), from its last character down to its second; the
// characters behind the cut go back to the next line. Returns the new end.
long CutAtWordEnd(char* line, int* n, const long* from, long i) {
  for (int k = *n - 1; k >= 1; k--) {
    if (IsWhiteSpace(static_cast<unsigned char>(line[k])) || (html && line[k] == '>')) {
      if (k + 1 < *n) i = from[k + 1];
      *n = k + 1;
      line[*n] = '\0';
      return i;
    }
  }
  return i;
}

}  // namespace

long BreakLine(const char* source, char* line) {
  int width = Settings.width - Settings.leftgap - Settings.rightgap;
  long from[kMaxLine + 1];  // where each stored character came from
  int n = 0;
  long i = 0;
  bool inTag = false;
  line[0] = '\0';
  for (;;) {
    char c = source[i];
    if (c == '\0') break;
    if (inTag) {
      i++;
      if (c == '>') inTag = false;
      continue;
    }
    if (c == '\n') return i + 1;
    if (c == '\r') return source[i + 1] == '\n' ? i + 2 : i + 1;
    if (html && c == '<') {
      inTag = true;
      i++;
      continue;
    }
    from[n] = i;
    line[n++] = c == '\t' ? ' ' : c;
    line[n] = '\0';
    i++;
    if (n < kMaxLine && TextWidth(Settings.font, line) < width) continue;
    char next = source[i];
    if (IsWhiteSpace(static_cast<unsigned char>(next))) return SkipAfterFullLine(source, i);
    if (html && next == '<') return i;
    return CutAtWordEnd(line, &n, from, i);
  }
  return i;
}

void PageBack(int n) {
  if (!ArticleText) return;
  // The display lines above pos are found by walking forward from the text's
  // start exactly as pages are drawn; walking back from pos line end by line end
  // would start lines inside HTML tags that span line ends. The last `need`
  // line starts are kept in a ring.
  enum { MAX_NEED = 512 };
  long starts[MAX_NEED];
  long need = VisibleLines() + n;
  if (need < 1) need = 1;
  if (need > MAX_NEED) need = MAX_NEED;
  char line[kMaxLine + 1];
  long count = 0;
  for (long p = 0; p < ArticlePos;) {
    starts[count % need] = p;
    count++;
    long consumed = BreakLine(ArticleText + p, line);
    if (consumed == 0) break;
    p += consumed;
  }
  ArticlePos = count <= need ? 0 : starts[(count - need) % need];
}

void DrawPage(bool continuing, int* y) {
  if (!continuing) {
    ClearTextArea();
    *y = Settings.topgap;
  }
  char line[kMaxLine + 1];
  while (ArticleText && *y <= Settings.height - Settings.bottomgap - TextPitch() && ArticlePos < ArticleLength) {
    long n = BreakLine(ArticleText + ArticlePos, line);
    if (n == 0) break;
    ArticlePos += n;
    DrawFontText(Settings.leftgap, *y, MODE_TRANSPARENT, Settings.font, line);
    *y += TextPitch();
  }
}
