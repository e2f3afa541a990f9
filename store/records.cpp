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

#include <cstdlib>
#include <cstring>

#include "kit/mem.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

const char kVersion[] = "4.3b2";
const unsigned char kSeparator[SEPARATOR_LENGTH] = {0x01, 0x01, 0x01, 0x01, '\r', '\n'};

namespace {

enum { GROUP_LINE_LIMIT = 159, ARTICLE_LINE_LIMIT = 161, TEXT_LIMIT = 127 };
enum { LINE_END_OF_FILE = -1, LINE_TOO_LONG = -2 };

// Group lines are copied here, so that mode 1 can hand out views into it.
char groupLineBuffer[GROUP_LINE_LIMIT + 1];

// Reads one line as a view into the stream's buffer, without its LF or CR LF.
// Returns the length of the view (NUL bytes included), LINE_END_OF_FILE, or
// LINE_TOO_LONG when the line is longer than limit (it is consumed whole).
// Inlined: three calls a record on the reader's load path.
__attribute__((always_inline)) inline int ReadIndexLine(DosFile* stream, size_t limit, const char** text) {
  size_t length;
  const char* line = DosReadLine(stream, &length);
  if (line == nullptr) return LINE_END_OF_FILE;
  if (line[length - 1] == '\n') {
    length--;
  } else if (!DosEof(stream)) {
    // A piece of a line longer than the stream's buffer.
    do line = DosReadLine(stream, &length);
    while (line != nullptr && line[length - 1] != '\n');
    return LINE_TOO_LONG;
  }
  if (length > 0 && line[length - 1] == '\r') length--;
  if (length > limit) return LINE_TOO_LONG;
  *text = line;
  return static_cast<int>(length);
}

// Length of a line's text as a C string: up to its first NUL byte.
size_t TextLength(const char* text, size_t length) {
  const char* nul = static_cast<const char*>(memchr(text, '\0', length));
  return nul != nullptr ? static_cast<size_t>(nul - text) : length;
}

// A NUL-terminated copy of the line's text: in the pool when it has room,
// else allocated. nullptr when out of memory.
char* CopyLineText(TextPool* pool, const char* text, size_t length) {
  length = TextLength(text, length);
  char* copy;
  if (pool != nullptr && pool->size - pool->used > length) {
    copy = pool->base + pool->used;
    pool->used += length + 1;
  } else {
    copy = static_cast<char*>(MemAlloc(length + 1));
    if (copy == nullptr) return nullptr;
  }
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Length of text up to its first CR or LF, at most limit.
size_t LineTextLength(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0' && text[n] != '\r' && text[n] != '\n') n++;
  return n;
}

// CR LF at out[at]; returns the length after it.
size_t PutLineEnd(char* out, size_t at) {
  out[at] = '\r';
  out[at + 1] = '\n';
  return at + 2;
}

// value in decimal at out[at], as "%lld" writes it; returns the length after it.
size_t PutDecimal(char* out, size_t at, int64_t value) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out[at++] = '-';
  while (n > 0) out[at++] = digits[--n];
  return at;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a decimal number from text[*at] on as the C library's strtoll does
// (leading white space and a sign allowed), within the first size bytes.
// Moves *at past it. false when no digit was read or the number does not fit.
bool ParseNumber(const char* text, size_t size, size_t* at, long long* value) {
  size_t i = *at;
  bool negative = false;
  if (i<size&& static_cast<unsigned char>(text[i] - '0')> 9) {  // blanks or a sign first
    while (i < size && IsSpace(text[i])) i++;
    negative = i < size && text[i] == '-';
    if (i < size && (text[i] == '-' || text[i] == '+')) i++;
  }
  const unsigned long long limit = negative ? 0x8000000000000000ULL : 0x7FFFFFFFFFFFFFFFULL;
  const unsigned long long safe = 100000000000000000ULL;  // below it, n * 10 + 9 always fits
  unsigned long long n = 0;
  size_t first = i;
  for (; i < size; i++) {
    unsigned digit = static_cast<unsigned char>(text[i] - '0');
    if (digit > 9) break;
    if (n >= safe && n > (limit - digit) / 10) return false;
    n = n * 10 + digit;
  }
  if (i == first) return false;
  *value = negative && n > 0 ? -static_cast<long long>(n - 1) - 1 : static_cast<long long>(n);
  *at = i;
  return true;
}

void SplitGroupText(char* text, char** groupName, char** fileBase) {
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

int CopyGroupTexts(char** groupName, char** fileBase) {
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

// The usual third line: three plain numbers of at most 18 digits, each of
// the first two followed by one blank. false when the line has any other
// shape; the general parser then decides.
bool ParsePlainPositionLine(const char* line, size_t size, long long numbers[3]) {
  size_t at = 0;
  for (int k = 0; k < 3; k++) {
    size_t first = at;
    unsigned long long n = 0;
    for (; at < size && at - first < 18; at++) {
      unsigned digit = static_cast<unsigned char>(line[at] - '0');
      if (digit > 9) break;
      n = n * 10 + digit;
    }
    if (at == first || (at < size && at - first == 18)) return false;
    numbers[k] = static_cast<long long>(n);
    if (k < 2 && (at >= size || line[at++] != ' ')) return false;
  }
  return true;
}

// Reads the third line of an article record: "length flags offset", then
// anything up to a blank, then the offset. The text ends at its first NUL.
bool ParsePositionLine(const char* line, size_t size, int64_t* length, int* flags, int64_t* offset) {
  long long numbers[3];
  if (ParsePlainPositionLine(line, size, numbers)) {
    if (numbers[0] < 1) return false;
    *length = numbers[0];
    *flags = static_cast<int>(numbers[1] & 0xFF);
    *offset = numbers[2];
    return true;
  }
  long long len, flagValue, off;
  size_t at = 0;
  if (!ParseNumber(line, size, &at, &len) || len < 1 || at >= size || line[at] != ' ') return false;
  at++;
  if (!ParseNumber(line, size, &at, &flagValue)) return false;
  while (at < size && line[at] != ' ' && line[at] != '\0') at++;
  if (at >= size || line[at] != ' ') return false;
  at++;
  if (!ParseNumber(line, size, &at, &off) || off < 0) return false;
  *length = len;
  *flags = static_cast<int>(flagValue & 0xFF);
  *offset = off;
  return true;
}

}  // namespace

int WriteGroupCount(DosFile* stream, long count) {
  if (count < 0 || count > MAX_GROUP_COUNT) return -1;
  DosPrintf(stream, "%05ld\r\n", count);
  return 0;
}

// The group name is cut so that the whole line stays within the read limit;
// a file base name must be a non-empty word (the reader splits at the first blank).
int WriteGroupLine(DosFile* stream, long count, int type, const char* groupName, const char* fileBase) {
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
int WriteArticleRecord(DosFile* stream, const char* subject, const char* author, int64_t length, int flags,
                       int64_t offset) {
  if (subject == nullptr) subject = "";
  if (author == nullptr) author = "";
  // "%.*s\r\n%.*s\r\n%lld %d %lld\r\n", put together by hand: the indexer
  // writes one record per article.
  char record[2 * (TEXT_LIMIT + 2) + 3 * 21 + 4];
  size_t n = LineTextLength(subject, TEXT_LIMIT);
  memcpy(record, subject, n);
  size_t used = PutLineEnd(record, n);
  n = LineTextLength(author, TEXT_LIMIT);
  memcpy(record + used, author, n);
  used = PutLineEnd(record, used + n);
  used = PutDecimal(record, used, length);
  record[used++] = ' ';
  used = PutDecimal(record, used, flags & 0xFF);
  record[used++] = ' ';
  used = PutDecimal(record, used, offset);
  used = PutLineEnd(record, used);
  DosWrite(record, used, stream);
  return 0;
}

int ReadGroupLine(DosFile* stream, int mode, long* count, int* type, char** groupName, char** fileBase) {
  const char* view = nullptr;
  int n = ReadIndexLine(stream, GROUP_LINE_LIMIT, &view);
  if (n < 0) return -2;
  size_t length = TextLength(view, static_cast<size_t>(n));
  char* line = groupLineBuffer;
  memcpy(line, view, length);
  line[length] = '\0';
  if (mode != 0 && length < 11) return -2;
  long long value;
  size_t at = 0;
  if (!ParseNumber(line, length, &at, &value) || value < 1) return -2;
  *count = static_cast<long>(value);
  if (mode == 0) return 0;

  *type = static_cast<int>(strtol(line + 6, nullptr, 10) & 0xFF);
  if (mode == 1) {
    SplitGroupText(line + 10, groupName, fileBase);
    return 0;
  }
  // The caller's outputs only ever hold finished copies, never views into the
  // line buffer, so a handler that ends the program mid-copy leaves nothing
  // half-made to free.
  char* name = nullptr;
  char* base = nullptr;
  SplitGroupText(line + 10, &name, &base);
  int r = CopyGroupTexts(&name, &base);
  *groupName = name;
  *fileBase = base;
  return r;
}

namespace {

void ReleaseText(const TextPool* pool, char* text) {
  if (!InTextPool(pool, text)) MemFree(text);
}

// Each line is copied out of the stream's buffer before the next is read. On
// failure the pool gets back the room the record took.
int ReadRecord(DosFile* stream, TextPool* pool, char** subject, char** author, int64_t* length, int* flags,
               int64_t* offset) {
  *subject = nullptr;
  *author = nullptr;
  size_t poolUsed = pool != nullptr ? pool->used : 0;
  const char* line = nullptr;
  int n = ReadIndexLine(stream, ARTICLE_LINE_LIMIT, &line);
  if (n == LINE_END_OF_FILE) return -2;
  bool valid = n >= 0;
  char* subjectCopy = valid ? CopyLineText(pool, line, static_cast<size_t>(n)) : nullptr;
  if (valid && subjectCopy == nullptr) return -1;

  n = ReadIndexLine(stream, ARTICLE_LINE_LIMIT, &line);
  valid = valid && n >= 0;
  char* authorCopy = valid ? CopyLineText(pool, line, static_cast<size_t>(n)) : nullptr;
  int result = valid && authorCopy == nullptr ? -1 : 0;

  if (result == 0 && n != LINE_END_OF_FILE) n = ReadIndexLine(stream, ARTICLE_LINE_LIMIT, &line);
  if (result == 0 && (!valid || n < 0 || !ParsePositionLine(line, static_cast<size_t>(n), length, flags, offset)))
    result = -2;
  if (result != 0) {
    ReleaseText(pool, subjectCopy);
    ReleaseText(pool, authorCopy);
    if (pool != nullptr) pool->used = poolUsed;
    return result;
  }
  *subject = subjectCopy;
  *author = authorCopy;
  return 0;
}

}  // namespace

int ReadArticleRecord(DosFile* stream, char** subject, char** author, int64_t* length, int* flags, int64_t* offset) {
  return ReadRecord(stream, nullptr, subject, author, length, flags, offset);
}

int ReadArticleRecordInPool(DosFile* stream, TextPool* pool, char** subject, char** author, int64_t* length, int* flags,
                            int64_t* offset) {
  return ReadRecord(stream, pool, subject, author, length, flags, offset);
}

bool InTextPool(const TextPool* pool, const char* text) {
  if (pool == nullptr || text == nullptr || pool->base == nullptr) return false;
  uintptr_t at = reinterpret_cast<uintptr_t>(text), base = reinterpret_cast<uintptr_t>(pool->base);
  return at >= base && at - base < pool->size;
}

namespace {

// The line of the block that ends at lf (null: the block's end), as
// ReadIndexLine reads it from a stream; its text ends with a NUL written at
// its line end. Moves past the line.
int TakeIndexLine(IndexBlock* block, char* lf, size_t limit, char** text) {
  char* line = block->at;
  size_t avail = static_cast<size_t>(block->end - line);
  if (avail == 0) return LINE_END_OF_FILE;
  size_t length = lf != nullptr ? static_cast<size_t>(lf - line) : avail;
  block->at = lf != nullptr ? lf + 1 : block->end;
  if (length > 0 && line[length - 1] == '\r') length--;
  if (length > limit) return LINE_TOO_LONG;
  line[length] = '\0';
  *text = line;
  return static_cast<int>(length);
}

// Bit i set when at[i] is a line feed, for the 64 bytes from at on.
uint64_t LineFeedBits(const char* at) {
#ifdef __SSE2__
  const __m128i newline = _mm_set1_epi8('\n');
  uint64_t bits = 0;
  for (int i = 0; i < 4; i++) {
    __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, newline))))
            << (16 * i);
  }
  return bits;
#else
  uint64_t bits = 0;
  for (int i = 0; i < 64; i++) bits |= static_cast<uint64_t>(at[i] == '\n') << i;
  return bits;
#endif
}

// NextLineFeed past what the block's window holds: from the window's end
// when p is in it, else from p, 64 bytes at a time; the block's last bytes
// are searched.
char* NextLineFeedBeyond(IndexBlock* block, char* p) {
  char* from = p;
  if (block->window != nullptr && p >= block->window && p < block->window + 64)
    from = const_cast<char*>(block->window) + 64;
  for (;; from += 64) {
    if (block->end - from < 64) return static_cast<char*>(memchr(from, '\n', static_cast<size_t>(block->end - from)));
    block->window = from;
    block->feeds = LineFeedBits(from);
    if (block->feeds != 0) return from + __builtin_ctzll(block->feeds);
  }
}

// The first LF at or after p before the block's end, or null. The block
// keeps the line feeds of 64 bytes as bits, so that the short lines of a
// record are found without a search each.
inline char* NextLineFeed(IndexBlock* block, char* p) {
  if (block->window != nullptr && p >= block->window && p < block->window + 64) {
    uint64_t ahead = block->feeds & (~0ull << (p - block->window));
    if (ahead != 0) return const_cast<char*>(block->window) + __builtin_ctzll(ahead);
  }
  return NextLineFeedBeyond(block, p);
}

}  // namespace

int TakeArticleRecord(IndexBlock* block, char** subject, char** author, int64_t* length, int* flags, int64_t* offset,
                      size_t* subjectLength, size_t* authorLength) {
  *subject = nullptr;
  *author = nullptr;
  char *subjectText = nullptr, *authorText = nullptr, *position = nullptr;
  int subjectSize = TakeIndexLine(block, NextLineFeed(block, block->at), ARTICLE_LINE_LIMIT, &subjectText);
  if (subjectSize < 0) return -2;
  int authorSize = TakeIndexLine(block, NextLineFeed(block, block->at), ARTICLE_LINE_LIMIT, &authorText);
  if (authorSize < 0) return -2;
  int n = TakeIndexLine(block, NextLineFeed(block, block->at), ARTICLE_LINE_LIMIT, &position);
  if (n < 0 || !ParsePositionLine(position, static_cast<size_t>(n), length, flags, offset)) return -2;
  *subject = subjectText;
  *author = authorText;
  if (subjectLength != nullptr) *subjectLength = static_cast<size_t>(subjectSize);
  if (authorLength != nullptr) *authorLength = static_cast<size_t>(authorSize);
  return 0;
}
