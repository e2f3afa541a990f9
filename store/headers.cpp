// Header helpers shared by both programs: subject and author from an article's
// header (ReadHeaders), the display name of an address (ExtractName), reply
// prefixes and the same-thread test (SkipReplyPrefix, SubjectCompare), and the
// raw or quoted copy of an article's bytes (CopyArticle).
#include "store/headers.h"

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "kit/chars.h"
#include "store/lines.h"
#include "store/mimewords.h"

namespace {

enum { HEADER_CHUNK = 255, TEXT_LIMIT = HEADER_TEXT_SIZE - 1, RAW_LIMIT = HEADER_RAW_SIZE - 1 };
enum { RAW_CHUNK = 16384, QUOTE_CHUNK = 1024 };

char extractedName[HEADER_TEXT_SIZE];

inline bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Copies at most TEXT_LIMIT characters of text[0 .. length) into out.
void CopyText(char* out, const char* text, size_t length) {
  if (length > TEXT_LIMIT) length = TEXT_LIMIT;
  memcpy(out, text, length);
  out[length] = '\0';
}

// Length of the key name (with its colon, e.g. "subject:") and the one blank
// or tab after it that the piece starts with; 0 when it starts otherwise.
template <size_t N>
size_t KeyLength(const char* piece, size_t n, const char (&name)[N]) {
  const size_t k = N - 1;
  if (n < k) return 0;
  for (size_t i = 0; i < k; i++)
    if (LowerAscii(static_cast<unsigned char>(piece[i])) != static_cast<unsigned char>(name[i])) return 0;
  return k < n && IsBlankOrTab(piece[k]) ? k + 1 : k;
}

// A new header line: the field it opens, if any, and where its value begins.
// Its first letter rules out most lines at once.
size_t OpenHeaderLine(HeaderWalk* walk, const char* piece, size_t n) {
  walk->open = HEADER_FIELD_NONE;
  walk->pending = 0;
  unsigned char first = LowerAscii(static_cast<unsigned char>(piece[0]));
  size_t k = 0;
  if (first == 's') {
    if (walk->subjectLength == 0 && (k = KeyLength(piece, n, "subject:")) > 0) walk->open = HEADER_FIELD_SUBJECT;
    return k;
  }
  if (walk->authorLength != 0 || walk->subjectOnly) return 0;
  if (!walk->recipientMode && first == 'f')
    k = KeyLength(piece, n, "from:");
  else if (walk->recipientMode && first == 't')
    k = KeyLength(piece, n, "to:");
  else if (walk->recipientMode && first == 'n')
    k = KeyLength(piece, n, "newsgroups:");
  if (k > 0) walk->open = HEADER_FIELD_AUTHOR;
  return k;
}

// Adds one character to the open value; blanks held back (pending) are kept
// only once a character follows them.
void AddValueChar(HeaderWalk* walk, char c, bool held) {
  bool subject = walk->open == HEADER_FIELD_SUBJECT;
  char* text = subject ? walk->rawSubject : walk->rawAuthor;
  size_t* length = subject ? &walk->subjectLength : &walk->authorLength;
  if (held) {
    if (*length == 0) return;  // no leading blanks from folds or the subject's own
    if (*length + walk->pending < RAW_LIMIT) text[*length + walk->pending] = c;
    walk->pending++;
    return;
  }
  *length += walk->pending;
  if (*length > RAW_LIMIT) *length = RAW_LIMIT;
  walk->pending = 0;
  if (*length < RAW_LIMIT) text[(*length)++] = c;
}

// Where the bytes of the piece that its line adds to a value end: at the line
// end, or at a bare CR or a NUL, after which the line adds nothing (*over).
size_t ValueSpanEnd(const char* piece, size_t n, bool* over) {
  size_t end = n;
  const char stops[] = {'\n', '\r', '\0'};
  for (char stop : stops) {
    const void* hit = memchr(piece, stop, end);
    if (hit != nullptr) end = static_cast<size_t>(static_cast<const char*>(hit) - piece);
  }
  *over = end < n && piece[end] != '\n' && !(piece[end] == '\r' && end + 1 < n && piece[end + 1] == '\n');
  return end;
}

// Bytes of the open value's current line, copied whole. The subject's
// blanks at the end of what has come so far are held back (pending): they
// are kept only once a character follows them.
void AddValueBytes(HeaderWalk* walk, const char* piece, size_t n) {
  const size_t kLimit = RAW_LIMIT;
  bool subject = walk->open == HEADER_FIELD_SUBJECT;
  char* text = subject ? walk->rawSubject : walk->rawAuthor;
  size_t* length = subject ? &walk->subjectLength : &walk->authorLength;
  if (walk->lineOver || *length >= kLimit) return;
  bool over = false;
  size_t end = ValueSpanEnd(piece, n, &over), i = 0;
  if (over) walk->lineOver = true;
  if (walk->skipBlanks || (subject && *length == 0)) {
    while (i < end && IsBlankOrTab(piece[i])) i++;
    if (i == end) return;
    walk->skipBlanks = false;
  }
  if (i == end) return;
  size_t span = end - i, trailing = 0;
  if (subject)
    while (trailing < span && IsBlankOrTab(piece[end - 1 - trailing])) trailing++;
  size_t at = *length + (trailing == span ? walk->pending : 0);
  if (trailing < span) {
    *length += walk->pending;  // blanks held back, now followed by a character
    if (*length > kLimit) *length = kLimit;
    walk->pending = 0;
    at = *length;
  }
  if (at < kLimit) memcpy(text + at, piece + i, span < kLimit - at ? span : kLimit - at);
  if (trailing == span) {
    walk->pending += span;
    return;
  }
  *length = span - trailing < kLimit - *length ? *length + span - trailing : kLimit;
  walk->pending = trailing;
}

bool BothComplete(const HeaderWalk* walk) {
  return walk->subjectLength > 0 && (walk->authorLength > 0 || walk->subjectOnly);
}

}  // namespace

bool IsHeaderEnd(const char* piece, size_t n) {
  return piece[0] == '\n' || (n > 1 && piece[0] == '\r' && piece[1] == '\n');
}

void StartHeaderWalk(HeaderWalk* walk, char* subject, char* author, bool recipientMode) {
  memset(walk, 0, offsetof(HeaderWalk, rawSubject));
  walk->subject = subject;
  walk->author = author;
  walk->recipientMode = recipientMode;
  walk->lineStart = true;
  subject[0] = author[0] = '\0';
}

bool HeaderWalkPiece(HeaderWalk* walk, const char* piece, size_t n) {
  if (walk->done || n == 0) return !walk->done;
  bool start = walk->lineStart;
  if (start && IsHeaderEnd(piece, n)) {
    walk->ended = walk->done = true;
    return false;
  }
  bool folded = IsBlankOrTab(piece[0]);
  if (start && !folded && BothComplete(walk)) {
    walk->done = true;
    return false;
  }
  walk->lineStart = piece[n - 1] == '\n';
  size_t from = 0;
  if (start) {
    walk->lineOver = false;
    walk->skipBlanks = folded;
    if (!folded) {
      from = OpenHeaderLine(walk, piece, n);
    } else if (walk->open != HEADER_FIELD_NONE) {
      walk->skipBlanks = false;
      AddValueChar(walk, ' ', true);  // the line end with the blanks after it
      walk->skipBlanks = true;
    }
  }
  if (walk->open != HEADER_FIELD_NONE) AddValueBytes(walk, piece + from, n - from);
  return true;
}

bool HeaderWalkAwaitsFold(const HeaderWalk* walk) { return !walk->done && walk->lineStart && BothComplete(walk); }

void FinishHeaderWalk(HeaderWalk* walk) {
  DecodeHeaderValue(walk->rawSubject, walk->subjectLength, walk->subject, HEADER_TEXT_SIZE);
  if (!walk->subjectOnly) DecodeHeaderValue(walk->rawAuthor, walk->authorLength, walk->author, HEADER_TEXT_SIZE);
  if (walk->author[0] == '\0') strcpy(walk->author, "(unknown)");
  if (walk->subject[0] == '\0') strcpy(walk->subject, "(no subject)");
}

namespace {

// True when the line at the stream's position continues the header before it
// (begins with a blank or tab). The stream does not move.
bool NextLineFolds(DosFile* stream) {
  int c = DosGetc(stream);
  if (c == -1) return false;
  DosSeek(stream, -1, SEEK_CUR);
  return c == ' ' || c == '\t';
}

}  // namespace

// The limit counts the bytes as the stream delivers them (binary streams:
// bytes of the file), so the walk never reads into the next article. With
// both values found the walk stops at the start of the next header line.
void ReadHeaders(DosFile* stream, char* subject, char* author, bool recipientMode, int64_t limit) {
  char line[HEADER_CHUNK];
  HeaderWalk walk;
  StartHeaderWalk(&walk, subject, author, recipientMode);
  int64_t due = limit;
  while (limit < 0 || due > 0) {
    if (HeaderWalkAwaitsFold(&walk) && !NextLineFolds(stream)) break;
    int size = (limit >= 0 && due + 1 < HEADER_CHUNK) ? static_cast<int>(due + 1) : HEADER_CHUNK;
    size_t n = ReadLinePiece(stream, line, size);
    if (n == 0) break;
    due -= static_cast<int64_t>(n);
    if (!HeaderWalkTake(&walk, line, n)) break;
  }
  FinishHeaderWalk(&walk);
}

bool ReadHeadersFrom(const char* bytes, size_t count, bool whole, char* subject, char* author, bool recipientMode) {
  HeaderWalk walk;
  char unwanted[HEADER_TEXT_SIZE];
  StartHeaderWalk(&walk, subject, author != nullptr ? author : unwanted, recipientMode);
  walk.subjectOnly = author == nullptr;
  bool stopped = false;
  for (size_t at = 0; at < count && !stopped;) {
    if (HeaderWalkAwaitsFold(&walk) && bytes[at] != ' ' && bytes[at] != '\t') {
      stopped = true;
      break;
    }
    // The pieces ReadHeaders' line reader would give: up to and with the LF,
    // at most HEADER_CHUNK - 1 bytes.
    size_t room = std::min(count - at, static_cast<size_t>(HEADER_CHUNK - 1));
    const void* lf = memchr(bytes + at, '\n', room);
    size_t n = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - (bytes + at)) + 1 : room;
    stopped = !HeaderWalkTake(&walk, bytes + at, n);
    at += n;
  }
  FinishHeaderWalk(&walk);
  return stopped || whole;
}

const char* ExtractName(const char* value) {
  const char* from;
  size_t length;
  const char* paren = strrchr(value, '(');
  const char* quote = strchr(value, '"');
  if (paren != nullptr) {
    from = paren + 1;
    length = strcspn(from, ")<");
  } else if (quote != nullptr) {
    from = quote + 1;
    length = strcspn(from, "\"");
    CopyText(extractedName, from, length);
    return extractedName;
  } else {
    from = value;
    while (IsBlankOrTab(*from) || *from == '"') from++;
    length = strcspn(from, "<)");
    // A value that is only an address in angle brackets has no name before it:
    // show the address rather than nothing.
    if (length == 0 && *from == '<') {
      from++;
      length = strcspn(from, ">");
    }
  }
  while (length > 0 && (IsBlankOrTab(from[length - 1]) || from[length - 1] == '"')) length--;
  CopyText(extractedName, from, length);
  return extractedName;
}

const char* SkipReplyPrefix(const char* subject) {
  for (;;) {
    while (IsWhiteSpace(*subject)) subject++;
    if (LowerAscii(subject[0]) != 'r' || LowerAscii(subject[1]) != 'e' || subject[2] != ':') return subject;
    subject += 3;
  }
}

// The shorter subject (after reply prefixes) must be a case-insensitive prefix
// of the longer, and the longer must continue with its end or white space.
int SubjectCompare(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(SkipReplyPrefix(a));
  const unsigned char* y = reinterpret_cast<const unsigned char*>(SkipReplyPrefix(b));
  while (*x != '\0' && *y != '\0') {
    int c = LowerAscii(*x) - LowerAscii(*y);
    if (c != 0) return c;
    x++;
    y++;
  }
  unsigned char next = *x != '\0' ? *x : *y;
  return (next == '\0' || IsWhiteSpace(static_cast<char>(next))) ? 0 : -1;
}

namespace {

int CopyRaw(DosFile* in, DosFile* out, int64_t length, int64_t* copied) {
  static char buffer[RAW_CHUNK];
  while (length != 0) {
    size_t want = RAW_CHUNK;
    if (length > 0 && length < RAW_CHUNK) want = static_cast<size_t>(length);
    size_t n = DosRead(buffer, want, in);
    if (n == 0) break;
    *copied += static_cast<int64_t>(n);
    if (DosWrite(buffer, n, out) != n) return -1;
    if (length > 0) length -= static_cast<int64_t>(n);
  }
  return 0;
}

// Whole lines, the prefix before the first chunk of each. A chunk ends its line
// when it ends with LF, so CR LF and LF-only text quote alike.
int CopyQuoted(DosFile* in, DosFile* out, int64_t length, const char* prefix, int64_t* copied) {
  static char chunk[QUOTE_CHUNK];
  size_t prefixLength = strlen(prefix);
  bool lineStart = true;
  while (length != 0) {
    size_t n = ReadLinePiece(in, chunk, QUOTE_CHUNK);
    if (n == 0) break;
    *copied += static_cast<int64_t>(n);
    if (lineStart && DosWrite(prefix, prefixLength, out) != prefixLength) return -1;
    if (DosWrite(chunk, n, out) != n) return -1;
    lineStart = chunk[n - 1] == '\n';
    if (length > 0) length = length > static_cast<int64_t>(n) ? length - static_cast<int64_t>(n) : 0;
  }
  return 0;
}

}  // namespace

int CopyArticle(DosFile* in, DosFile* out, int64_t length, const char* prefix, int64_t* copied) {
  int64_t count = 0;
  int result = prefix != nullptr ? CopyQuoted(in, out, length, prefix, &count) : CopyRaw(in, out, length, &count);
  if (copied != nullptr) *copied = count;
  return result;
}
