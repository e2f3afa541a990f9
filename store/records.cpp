// Index records: the group index ("%05d" count line, then one line per group)
// and the three-line article records, their writers and validating readers.
// Writers put down explicit CR LF; readers accept LF (text streams) or CR LF
// (binary streams) at the end of each line.
//
// Over-long lines: a line longer than its read limit (159 characters for group
// lines, 161 for article lines) is read to its end and discarded, and the
// record counts as invalid (-2), so the records after it stay aligned. Writers
// cut their texts so that every line they write can be read back.
#include "store/records.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kit/mem.h"
#include "store/lines.h"

const char kVersion[] = "4.3b2";
const unsigned char kSeparator[SEPARATOR_LENGTH] = {0x01, 0x01, 0x01, 0x01, '\r', '\n'};

namespace {

enum { GROUP_LINE_LIMIT = 159, ARTICLE_LINE_LIMIT = 161, TEXT_LIMIT = 127 };
enum { LINE_END_OF_FILE = -1, LINE_TOO_LONG = -2 };
// Room for the limit, a CR, an LF and the terminating NUL, plus one byte that
// tells an over-long line from one that just fits.
enum { LINE_BUFFER = ARTICLE_LINE_LIMIT + 4 };

char groupLineBuffer[LINE_BUFFER];

// Reads one line into buf without its LF or CR LF. Returns the length of the
// text, LINE_END_OF_FILE, or LINE_TOO_LONG (the rest of the line is consumed).
int ReadIndexLine(DosFile* stream, char* buf, int size, int limit)
{
  size_t length = ReadLinePiece(stream, buf, size);
  if (length == 0) return LINE_END_OF_FILE;
  if (buf[length - 1] == '\n') {
    buf[--length] = '\0';
  } else if (length == static_cast<size_t>(size) - 1) {
    DiscardRestOfLine(stream);
    return LINE_TOO_LONG;
  }
  if (length > 0 && buf[length - 1] == '\r') buf[--length] = '\0';
  if (length > static_cast<size_t>(limit)) return LINE_TOO_LONG;
  return static_cast<int>(strlen(buf));
}

// Length of text up to its first CR or LF, at most limit.
size_t LineTextLength(const char* text, size_t limit)
{
  size_t n = 0;
  while (n < limit && text[n] != '\0' && text[n] != '\r' && text[n] != '\n') n++;
  return n;
}

// Parses a decimal number at text (leading blanks and a sign allowed, as the
// C library reads them). Returns the position after it, nullptr when no digit
// was read or the number does not fit.
const char* ParseNumber(const char* text, long long* value)
{
  char* stop = nullptr;
  errno = 0;
  *value = strtoll(text, &stop, 10);
  if (stop == text || errno != 0) return nullptr;
  return stop;
}

void SplitGroupText(char* text, char** groupName, char** fileBase)
{
  char* space = strchr(text, ' ');
  if (space == nullptr) {
    *fileBase = nullptr;
    *groupName = text;
    return;
  }
  *space = '\0';
  *fileBase = text;
  *groupName = space + 1;
}

int CopyGroupTexts(char** groupName, char** fileBase)
{
  char* name = MemStrDup(*groupName);
  char* base = *fileBase != nullptr ? MemStrDup(*fileBase) : nullptr;
  if (name == nullptr || (*fileBase != nullptr && base == nullptr)) {
    MemFree(name);
    MemFree(base);
    *groupName = nullptr;
    *fileBase = nullptr;
    return -1;
  }
  *groupName = name;
  *fileBase = base;
  return 0;
}

// Reads the third line of an article record: "length flags offset".
bool ParsePositionLine(const char* line, int64_t* length, int* flags, int64_t* offset)
{
  long long len, flagValue, off;
  const char* end = ParseNumber(line, &len);
  if (end == nullptr || len < 1 || *end != ' ') return false;
  end = ParseNumber(end + 1, &flagValue);
  if (end == nullptr) return false;
  const char* space = strchr(end, ' ');
  if (space == nullptr || ParseNumber(space + 1, &off) == nullptr || off < 0) return false;
  *length = len;
  *flags = static_cast<int>(flagValue & 0xFF);
  *offset = off;
  return true;
}

}  // namespace

int WriteGroupCount(DosFile* stream, long count)
{
  if (count < 0 || count > MAX_GROUP_COUNT) return -1;
  DosPrintf(stream, "%05ld\r\n", count);
  return 0;
}

// The group name is cut so that the whole line stays within the read limit;
// a file base name must be a non-empty word (the reader splits at the first blank).
int WriteGroupLine(DosFile* stream, long count, int type, const char* groupName, const char* fileBase)
{
  if (count < 1 || count > MAX_GROUP_COUNT || groupName == nullptr) return -1;
  size_t room = GROUP_LINE_LIMIT - 10;
  if (fileBase != nullptr) {
    size_t baseLength = strlen(fileBase);
    if (baseLength == 0 || strpbrk(fileBase, " \r\n") != nullptr || baseLength + 1 >= room) return -1;
    room -= baseLength + 1;
  }
  int nameLength = static_cast<int>(LineTextLength(groupName, room));
  if (fileBase != nullptr)
    DosPrintf(stream, "%05ld %03d %s %.*s\r\n", count, type & 0x0F, fileBase, nameLength, groupName);
  else
    DosPrintf(stream, "%05ld %03d %.*s\r\n", count, type & 0x0F, nameLength, groupName);
  return 0;
}

// Subject and author are cut at 127 characters and at any CR or LF, so that a
// stray line end can never shift the records that follow.
int WriteArticleRecord(DosFile* stream, const char* subject, const char* author, int64_t length,
                       int flags, int64_t offset)
{
  if (subject == nullptr) subject = "";
  if (author == nullptr) author = "";
  int subjectLength = static_cast<int>(LineTextLength(subject, TEXT_LIMIT));
  int authorLength = static_cast<int>(LineTextLength(author, TEXT_LIMIT));
  DosPrintf(stream, "%.*s\r\n%.*s\r\n%lld %d %lld\r\n", subjectLength, subject, authorLength, author,
            static_cast<long long>(length), flags & 0xFF, static_cast<long long>(offset));
  return 0;
}

int ReadGroupLine(DosFile* stream, int mode, long* count, int* type, char** groupName, char** fileBase)
{
  char* line = groupLineBuffer;
  int length = ReadIndexLine(stream, line, LINE_BUFFER, GROUP_LINE_LIMIT);
  if (length < 0) return -2;
  if (mode != 0 && length < 11) return -2;
  long long value;
  if (ParseNumber(line, &value) == nullptr || value < 1) return -2;
  *count = static_cast<long>(value);
  if (mode == 0) return 0;

  *type = static_cast<int>(strtol(line + 6, nullptr, 10) & 0xFF);
  SplitGroupText(line + 10, groupName, fileBase);
  if (mode == 1) return 0;
  return CopyGroupTexts(groupName, fileBase);
}

int ReadArticleRecord(DosFile* stream, char** subject, char** author, int64_t* length, int* flags,
                      int64_t* offset)
{
  char line[LINE_BUFFER];
  *subject = nullptr;
  *author = nullptr;
  int n = ReadIndexLine(stream, line, LINE_BUFFER, ARTICLE_LINE_LIMIT);
  if (n == LINE_END_OF_FILE) return -2;
  bool valid = n >= 0;
  char* subjectCopy = valid ? MemStrDup(line) : nullptr;
  if (valid && subjectCopy == nullptr) return -1;

  n = ReadIndexLine(stream, line, LINE_BUFFER, ARTICLE_LINE_LIMIT);
  valid = valid && n >= 0;
  char* authorCopy = valid ? MemStrDup(line) : nullptr;
  if (valid && authorCopy == nullptr) {
    MemFree(subjectCopy);
    return -1;
  }

  if (n != LINE_END_OF_FILE) n = ReadIndexLine(stream, line, LINE_BUFFER, ARTICLE_LINE_LIMIT);
  if (!valid || n < 0 || !ParsePositionLine(line, length, flags, offset)) {
    MemFree(subjectCopy);
    MemFree(authorCopy);
    return -2;
  }
  *subject = subjectCopy;
  *author = authorCopy;
  return 0;
}
