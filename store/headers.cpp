// Header helpers shared by both programs: subject and author from an article's
// header (ReadHeaders), the display name of an address (ExtractName), reply
// prefixes and the same-thread test (SkipReplyPrefix, SubjectCompare), and the
// raw or quoted copy of an article's bytes (CopyArticle).
#include "store/headers.h"

#include <cstring>

#include "store/lines.h"

namespace {

enum { HEADER_CHUNK = 255, TEXT_LIMIT = HEADER_TEXT_SIZE - 1 };
enum { RAW_CHUNK = 16384, QUOTE_CHUNK = 1024 };

char extractedName[HEADER_TEXT_SIZE];

inline unsigned char LowerAscii(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline bool IsWhite(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// True when line starts with key, ASCII letters compared without case.
bool StartsWithNoCase(const char* line, const char* key)
{
  for (; *key != '\0'; line++, key++)
    if (LowerAscii(static_cast<unsigned char>(*line)) != LowerAscii(static_cast<unsigned char>(*key)))
      return false;
  return true;
}

// Copies at most TEXT_LIMIT characters of text[0 .. length) into out.
void CopyText(char* out, const char* text, size_t length)
{
  if (length > TEXT_LIMIT) length = TEXT_LIMIT;
  memcpy(out, text, length);
  out[length] = '\0';
}

void TakeSubject(char* subject, const char* value)
{
  while (IsBlankOrTab(*value)) value++;
  size_t length = strlen(value);
  while (length > 0 && (IsBlankOrTab(value[length - 1]) || value[length - 1] == '\r' || value[length - 1] == '\n'))
    length--;
  CopyText(subject, value, length);
}

// The author value runs to the first CR (or LF, when the stream turned CR LF
// into LF); blanks after the key stay part of it.
void TakeAuthor(char* author, const char* value)
{
  CopyText(author, value, strcspn(value, "\r\n"));
}

// One header line handed to the two buffers (steps of the header walk).
void UseHeaderLine(const char* line, char* subject, char* author, bool recipientMode)
{
  static const char kSubjectKey[] = "Subject: ";
  const char* firstKey = recipientMode ? "To: " : "From: ";
  const char* secondKey = recipientMode ? "Newsgroups: " : nullptr;
  if (subject[0] == '\0' && StartsWithNoCase(line, kSubjectKey)) {
    TakeSubject(subject, line + sizeof kSubjectKey - 1);
  } else if (author[0] == '\0') {
    if (StartsWithNoCase(line, firstKey))
      TakeAuthor(author, line + strlen(firstKey));
    else if (secondKey != nullptr && StartsWithNoCase(line, secondKey))
      TakeAuthor(author, line + strlen(secondKey));
  }
}

}  // namespace

// The limit counts the bytes as the stream delivers them (binary streams:
// bytes of the file), so the walk never reads into the next article.
void ReadHeaders(DosFile* stream, char* subject, char* author, bool recipientMode, int64_t limit)
{
  char line[HEADER_CHUNK];
  subject[0] = '\0';
  author[0] = '\0';
  int64_t due = limit;
  bool lineStart = true;
  while (limit < 0 || due > 0) {
    int size = (limit >= 0 && due + 1 < HEADER_CHUNK) ? static_cast<int>(due + 1) : HEADER_CHUNK;
    size_t n = ReadLinePiece(stream, line, size);
    if (n == 0) break;
    due -= static_cast<int64_t>(n);
    if (lineStart) {
      if (line[0] == '\n' || (line[0] == '\r' && line[1] == '\n')) break;
      UseHeaderLine(line, subject, author, recipientMode);
      if (subject[0] != '\0' && author[0] != '\0') return;
    }
    lineStart = line[n - 1] == '\n';
  }
  if (author[0] == '\0') strcpy(author, "(unknown)");
  if (subject[0] == '\0') strcpy(subject, "(no subject)");
}

const char* ExtractName(const char* value)
{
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

const char* SkipReplyPrefix(const char* subject)
{
  for (;;) {
    while (IsWhite(*subject)) subject++;
    if (LowerAscii(subject[0]) != 'r' || LowerAscii(subject[1]) != 'e' || subject[2] != ':')
      return subject;
    subject += 3;
  }
}

// The shorter subject (after reply prefixes) must be a case-insensitive prefix
// of the longer, and the longer must continue with its end or white space.
int SubjectCompare(const char* a, const char* b)
{
  const unsigned char* x = reinterpret_cast<const unsigned char*>(SkipReplyPrefix(a));
  const unsigned char* y = reinterpret_cast<const unsigned char*>(SkipReplyPrefix(b));
  while (*x != '\0' && *y != '\0') {
    int c = LowerAscii(*x) - LowerAscii(*y);
    if (c != 0) return c;
    x++;
    y++;
  }
  unsigned char next = *x != '\0' ? *x : *y;
  return (next == '\0' || IsWhite(static_cast<char>(next))) ? 0 : -1;
}

namespace {

int CopyRaw(DosFile* in, DosFile* out, int64_t length, int64_t* copied)
{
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
int CopyQuoted(DosFile* in, DosFile* out, int64_t length, const char* prefix, int64_t* copied)
{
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

int CopyArticle(DosFile* in, DosFile* out, int64_t length, const char* prefix, int64_t* copied)
{
  int64_t count = 0;
  int result = prefix != nullptr ? CopyQuoted(in, out, length, prefix, &count) : CopyRaw(in, out, length, &count);
  if (copied != nullptr) *copied = count;
  return result;
}
