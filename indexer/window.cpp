// The read window over one spool file, filled by large sequential reads, and
// the article bounds found in it for each spool format (mailbox "From "
// lines, bare news "Path: " lines, separator lines); the window's bytes cut
// into the pieces a line reader would return, for the header walks.
#include "indexer/window.h"

#include <cstdio>
#include <cstring>

#include "store/starts.h"

namespace {

// Makes the window start at or before pos and hold bytes from pos on.
// Returns false when pos is at or past the readable end.
bool ReaderLoad(SpoolReader* r, int64_t pos) {
  int64_t held = r->base + static_cast<int64_t>(r->length);
  if (pos >= r->base && pos < held) return true;
  if (pos >= r->limit || r->failure != READER_OK) return false;
  if (pos >= r->base && pos == held) {
    r->base = held;
  } else {
    if (DosSeek(r->file, pos, SEEK_SET) != 0) {
      r->failure = READER_SEEK_FAILED;
      return false;
    }
    r->base = pos;
  }
  r->length = 0;
  int64_t due = r->limit - r->base;
  size_t want = due < static_cast<int64_t>(READ_SIZE) ? static_cast<size_t>(due) : READ_SIZE;
  size_t got = DosRead(r->buf, want, r->file);
  if (DosError(r->file)) {
    r->failure = READER_READ_FAILED;
    return false;
  }
  r->length = got;
  if (got < want) r->limit = r->base + static_cast<int64_t>(got);  // the file became shorter
  return got > 0;
}

// First occurrence of pattern (m bytes) in hay, or nullptr. The markers
// ("\nFrom ", "\nPath: ", four 0x01 bytes) have a rare second byte: memchr
// finds its candidates, then the rest is compared.
const char* FindPattern(const char* hay, size_t n, const char* pattern, size_t m) {
  if (m > n) return nullptr;
  if (m == 1) return static_cast<const char*>(memchr(hay, pattern[0], n));
  const char* last = hay + (n - m) + 1;  // the latest place of pattern[1]
  for (const char* p = hay + 1; p <= last;) {
    const char* hit = static_cast<const char*>(memchr(p, pattern[1], static_cast<size_t>(last - p) + 1));
    if (hit == nullptr) return nullptr;
    if (hit[-1] == pattern[0] && memcmp(hit + 1, pattern + 2, m - 2) == 0) return hit - 1;
    p = hit + 1;
  }
  return nullptr;
}

// Position of the first occurrence of pattern wholly inside [from, end), or -1.
// Matches that straddle two reads are found by carrying the window's tail over.
int64_t ReaderFind(SpoolReader* r, int64_t from, int64_t end, const char* pattern, size_t m) {
  int64_t pos = from;
  while (pos + static_cast<int64_t>(m) <= end && ReaderLoad(r, pos)) {
    int64_t held = r->base + static_cast<int64_t>(r->length);
    int64_t stop = held < end ? held : end;
    size_t at = static_cast<size_t>(pos - r->base);
    size_t span = static_cast<size_t>(stop - pos);
    const char* hit = FindPattern(r->buf + at, span, pattern, m);
    if (hit) return r->base + (hit - r->buf);
    if (stop >= end || held >= r->limit) return -1;
    int64_t next = stop - static_cast<int64_t>(m) + 1;
    if (next <= pos) next = pos + 1;
    // Keep the unmatched tail, and the current article from its start when it
    // fits in half the window, then read on after the window's end.
    int64_t keepFrom = next;
    if (r->anchor >= r->base && r->anchor < next && held - r->anchor <= static_cast<int64_t>(READ_SIZE / 2))
      keepFrom = r->anchor;
    size_t keep = static_cast<size_t>(held - keepFrom);
    memmove(r->buf, r->buf + (keepFrom - r->base), keep);
    r->base = keepFrom;
    r->length = keep;
    int64_t due = r->limit - held;
    size_t want = READ_SIZE - keep;
    if (due < static_cast<int64_t>(want)) want = static_cast<size_t>(due);
    size_t got = want > 0 ? DosRead(r->buf + keep, want, r->file) : 0;
    if (DosError(r->file)) {
      r->failure = READER_READ_FAILED;
      return -1;
    }
    r->length += got;
    if (got < want) r->limit = held + static_cast<int64_t>(got);
    if (got == 0) return -1;
    pos = next;
  }
  return -1;
}

int ReaderByte(SpoolReader* r, int64_t pos) {
  if (!ReaderLoad(r, pos)) return -1;
  return static_cast<unsigned char>(r->buf[pos - r->base]);
}

// Copies up to want bytes from pos (never past end) into out; returns how
// many. Bytes past the window's end are read straight from the file, which
// is then put back where the window ends.
size_t ReaderCopy(SpoolReader* r, int64_t pos, int64_t end, char* out, size_t want) {
  if (end - pos < static_cast<int64_t>(want)) want = end > pos ? static_cast<size_t>(end - pos) : 0;
  if (want == 0 || !ReaderLoad(r, pos)) return 0;
  int64_t held = r->base + static_cast<int64_t>(r->length);
  size_t inWindow = static_cast<size_t>(held - pos) < want ? static_cast<size_t>(held - pos) : want;
  memcpy(out, r->buf + (pos - r->base), inWindow);
  if (inWindow == want || held >= r->limit) return inWindow;
  size_t got = 0;
  if (DosSeek(r->file, held, SEEK_SET) == 0) got = DosRead(out + inWindow, want - inWindow, r->file);
  if (DosError(r->file)) r->failure = READER_READ_FAILED;
  if (DosSeek(r->file, held, SEEK_SET) != 0) r->failure = READER_SEEK_FAILED;
  return inWindow + got;
}

// End of the run of 0x01 bytes that starts at pos (at most end).
int64_t SkipSeparatorRun(SpoolReader* r, int64_t pos, int64_t end) {
  while (pos < end && ReaderByte(r, pos) == 0x01) pos++;
  return pos;
}

bool SeparatorRunAt(SpoolReader* r, int64_t pos, int64_t end) {
  for (int i = 0; i < 4; i++)
    if (pos + i >= end || ReaderByte(r, pos + i) != 0x01) return false;
  return true;
}

const char kFourSeparatorBytes[] = "\x01\x01\x01\x01";

// True when an article starts at pos, a line start: an envelope or Path
// line with header lines after it.
// The bytes are looked at in the window where it holds them, else copied.
bool ArticleStartsAt(SpoolReader* r, int64_t pos, int64_t end, SpoolFormat format) {
  int kind = format == FORMAT_MAILBOX ? START_MAILBOX : START_BARE_NEWS;
  const int64_t ahead = START_LOOK_AHEAD;
  int64_t want = end - pos < ahead ? end - pos : ahead;
  if (pos >= r->base && pos + want <= r->base + static_cast<int64_t>(r->length))
    return ArticleStartsHere(r->buf + (pos - r->base), static_cast<size_t>(want), kind);
  char look[START_LOOK_AHEAD];
  size_t n = ReaderCopy(r, pos, end, look, sizeof look);
  return ArticleStartsHere(look, n, kind);
}

// The next line start after from (a line start or a line's LF) where an
// article starts, or -1.
int64_t FindArticleStart(SpoolReader* r, int64_t from, int64_t end, SpoolFormat format) {
  const char* marker = format == FORMAT_MAILBOX ? "\nFrom " : "\nPath: ";
  for (;;) {
    int64_t hit = ReaderFind(r, from, end, marker, strlen(marker));
    if (hit < 0 || ArticleStartsAt(r, hit + 1, end, format)) return hit < 0 ? -1 : hit + 1;
    from = hit + 1;
  }
}

// The "#! rnews N" line at pos: its length, and N in *count; 0 when none.
size_t BatchLineAt(SpoolReader* r, int64_t pos, int64_t end, int64_t* count) {
  char look[40];
  size_t n = ReaderCopy(r, pos, end, look, sizeof look);
  return RnewsBatchLine(look, n, count);
}

// Where count bytes from start end when the batch was counted with LF line
// ends and its lines now end in CR LF (each CR LF counted as one byte).
int64_t CountedWithLfEnds(SpoolReader* r, int64_t start, int64_t count, int64_t end) {
  int64_t pos = start;
  while (count > 0 && pos < end) {
    int64_t lf = ReaderFind(r, pos, end, "\n", 1);
    if (lf < 0) return end;
    int64_t line = lf + 1 - pos;
    int64_t counted = line - (lf > pos && ReaderByte(r, lf - 1) == '\r' ? 1 : 0);
    if (counted > count) return pos + count;
    pos += line;
    count -= counted;
  }
  return pos;
}

// An article of an rnews batch: count bytes from start, as the batch line
// says, when a batch line or the end stands there; otherwise the article
// ends where the next one starts by its Path line.
ArticleBounds CountedArticle(SpoolReader* r, int64_t start, int64_t count, int64_t end) {
  int64_t n;
  int64_t stops[2] = {start + count, CountedWithLfEnds(r, start, count, end)};
  for (int64_t stop : stops) {
    if (stop >= end) return {start, end - start, -1, false};
    if (stop > start && BatchLineAt(r, stop, end, &n) > 0) return {start, stop - start, stop, false};
  }
  int64_t lineEnd = ReaderFind(r, start, end, "\n", 1);
  int64_t next = lineEnd < 0 ? -1 : FindArticleStart(r, lineEnd, end, FORMAT_BARE_NEWS);
  return next < 0 ? ArticleBounds{start, end - start, -1, false} : ArticleBounds{start, next - start, next, false};
}

}  // namespace

SpoolReader Reader;

ArticleBounds FindNextArticle(SpoolReader* r, int64_t start, int64_t end, SpoolFormat format) {
  ArticleBounds bounds = {start, end - start, -1, false};
  r->anchor = start;
  int64_t count;
  size_t batch = format == FORMAT_BARE_NEWS ? BatchLineAt(r, start, end, &count) : 0;
  if (batch > 0 && start + static_cast<int64_t>(batch) < end)
    return CountedArticle(r, start + static_cast<int64_t>(batch), count, end);
  int64_t lineEnd = ReaderFind(r, start, end, "\n", 1);
  if (lineEnd < 0) return bounds;
  if (format != FORMAT_SEPARATOR) {
    int64_t next = FindArticleStart(r, lineEnd, end, format);
    if (next >= 0) bounds = {start, next - start, next, false};
    return bounds;
  }
  int64_t run = ReaderFind(r, lineEnd + 1, end, kFourSeparatorBytes, 4);
  if (run < 0) return bounds;  // no closing separator: the article runs to the end
  bounds.length = run - start;
  int64_t after = SkipSeparatorRun(r, run, end) + 2;
  if (after < end && SeparatorRunAt(r, after, end))
    after = SkipSeparatorRun(r, after, end) + 2;
  else
    bounds.tail = true;  // what a fetcher appended after the last enclosed article
  if (after < end) bounds.next = after;
  return bounds;
}

bool StartWindowPieces(const SpoolReader* r, int64_t start, int64_t length, WindowPieces* w) {
  int64_t held = r->base + static_cast<int64_t>(r->length);
  if (start < r->base || start >= held) return false;
  w->whole = start + length <= held;
  w->p = r->buf + (start - r->base);
  w->end = w->p + ((w->whole ? start + length : held) - start);
  return true;
}

int NextWindowPiece(WindowPieces* w, size_t maxPiece, const char** piece, size_t* n) {
  if (w->p >= w->end) return w->whole ? 0 : -1;
  size_t room = static_cast<size_t>(w->end - w->p) < maxPiece ? static_cast<size_t>(w->end - w->p) : maxPiece;
  const char* lf = static_cast<const char*>(memchr(w->p, '\n', room));
  if (!lf && room < maxPiece && !w->whole) return -1;
  *n = lf ? static_cast<size_t>(lf - w->p) + 1 : room;
  *piece = w->p;
  w->p += *n;
  return 1;
}
