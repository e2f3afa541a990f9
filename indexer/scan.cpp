// Spool scanning: line-end conversion of LF-only files, the group table built
// from the open spool files and incoming.idx, and the passes that find every
// article of every group, read its subject and author, apply the action rules
// and thread it into its group. Article bounds and headers are found in large
// sequential reads into our own buffer; a header too long for it is read
// through the buffer's stream with the article's end as its limit. Scanning
// and indexing can run on two cores (see Passes).
//
// Sections: line-end conversion; group table; article bounds; mail headers
// and addresses; passes.
#include "indexer/scan.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "indexer/actions.h"
#include "indexer/exit.h"
#include "indexer/marks.h"
#include "indexer/pool.h"
#include "indexer/thread.h"
#include "indexer/write.h"
#include "kit/chars.h"
#include "kit/fault.h"
#include "kit/mem.h"
#include "kit/worker.h"
#include "store/headers.h"
#include "store/lines.h"
#include "store/names.h"
#include "store/newsindex.h"
#include "store/records.h"
#include "store/starts.h"

namespace {

// ---- Line-end conversion ----------------------------------------------------

enum { CONVERT_CHUNK = 64 * 1024 };

// Writes the block with every LF that has no CR before it turned into CR LF
// (a CR LF already there stays as it is). previous is the byte before the
// block; converted has room for twice the block.
void WriteCrLfBlock(DosFile* out, const char* block, size_t n, char previous, char* converted)
{
  size_t used = 0;
  for (size_t i = 0; i < n; i++) {
    if (block[i] == '\n' && (i > 0 ? block[i - 1] : previous) != '\r') converted[used++] = '\r';
    converted[used++] = block[i];
  }
  DosWrite(converted, used, out);
}

// Copies in to out converting line ends; the last line gets a line end too.
// 0, -1 on a read error, -2 on a write error.
int CopyConvertingLineEnds(DosFile* in, DosFile* out)
{
  char* block = static_cast<char*>(MemAlloc(3 * CONVERT_CHUNK));
  char previous = 0, last = '\n';
  size_t n;
  int result = 0;
  while (result == 0 && (n = DosRead(block, CONVERT_CHUNK, in)) > 0) {
    WriteCrLfBlock(out, block, n, previous, block + CONVERT_CHUNK);
    if (DosError(out)) result = -2;
    previous = last = block[n - 1];
  }
  MemFree(block);
  if (result == 0 && DosError(in)) return -1;
  if (result == 0 && last != '\n') DosWrite(last == '\r' ? "\n" : "\r\n", last == '\r' ? 1 : 2, out);
  return DosError(out) ? -2 : result;
}

// True when an LF without CR before it stands in block[0 .. n); previous is
// the byte before the block.
bool HoldsLfOnly(const char* block, size_t n, char previous)
{
  for (const char* p = block; (p = static_cast<const char*>(memchr(p, '\n', n - static_cast<size_t>(p - block))));) {
    if ((p > block ? p[-1] : previous) != '\r') return true;
    p++;
  }
  return false;
}

// ---- Group table ------------------------------------------------------------

int64_t FileSize(DosFile* stream)
{
  return stream == Spool.mail ? ScannedMail.size : ScannedNews.size;
}

// ---- Article bounds ---------------------------------------------------------

const size_t READ_SIZE = 1 << 19;

// A window over one spool file, filled by large sequential reads and never
// past the size the run saw when it opened the file.
struct SpoolReader {
  DosFile* file;
  char* buf;
  int64_t base;   // file offset of buf[0]
  size_t length;  // bytes held
  int64_t limit;  // no byte at or beyond this offset is read
  const DosFile* owner;  // the spool stream whose file this is
  int64_t anchor;        // the current article's start, kept in the window when it fits
  int failure;           // READER_* once a seek or read failed: the window then ends
  char path[INDEXER_PATH_SIZE];
};

// How reading the spool file failed. The scanning stage does not end the run
// itself: the indexing stage does, when it reaches the article that failed.
enum ReaderFailure { READER_OK, READER_SEEK_FAILED, READER_READ_FAILED };

SpoolReader Reader;

// Makes the window start at or before pos and hold bytes from pos on.
// Returns false when pos is at or past the readable end.
bool ReaderLoad(SpoolReader* r, int64_t pos)
{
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
const char* FindPattern(const char* hay, size_t n, const char* pattern, size_t m)
{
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
int64_t ReaderFind(SpoolReader* r, int64_t from, int64_t end, const char* pattern, size_t m)
{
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

int ReaderByte(SpoolReader* r, int64_t pos)
{
  if (!ReaderLoad(r, pos)) return -1;
  return static_cast<unsigned char>(r->buf[pos - r->base]);
}

// Copies up to want bytes from pos (never past end) into out; returns how
// many. Bytes past the window's end are read straight from the file, which
// is then put back where the window ends.
size_t ReaderCopy(SpoolReader* r, int64_t pos, int64_t end, char* out, size_t want)
{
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
int64_t SkipSeparatorRun(SpoolReader* r, int64_t pos, int64_t end)
{
  while (pos < end && ReaderByte(r, pos) == 0x01) pos++;
  return pos;
}

bool SeparatorRunAt(SpoolReader* r, int64_t pos, int64_t end)
{
  for (int i = 0; i < 4; i++)
    if (pos + i >= end || ReaderByte(r, pos + i) != 0x01) return false;
  return true;
}

enum SpoolFormat { FORMAT_MAILBOX, FORMAT_BARE_NEWS, FORMAT_SEPARATOR };

// Where one article ends and the next begins.
struct ArticleBounds {
  int64_t start;   // the article's first byte (after an rnews batch line)
  int64_t length;  // at least 1
  int64_t next;    // the next article's first byte, or -1 when the pass ends
  bool tail;       // no opening separator stands before the next article
};

const char kFourSeparatorBytes[] = "\x01\x01\x01\x01";

// True when an article starts at pos, a line start: an envelope or Path
// line with header lines after it.
// The bytes are looked at in the window where it holds them, else copied.
bool ArticleStartsAt(SpoolReader* r, int64_t pos, int64_t end, SpoolFormat format)
{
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
int64_t FindArticleStart(SpoolReader* r, int64_t from, int64_t end, SpoolFormat format)
{
  const char* marker = format == FORMAT_MAILBOX ? "\nFrom " : "\nPath: ";
  for (;;) {
    int64_t hit = ReaderFind(r, from, end, marker, strlen(marker));
    if (hit < 0 || ArticleStartsAt(r, hit + 1, end, format)) return hit < 0 ? -1 : hit + 1;
    from = hit + 1;
  }
}

// The "#! rnews N" line at pos: its length, and N in *count; 0 when none.
size_t BatchLineAt(SpoolReader* r, int64_t pos, int64_t end, int64_t* count)
{
  char look[40];
  size_t n = ReaderCopy(r, pos, end, look, sizeof look);
  return RnewsBatchLine(look, n, count);
}

// Where count bytes from start end when the batch was counted with LF line
// ends and its lines now end in CR LF (each CR LF counted as one byte).
int64_t CountedWithLfEnds(SpoolReader* r, int64_t start, int64_t count, int64_t end)
{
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
ArticleBounds CountedArticle(SpoolReader* r, int64_t start, int64_t count, int64_t end)
{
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

// The article that starts at start (start < end). The search for the next
// article begins after the article's first line, so every length is at least 1;
// markers count only at the start of a line.
ArticleBounds FindNextArticle(SpoolReader* r, int64_t start, int64_t end, SpoolFormat format)
{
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

// ---- Headers from the window -------------------------------------------------

// The shared header walk (store/headers.h) fed with the bytes already in the
// window, in the pieces ReadHeaders would read, so the article is not read a
// second time.

const size_t HEADER_PIECE = 254;

// The article's bytes in the window, cut into the pieces that a line reader
// of maxPiece bytes would return.
struct WindowPieces {
  const char* p;
  const char* end;
  bool whole;  // the window holds the article to its end
};

bool StartWindowPieces(const SpoolReader* r, int64_t start, int64_t length, WindowPieces* w)
{
  int64_t held = r->base + static_cast<int64_t>(r->length);
  if (start < r->base || start >= held) return false;
  w->whole = start + length <= held;
  w->p = r->buf + (start - r->base);
  w->end = w->p + ((w->whole ? start + length : held) - start);
  return true;
}

// 1 with the next piece; 0 at the article's end; -1 when the window ends first.
int NextWindowPiece(WindowPieces* w, size_t maxPiece, const char** piece, size_t* n)
{
  if (w->p >= w->end) return w->whole ? 0 : -1;
  size_t room = static_cast<size_t>(w->end - w->p) < maxPiece ? static_cast<size_t>(w->end - w->p) : maxPiece;
  const char* lf = static_cast<const char*>(memchr(w->p, '\n', room));
  if (!lf && room < maxPiece && !w->whole) return -1;
  *n = lf ? static_cast<size_t>(lf - w->p) + 1 : room;
  *piece = w->p;
  w->p += *n;
  return 1;
}

bool IsHeaderEnd(const char* piece, size_t n)
{
  return piece[0] == '\n' || (n > 1 && piece[0] == '\r' && piece[1] == '\n');
}

// Fills subject and author from the article's bytes in the window. Returns
// false when the window does not hold enough of the article to decide.
bool HeadersFromWindow(const SpoolReader* r, int64_t start, int64_t length, char* subject, char* author)
{
  WindowPieces w;
  if (!StartWindowPieces(r, start, length, &w)) return false;
  HeaderWalk walk;
  StartHeaderWalk(&walk, subject, author, false);
  const char* p;
  size_t n;
  int next;
  while ((next = NextWindowPiece(&w, HEADER_PIECE, &p, &n)) > 0)
    if (!HeaderWalkTake(&walk, p, n)) break;
  if (next < 0) return false;
  FinishHeaderWalk(&walk);
  return true;
}

// ---- Mail headers and addresses -------------------------------------------

enum { MAIL_CHUNK = 255, ADDRESS_SIZE = 256 };
enum AddressState { BETWEEN_ADDRESSES, INSIDE_QUOTES, INSIDE_ADDRESS };
AddressState AddressParse = BETWEEN_ADDRESSES;

// Matches one address item [from, to) of a To header against the address rules.
bool MatchAddressItem(const char* from, const char* to)
{
  const char* angle = static_cast<const char*>(memchr(from, '<', static_cast<size_t>(to - from)));
  if (angle) {
    from = angle + 1;
    for (const char* p = to; p > from; p--)
      if (p[-1] == '>') {
        to = p - 1;
        break;
      }
  }
  while (from < to && IsWhiteSpace(*from)) from++;
  while (to > from && IsWhiteSpace(to[-1])) to--;
  if (from == to) return false;
  char address[ADDRESS_SIZE];
  size_t n = static_cast<size_t>(to - from) < sizeof address ? static_cast<size_t>(to - from) : sizeof address - 1;
  memcpy(address, from, n);
  address[n] = '\0';
  return MatchAddressRules(address) != 0;
}

// The To key ("To:", the blank after it optional) that line starts with:
// the length to skip, or 0.
size_t ToKeyLength(const char* line, size_t n)
{
  if (n < 3 || (line[0] | 0x20) != 't' || (line[1] | 0x20) != 'o' || line[2] != ':') return 0;
  return 3;
}

// The value after a header key: leading blanks and tabs skipped, trailing
// blanks, tabs, CR and LF cut, at most size - 1 characters, into out.
void TakeHeaderValue(char* out, size_t size, const char* value)
{
  while (*value == ' ' || *value == '\t') value++;
  size_t n = strlen(value);
  while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t' || value[n - 1] == '\r' || value[n - 1] == '\n')) n--;
  if (n > size - 1) n = size - 1;
  memmove(out, value, n);
  out[n] = '\0';
}

// The mail header walk: subject and author through the shared walk, and the
// first To header's addresses (folded lines too) against the address rules.
struct MailHeaderWalk {
  HeaderWalk headers;
  bool toSeen;
  bool toOpen;  // the To header is in progress
  bool matched;
  bool lineStart;  // the next piece begins a line
};

void StartMailHeaders(MailHeaderWalk* walk, char* subject, char* author)
{
  // Field by field: the header walk's value buffers need no clearing.
  walk->toSeen = walk->toOpen = walk->matched = false;
  StartHeaderWalk(&walk->headers, subject, author, false);
  walk->lineStart = true;
}

// The piece's bytes as the NUL-terminated text ParseAddresses takes.
void ParseAddressPiece(MailHeaderWalk* walk, bool fresh, const char* piece, size_t n)
{
  char text[MAIL_CHUNK + 1];
  if (n > MAIL_CHUNK) n = MAIL_CHUNK;
  memcpy(text, piece, n);
  text[n] = '\0';
  if (fresh) TakeHeaderValue(text, sizeof text, text);
  walk->matched |= ParseAddresses(fresh, text);
}

// One piece of the header. False at the empty line that ends the header.
bool UseMailHeaderPiece(MailHeaderWalk* walk, const char* piece, size_t n)
{
  bool start = walk->lineStart;
  if (start && IsHeaderEnd(piece, n)) return false;
  if (!walk->headers.done) HeaderWalkTake(&walk->headers, piece, n);
  walk->lineStart = piece[n - 1] == '\n';
  if (start && piece[0] != ' ' && piece[0] != '\t') {
    walk->toOpen = false;
    size_t k = walk->toSeen ? 0 : ToKeyLength(piece, n);
    if (k == 0) return true;
    walk->toSeen = walk->toOpen = true;
    ParseAddressPiece(walk, true, piece + k, n - k);
  } else if (walk->toOpen) {
    ParseAddressPiece(walk, false, piece, n);
  }
  return true;
}

bool FinishMailHeaders(MailHeaderWalk* walk)
{
  FinishHeaderWalk(&walk->headers);
  bool headers = MatchHeaderRules(walk->headers.subject, walk->headers.author) != 0;
  return walk->matched || headers;
}

// Whether the piece can change the walk: most header lines (Received,
// DKIM-Signature and their folded lines) cannot, and are passed over here.
inline bool MayConcernMailWalk(const MailHeaderWalk* walk, const char* piece)
{
  if (walk->toOpen || walk->headers.open != HEADER_FIELD_NONE) return true;
  if (!walk->lineStart) return false;
  char c = piece[0];
  if (c == ' ' || c == '\t') return false;  // folds a header that is not read
  if (c == '\r' || c == '\n') return true;
  char first = static_cast<char>(c | 0x20);  // lower case for letters
  if (first == 't' && !walk->toSeen) return true;
  return !walk->headers.done && (first == 's' || first == 'f');
}

// ParseMailHeaders on the bytes in the window. False when the window does
// not hold the whole header; *matched is then unset.
bool MailHeadersFromWindow(const SpoolReader* r, int64_t start, int64_t length, char* subject, char* author,
                           bool* matched)
{
  WindowPieces w;
  if (!StartWindowPieces(r, start, length, &w)) return false;
  MailHeaderWalk walk;
  StartMailHeaders(&walk, subject, author);
  const char* p;
  size_t n;
  int next;
  while ((next = NextWindowPiece(&w, MAIL_CHUNK - 1, &p, &n)) > 0) {
    if (!MayConcernMailWalk(&walk, p)) {
      walk.lineStart = walk.headers.lineStart = p[n - 1] == '\n';
      continue;
    }
    if (!UseMailHeaderPiece(&walk, p, n)) break;
  }
  if (next < 0) return false;
  *matched = FinishMailHeaders(&walk);
  return true;
}

// ---- Passes -----------------------------------------------------------------
// A pass has two stages. Scanning finds each article's bounds, reads its
// subject and author and matches them against the rules; it only reads the
// spool file. Indexing links the articles into their groups and carries out
// the rules' actions, in file order. Where the process may use more than one
// core, scanning runs on a thread of its own, up to SCAN_SLOTS batches ahead
// of indexing; the index files are the same either way. While faults are
// injected both stages keep to one thread, so that the calls counted come in
// the same order on every run.

const char* Plural(int64_t n)
{
  return n == 1 ? " " : "s ";
}

// What scanning found of one article.
struct ScannedArticle {
  int64_t start;
  int64_t length;
  int64_t next;  // where the next article begins, or -1
  RuleMatches matches;
  bool matched;  // some rule matched
  const char* subject;  // both in the batch's texts
  const char* name;     // the author's display name
};

enum { SCAN_BATCH = 256, SCAN_SLOTS = 4 };

struct ScanBatch {
  ScannedArticle articles[SCAN_BATCH];
  // The articles' texts one after the other: only what they use is touched.
  char texts[SCAN_BATCH * 2 * HEADER_TEXT_SIZE];
  size_t textsUsed;
  int count;
  bool last;    // the pass ends after these articles
  int failure;  // the READER_* failure that ended it
};

// The scanning stage of one pass.
struct Scan {
  SpoolFormat format;
  bool mail;
  int64_t next;  // the next article's start, or -1
  int64_t end;
  int batchSize;  // 1 while both stages share one thread
};

ScanBatch ScanBatches[SCAN_SLOTS];

// The article's header could not be taken from the window: it is read
// through the window's stream, with the article's end as the limit, and the
// window is read again for the next article.
bool ScanHeadersFromFile(bool addresses, int64_t start, int64_t length, char* subject, char* author)
{
  Reader.base = -1;
  Reader.length = 0;
  if (DosSeek(Reader.file, start, SEEK_SET) != 0) {
    Reader.failure = READER_SEEK_FAILED;
    return false;
  }
  bool matched;
  if (addresses) {
    ClearMatches();
    matched = ParseMailHeaders(Reader.file, subject, author, length);
  } else {
    ReadHeaders(Reader.file, subject, author, false, length);
    matched = MatchHeaderRules(subject, author) != 0;
  }
  if (DosError(Reader.file)) Reader.failure = READER_READ_FAILED;
  return matched;
}

// Subject and author of the article, matched against the rules. True when a
// rule matched.
bool ScanHeaders(const Scan* scan, int64_t start, int64_t length, char* subject, char* author)
{
  bool addresses = scan->mail && HasAddressRules();
  bool matched;
  if (addresses && MailHeadersFromWindow(&Reader, start, length, subject, author, &matched)) return matched;
  if (!addresses && HeadersFromWindow(&Reader, start, length, subject, author))
    return MatchHeaderRules(subject, author) != 0;
  return ScanHeadersFromFile(addresses, start, length, subject, author);
}

// Copies text (at most HEADER_TEXT_SIZE - 1 bytes) into the batch's texts.
const char* KeepBatchText(ScanBatch* batch, const char* text)
{
  char* kept = batch->texts + batch->textsUsed;
  size_t n = strnlen(text, HEADER_TEXT_SIZE - 1);
  memcpy(kept, text, n);
  kept[n] = '\0';
  batch->textsUsed += n + 1;
  return kept;
}

void ScanArticle(Scan* scan, ScanBatch* batch, ScannedArticle* a)
{
  ArticleBounds bounds = FindNextArticle(&Reader, scan->next, scan->end, scan->format);
  a->start = bounds.start;
  a->length = bounds.length;
  a->next = bounds.next;
  // Past the last separator-enclosed article the file goes on in the format
  // a fetcher appends: message by message (article by article for news).
  if (bounds.tail) scan->format = scan->mail ? FORMAT_MAILBOX : FORMAT_BARE_NEWS;
  ClearMatches();
  char subject[HEADER_TEXT_SIZE], author[HEADER_TEXT_SIZE];
  a->matched = ScanHeaders(scan, a->start, a->length, subject, author);
  a->matches = Matches;
  a->subject = KeepBatchText(batch, subject);
  a->name = KeepBatchText(batch, ExtractName(author));
}

// Fills batch with the next articles of the pass.
void ScanBatchOf(Scan* scan, ScanBatch* batch)
{
  batch->count = 0;
  batch->textsUsed = 0;
  batch->last = false;
  batch->failure = READER_OK;
  while (batch->count < scan->batchSize) {
    if (scan->next < 0 || scan->next >= scan->end) {
      batch->last = true;
      return;
    }
    ScannedArticle* a = &batch->articles[batch->count];
    ScanArticle(scan, batch, a);
    if (Reader.failure != READER_OK) {
      batch->last = true;
      batch->failure = Reader.failure;
      return;
    }
    batch->count++;
    scan->next = a->next;
  }
}

// The scanning thread, and the batches of the pass it is scanning.
struct ScanStage {
  Worker thread;
  SlotRing ring;
  bool running;  // a pass is being scanned on the thread
  Scan scan;
};

ScanStage Scanning;

void ScanOnThread(void*)
{
  for (;;) {
    long n = RingNextFree(&Scanning.ring);
    if (n < 0) return;
    ScanBatch* batch = &ScanBatches[n % SCAN_SLOTS];
    ScanBatchOf(&Scanning.scan, batch);
    RingFilled(&Scanning.ring);
    if (batch->last) return;
  }
}

struct Pass {
  DosFile* stream;
  bool mail;
  bool threading;
  int32_t group;  // the group whose region this pass scans
  int64_t killed;
  int64_t count;
  int dots;
};

// Takes the scanned article into the run and carries out its rules; returns
// it, with the group it goes to in *target, for threading.
SpoolArticle* TakeScanned(Pass* pass, const ScannedArticle* a, int32_t* g, int32_t* target)
{
  SpoolArticle* article = PoolNewArticle();
  article->offset = a->start;
  article->length = a->length;
  Matches = a->matches;
  *target = pass->mail ? 0 : pass->group;
  bool writeOut = false;
  if (a->matched) {
    int32_t mailGroups = Groups.mailGroupCount;
    writeOut = ApplyActions(article, target, pass->mail, a->start);
    if (article->flags & ARTICLE_DELETED) pass->killed++;
    *g += Groups.mailGroupCount - mailGroups;
  }
  article->flags |= CarriedFlags(pass->mail, Groups.entries[*target].name, a->start, a->length, a->subject);
  article->subject = PoolStrDup(a->subject);
  article->author = PoolInternText(a->name);  // authors recur: kept once
  Groups.entries[*target].articleCount++;
  Groups.totalArticles++;
  (pass->mail ? ScannedMail : ScannedNews).articles++;
  pass->count++;
  if (++pass->dots == 10) {
    fputc('.', stderr);
    pass->dots = 0;
  }
  if (writeOut) WriteArticleOut(article, pass->stream);
  return article;
}

// Threads the batch's articles in order. The subject index is read a few
// articles ahead, in steps, so that its cache misses overlap.
void ThreadBatch(const Pass* pass, SpoolArticle* const* articles, const int32_t* targets, int count)
{
  const int kAhead[] = {6, 4, 2};
  for (int i = 0; i < count; i++) {
    for (int step = 0; step < 3; step++) {
      int j = i + kAhead[step];
      if (j < count) ThreadPrefetch(&Groups.entries[targets[j]], articles[j]->subject, step);
    }
    ThreadInsert(&Groups.entries[targets[i]], articles[i], pass->threading);
  }
}

[[noreturn]] void EndOnReadFailure(int failure)
{
  StopScanning();
  if (failure == READER_READ_FAILED) fprintf(stderr, "\r\nError reading %s\r\n", Reader.path);
  IndexerExit("Cannot read the spool files", -1);
}

// Indexes the batch's articles. False when the pass ends with them.
bool IndexBatch(Pass* pass, const ScanBatch* batch, int32_t* g)
{
  SpoolArticle* articles[SCAN_BATCH];
  int32_t targets[SCAN_BATCH];
  for (int i = 0; i < batch->count; i++) articles[i] = TakeScanned(pass, &batch->articles[i], g, &targets[i]);
  ThreadBatch(pass, articles, targets, batch->count);
  if (batch->failure != READER_OK) EndOnReadFailure(batch->failure);
  return !batch->last;
}

void ScanAndIndexInTurn(Pass* pass, Scan* scan, int32_t* g)
{
  scan->batchSize = 1;
  do ScanBatchOf(scan, &ScanBatches[0]);
  while (IndexBatch(pass, &ScanBatches[0], g));
}

bool ScanOnOwnThread()
{
  static int own = -1;
  if (own < 0) own = WorkerCores() > 1 && !FaultCounting() ? 1 : 0;
  return own == 1;
}

// Both stages at once, scanning on its own thread. False when no thread
// could be started (nothing done yet).
bool ScanAndIndexAtOnce(Pass* pass, const Scan* scan, int32_t* g)
{
  Scanning.scan = *scan;
  Scanning.scan.batchSize = SCAN_BATCH;
  RingStart(&Scanning.ring, SCAN_SLOTS);
  if (WorkerPost(&Scanning.thread, ScanOnThread, nullptr) != 0) {
    RingEnd(&Scanning.ring);
    return false;
  }
  Scanning.running = true;
  for (long n = 0;; n++) {
    RingWaitFilled(&Scanning.ring, n);
    bool more = IndexBatch(pass, &ScanBatches[n % SCAN_SLOTS], g);
    RingTaken(&Scanning.ring);
    if (!more) break;
  }
  StopScanning();
  return true;
}

void PrintPassStart(const Pass* pass, int32_t g)
{
  fprintf(stderr, "%2d) %s...", static_cast<int>(g + 1), Groups.entries[g].name);
  if (pass->mail && Spool.mailIsMailbox) fprintf(stderr, "UNIX Mailbox format...");
  if (!pass->mail && Spool.newsIsBare) fprintf(stderr, "Bare news format...");
}

void PrintPassEnd(const Pass* pass)
{
  if (!pass->mail) {
    fprintf(stderr, "%" PRId64 " article%s(%" PRId64 " killed)\n\r", pass->count, Plural(pass->count), pass->killed);
    return;
  }
  int32_t inbox = Groups.entries[0].articleCount;
  fprintf(stderr, "%d article%s(%" PRId64 " killed)\n\r", static_cast<int>(inbox), Plural(inbox), pass->killed);
  for (int32_t j = 1; j < Groups.mailGroupCount; j++) {
    const SpoolGroup& group = Groups.entries[j];
    fprintf(stderr, " %2d) %s...%d article%s\n\r", static_cast<int>(j + 1), group.name,
            static_cast<int>(group.articleCount), Plural(group.articleCount));
  }
}

// Points the reader at the pass's file: a second stream of its own, so that
// the spool stream, which Write rules copy from, is never moved by scanning.
void StartReader(DosFile* stream)
{
  int64_t size = FileSize(stream);
  if (Reader.file && Reader.owner == stream) {
    Reader.limit = size;
    return;
  }
  if (Reader.file) DosClose(Reader.file);
  SpoolFilePath(Reader.path, stream == Spool.mail ? kMailTextName : kNewsTextName);
  Reader.file = DosOpen(Reader.path, "rb");
  if (!Reader.file) {
    fprintf(stderr, "\r\nCannot open %s\r\n", Reader.path);
    IndexerExit("Cannot read the spool files", -1);
  }
  if (!Reader.buf) Reader.buf = static_cast<char*>(MemAlloc(READ_SIZE));
  Reader.owner = stream;
  Reader.base = 0;
  Reader.length = 0;
  Reader.limit = size;
  Reader.failure = READER_OK;
}

// One pass: the mail file, or the region of one news group. g is the pass's
// group; it grows by the mail groups that Move rules create meanwhile.
void ScanPass(DosFile* stream, int32_t* g)
{
  Pass pass = {};
  pass.stream = stream;
  pass.mail = stream == Spool.mail;
  pass.group = *g;
  pass.threading = pass.mail ? !Indexer.nomailthread : !Indexer.nonewsthread;
  bool plain = pass.mail ? Spool.mailIsMailbox : Spool.newsIsBare;
  Scan scan = {};
  scan.format = !plain ? FORMAT_SEPARATOR : pass.mail ? FORMAT_MAILBOX : FORMAT_BARE_NEWS;
  scan.mail = pass.mail;
  PrintPassStart(&pass, *g);
  StartReader(stream);
  scan.next = Groups.entries[*g].startOffset;
  scan.end = GroupEnd(stream, *g);
  if (scan.next >= scan.end && !pass.mail && scan.next > FileSize(stream))
    fprintf(stderr, "(starts beyond the end of incoming.nws)...");
  if (!ScanOnOwnThread() || !ScanAndIndexAtOnce(&pass, &scan, g)) ScanAndIndexInTurn(&pass, &scan, g);
  PrintPassEnd(&pass);
  // No later pass adds to a news group: its subject index can go.
  if (!pass.mail) ThreadRelease(&Groups.entries[*g]);
}

void CloseSpoolStreams()
{
  DosFile** streams[] = {&Spool.news, &Spool.mail, &Spool.index, &Reader.file};
  for (DosFile** stream : streams) {
    if (*stream) DosClose(*stream);
    *stream = nullptr;
  }
  MemFree(Reader.buf);
  Reader.buf = nullptr;
}

}  // namespace

// Converts the spool file at path (in the spool directory) through
// incoming.unx, which replaces it once complete; any failure ends the run
// with the spool file as it was.
int ConvertLineEnds(DosFile* stream, const char* path)
{
  ReplacementFile out = {};
  if (BeginSpoolReplacement(&out, path + strlen(Indexer.spoolDirectory), kUnixMailTemp) != 0) {
    DosClose(stream);
    fprintf(stderr, "\r\nCannot create %s\r\n", out.temp);
    IndexerExit("Line ends could not be converted; the spool file is unchanged.", -1);
  }
  DosRewind(stream);
  int copied = CopyConvertingLineEnds(stream, out.file);
  DosClose(stream);
  const char* failure = nullptr;
  if (copied == -1) {
    fprintf(stderr, "\r\nError reading %s\r\n", path);
    failure = "";
  } else if (FinishReplacement(&out) != 0 || copied != 0) {
    fprintf(stderr, "\r\nError writing %s\r\n", out.temp);
    failure = "";
  } else if (CommitReplacement(&out) != 0) {
    fprintf(stderr, "\r\nCannot replace %s\r\n", path);
    failure = "";
  }
  if (failure) {
    AbandonReplacement(&out);
    IndexerExit("Line ends could not be converted; the spool file is unchanged.", -1);
  }
  return 0;
}

// From the byte before from on, so that an LF at from is judged by its CR.
bool HasLfOnlyLine(DosFile* stream, int64_t from)
{
  int64_t at = from > 0 ? from - 1 : 0;
  if (DosSeek(stream, at, SEEK_SET) != 0) return false;
  char* block = static_cast<char*>(MemAlloc(CONVERT_CHUNK));
  char previous = at > 0 ? '\r' : 0;  // a file's first line may be an empty LF-only one
  bool found = false;
  size_t n;
  while (!found && (n = DosRead(block, CONVERT_CHUNK, stream)) > 0) {
    found = HoldsLfOnly(block, n, previous);
    previous = block[n - 1];
  }
  MemFree(block);
  return found;
}

int32_t CountGroups()
{
  int32_t n = Spool.mail ? 1 : 0;
  if (Spool.news && Spool.newsIsBare) return n + 1;
  if (!Spool.index) return n;
  DosRewind(Spool.index);
  NewsIndexEntry entry;
  while (ReadNewsIndexEntry(Spool.index, &entry)) {
    n++;
    if (entry.letter != 'N') fprintf(stderr, "Warning: Unknown index entry [%c] in idx file.\n\r", entry.letter);
  }
  ExitOnReadError(Spool.index, kNewsIndexName);
  DosRewind(Spool.index);
  return n;
}

int AddGroup(int32_t position, bool grow, const char* name, int type, int64_t startOffset)
{
  if (position < 0 || position > Groups.count) return -1;
  if (grow || Groups.count >= Groups.capacity) {
    int32_t capacity = Groups.count + 1;
    auto* entries = static_cast<SpoolGroup*>(MemRealloc(Groups.entries, sizeof(SpoolGroup) * capacity));
    if (!entries) return -1;
    Groups.entries = entries;
    Groups.capacity = capacity;
  }
  memmove(Groups.entries + position + 1, Groups.entries + position,
          sizeof(SpoolGroup) * static_cast<size_t>(Groups.count - position));
  SpoolGroup* group = &Groups.entries[position];
  memset(group, 0, sizeof *group);
  group->name = MemStrDup(name);
  group->type = type;
  group->startOffset = startOffset;
  Groups.count++;
  return 0;
}

int BuildGroupTable()
{
  int32_t n = CountGroups();
  if (n < 1) IndexerExit("No groups!?", -2);
  Groups.entries = static_cast<SpoolGroup*>(MemAlloc(sizeof(SpoolGroup) * n));
  Groups.capacity = n;
  Groups.count = 0;
  if (Spool.mail) {
    AddGroup(0, false, Indexer.inboxName, GROUP_MAIL, Spool.mailIsMailbox ? 0 : SEPARATOR_LENGTH);
    Groups.mailGroupCount = 1;
  }
  if (Spool.news && Spool.newsIsBare) {
    AddGroup(Groups.count, false, "News", GROUP_NEWS, 0);
  } else if (Spool.index) {
    NewsIndexEntry entry;
    while (Groups.count < n && ReadNewsIndexEntry(Spool.index, &entry))
      AddGroup(Groups.count, false, entry.name, GROUP_NEWS, entry.offset);
    ExitOnReadError(Spool.index, kNewsIndexName);
    DosClose(Spool.index);
    Spool.index = nullptr;
  }
  if (!Indexer.nogrpsort) SortGroups();
  return 0;
}

int64_t GroupEnd(DosFile* stream, int32_t group)
{
  int64_t size = FileSize(stream);
  if (stream == Spool.mail) return size;
  int64_t start = Groups.entries[group].startOffset;
  int64_t end = size;
  for (int32_t i = Groups.mailGroupCount; i < Groups.count; i++) {
    int64_t other = Groups.entries[i].startOffset;
    if (i != group && other > start && other < end) end = other;
  }
  return end;
}

bool ParseAddresses(bool fresh, const char* text)
{
  if (fresh) AddressParse = BETWEEN_ADDRESSES;
  bool matched = false;
  const char* p = text;
  for (;;) {
    if (AddressParse == BETWEEN_ADDRESSES) {
      while (IsWhiteSpace(*p)) p++;
      if (*p == '\0') return matched;
      if (*p == '"') {
        AddressParse = INSIDE_QUOTES;
        p++;
      } else {
        AddressParse = INSIDE_ADDRESS;
      }
    } else if (AddressParse == INSIDE_QUOTES) {
      while (*p != '\0' && *p != '"') p++;
      if (*p == '\0') return matched;
      AddressParse = BETWEEN_ADDRESSES;
      p++;
    } else {
      const char* itemEnd = p + strcspn(p, ",;");
      matched |= MatchAddressItem(p, itemEnd);
      if (*itemEnd == '\0') {
        AddressParse = BETWEEN_ADDRESSES;
        return matched;
      }
      p = itemEnd + 1;
    }
  }
}

bool ParseMailHeaders(DosFile* stream, char* subject, char* author, int64_t limit)
{
  MailHeaderWalk walk;
  StartMailHeaders(&walk, subject, author);
  char line[MAIL_CHUNK + 1];
  int64_t due = limit;
  while (due > 0) {
    int size = due + 1 < MAIL_CHUNK ? static_cast<int>(due + 1) : MAIL_CHUNK;
    size_t n = ReadLinePiece(stream, line, size);
    if (n == 0 || !UseMailHeaderPiece(&walk, line, n)) break;
    due -= static_cast<int64_t>(n);
  }
  return FinishMailHeaders(&walk);
}

int ScanSpool()
{
  fprintf(stderr, "\n\rCreating articles index (Subscribed to %d group%s...\n\r", static_cast<int>(Groups.count),
          Groups.count == 1 ? ")" : "s)");
  DosFile* stream = Spool.mail ? Spool.mail : Spool.news;
  for (int32_t g = 0; g < Groups.count && stream; g++) {
    ScanPass(stream, &g);
    if (stream == Spool.mail) stream = Spool.news;
  }
  CloseSpoolStreams();
  RemoveEmptyGroups();
  WriteIndexFiles(false);
  return 0;
}

void RemoveEmptyGroups()
{
  int32_t kept = 0, mailGroups = Groups.mailGroupCount;
  for (int32_t i = 0; i < Groups.count; i++) {
    SpoolGroup* group = &Groups.entries[i];
    if (group->articleCount > 0) {
      Groups.entries[kept++] = *group;
      continue;
    }
    if (i < mailGroups) Groups.mailGroupCount--;
    ThreadRelease(group);
    MemFree(group->name);
  }
  Groups.count = kept;
}

void ReleaseGroups()
{
  for (int32_t i = 0; i < Groups.count; i++) {
    ThreadRelease(&Groups.entries[i]);
    MemFree(Groups.entries[i].name);
  }
  MemFree(Groups.entries);
  Groups = GroupTable{};
  PoolRelease();
}

void StopScanning()
{
  if (!Scanning.running) return;
  RingStop(&Scanning.ring);
  WorkerWait(&Scanning.thread);
  RingEnd(&Scanning.ring);
  Scanning.running = false;
}
