// Article places: the format of a text file, the frame and subject of one
// article where its index entry says it is, and the check that an index
// describes its text file before the save drops anything from it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "reader/shell/store.h"
#include "reader/shell/store_internal.h"
#include "reader/shell/utils.h"
#include "store/headers.h"
#include "store/records.h"
#include "store/separator.h"
#include "store/starts.h"

namespace {

const size_t CHECK_BUFFER_SIZE = 60 * 1024;  // bytes read at a time by the check of a deleted article

bool BytesAt(DosFile* file, int64_t offset, void* bytes, size_t count) {
  return DosSeek(file, offset, SEEK_SET) == 0 && DosRead(bytes, count, file) == count;
}

// True when an article starts at pos of a mailbox or bare news text, as the
// indexer finds one: an envelope or Path line with header lines after it.
bool ArticleStartsInFile(DosFile* file, int64_t pos, int format) {
  char look[START_LOOK_AHEAD];
  if (DosSeek(file, pos, SEEK_SET) != 0) return false;
  size_t n = DosRead(look, sizeof look, file);
  return ArticleStartsHere(look, n, format == TEXT_MAILBOX ? START_MAILBOX : START_BARE_NEWS);
}

// True when the bytes from from to to of a news text are one "#! rnews N"
// line, which stands before an article of a batch and belongs to none.
bool IsBatchLine(DosFile* file, int64_t from, int64_t to) {
  char line[40];
  int64_t count;
  if (to <= from || to - from > static_cast<int64_t>(sizeof line)) return false;
  size_t n = static_cast<size_t>(to - from);
  return BytesAt(file, from, line, n) && RnewsBatchLine(line, n, &count) == n;
}

}  // namespace

int TextFormatOf(DosFile* file, int kind) {
  unsigned char first = 0;
  bool read = DosSeek(file, 0, SEEK_SET) == 0 && DosRead(&first, 1, file) == 1;
  DosSeek(file, 0, SEEK_SET);
  if (read && first == 0x01) {
    if (Store.area == AreaNews && kind == PATH_MAIL_TEXT) return TEXT_SEPARATED_MAIL;
    if (Store.area == AreaNews && kind == PATH_NEWS_TEXT) return TEXT_SEPARATED_NEWS;
    return TEXT_SEPARATED;
  }
  if (Store.area == AreaNews && kind == PATH_MAIL_TEXT) return TEXT_MAILBOX;
  if (Store.area == AreaNews && kind == PATH_NEWS_TEXT) return TEXT_BARE_NEWS;
  return TEXT_PLAIN;
}

bool IsSeparated(int format) {
  return format == TEXT_SEPARATED || format == TEXT_SEPARATED_MAIL || format == TEXT_SEPARATED_NEWS;
}

// The format of what may follow the last enclosed article of a separated
// text, or -1 when nothing may.
int TailFormat(int format) {
  return format == TEXT_SEPARATED_MAIL ? TEXT_MAILBOX : format == TEXT_SEPARATED_NEWS ? TEXT_BARE_NEWS : -1;
}

namespace {

// The bytes a frame check looks at: the separator line before an article or
// the line end before it with the start of the article itself (enough to
// tell an envelope or Path line with header lines after it), and the
// separator line after it.
enum { FRAME_BEFORE = SEPARATOR_LENGTH + 1, FRAME_START = START_LOOK_AHEAD };
struct ArticleFrame {
  unsigned char around[FRAME_BEFORE + FRAME_START];  // bytes from offset - before on
  size_t before;                                     // bytes of around that stand before the offset
  size_t count;                                      // bytes of around in all
  unsigned char after[SEPARATOR_LENGTH];
  size_t afterCount;  // bytes right after the article (fewer at the file's end)
};

bool InFile(int64_t size, int64_t offset, int64_t length) {
  return offset >= 0 && length >= 1 && offset <= size && length <= size - offset;
}

// The frame's bytes as the file holds them.
bool ReadFrame(DosFile* file, int64_t size, int64_t offset, int64_t length, ArticleFrame* frame) {
  frame->before = static_cast<size_t>(std::min<int64_t>(offset, FRAME_BEFORE));
  frame->count = static_cast<size_t>(std::min<int64_t>(frame->before + FRAME_START, size - offset + frame->before));
  frame->afterCount = static_cast<size_t>(std::min<int64_t>(SEPARATOR_LENGTH, size - offset - length));
  return BytesAt(file, offset - static_cast<int64_t>(frame->before), frame->around, frame->count) &&
         BytesAt(file, offset + length, frame->after, frame->afterCount);
}

// The same bytes taken from a piece of the file in memory: at points at the
// article's first byte, with before bytes before it and available from it.
void FrameFromBytes(const unsigned char* at, size_t before, size_t available, ArticleFrame* frame) {
  frame->before = std::min<size_t>(before, FRAME_BEFORE);
  frame->count = frame->before + std::min<size_t>(available, FRAME_START);
  memcpy(frame->around, at - frame->before, frame->count);
}

bool FrameIsRight(const ArticleFrame& frame, int64_t size, int format, int64_t offset, int64_t length) {
  if (!InFile(size, offset, length)) return false;
  const unsigned char* at = frame.around + frame.before;
  if (IsSeparated(format)) {
    if (offset < SEPARATOR_LENGTH) return false;
    bool opened = frame.before >= SEPARATOR_LENGTH && memcmp(at - SEPARATOR_LENGTH, kSeparator, SEPARATOR_LENGTH) == 0;
    bool closed = frame.afterCount == SEPARATOR_LENGTH && memcmp(frame.after, kSeparator, SEPARATOR_LENGTH) == 0;
    if (opened && closed) return true;
    if (TailFormat(format) < 0) return false;
    return opened || FrameIsRight(frame, size, TailFormat(format), offset, length);
  }
  if (offset == 0) return true;  // the first article starts the file, whatever stands there
  if (frame.before < 1 || at[-1] != '\n') return false;
  if (format != TEXT_MAILBOX && format != TEXT_BARE_NEWS) return true;
  return ArticleStartsHere(reinterpret_cast<const char*>(at), frame.count - frame.before,
                           format == TEXT_MAILBOX ? START_MAILBOX : START_BARE_NEWS);
}

// The news index holds each article's own Subject header. Several articles of
// one thread may share offsets in a stale index; their subjects set them apart.
bool SubjectIsRight(const char* subject, const ArticleEntry* a) {
  return strncmp(subject, a->subject, HEADER_TEXT_SIZE - 1) == 0;
}

bool SubjectMatters(const ArticleEntry* a) { return Store.area == AreaNews && a->subject != nullptr; }

}  // namespace

bool FrameLooksRight(DosFile* file, int64_t size, int format, int64_t offset, int64_t length) {
  ArticleFrame frame;
  return InFile(size, offset, length) && ReadFrame(file, size, offset, length, &frame) &&
         FrameIsRight(frame, size, format, offset, length);
}

bool PlaceLooksRight(DosFile* file, int64_t size, int format, const ArticleEntry* a) {
  if (!FrameLooksRight(file, size, format, a->offset, a->length)) return false;
  if (!SubjectMatters(a)) return true;
  char subject[HEADER_TEXT_SIZE], author[HEADER_TEXT_SIZE];
  if (DosSeek(file, a->offset, SEEK_SET) != 0) return false;
  ReadHeaders(file, subject, author, false, a->length);
  return SubjectIsRight(subject, a);
}

namespace {

// Writes bytes of the article and runs the read-back check over them.
bool WriteChecked(DosFile* out, const unsigned char* bytes, size_t count, SeparatedCheck* check) {
  CheckSeparatedPiece(check, bytes, count);
  return DosWrite(bytes, count, out) == count;
}

}  // namespace

int CopyPlacedArticle(const unsigned char* text, int64_t size, int format, const ArticleEntry* a, DosFile* out) {
  if (!InFile(size, a->offset, a->length)) return 1;
  const unsigned char* at = text + a->offset;
  ArticleFrame frame;
  FrameFromBytes(at, static_cast<size_t>(a->offset), static_cast<size_t>(size - a->offset), &frame);
  frame.afterCount = static_cast<size_t>(std::min<int64_t>(SEPARATOR_LENGTH, size - a->offset - a->length));
  memcpy(frame.after, at + a->length, frame.afterCount);
  if (!FrameIsRight(frame, size, format, a->offset, a->length)) return 1;
  if (SubjectMatters(a)) {
    char subject[HEADER_TEXT_SIZE];
    ReadHeadersFrom(reinterpret_cast<const char*>(at), static_cast<size_t>(a->length), true, subject, nullptr, false);
    if (!SubjectIsRight(subject, a)) return 1;
  }
  SeparatedCheck check = {};
  if (DosWrite(kSeparator, SEPARATOR_LENGTH, out) != SEPARATOR_LENGTH ||
      !WriteChecked(out, at, static_cast<size_t>(a->length), &check) ||
      DosWrite(kSeparator, SEPARATOR_LENGTH, out) != SEPARATOR_LENGTH)
    return -2;
  return ReadsBackWhole(&check) ? 0 : 2;
}

int CheckArticlePlace(const ArticleEntry* article) {
  if (Store.textFile == nullptr || article == nullptr) return -1;
  if (Store.area == AreaReplies) {
    return article->offset >= 0 && article->length <= Store.textSize - article->offset ? 0 : -1;
  }
  return PlaceLooksRight(Store.textFile, Store.textSize, Store.textFormat, article) ? 0 : -1;
}

namespace {

// True when the bytes of article a hold the start of another article, as the
// indexer would find it: an envelope or Path line with header lines after it,
// or a separator run after the first line.
bool HoldsAnotherArticle(DosFile* file, int format, const ArticleEntry* a) {
  static unsigned char buffer[CHECK_BUFFER_SIZE];
  if (DosSeek(file, a->offset, SEEK_SET) != 0) return true;
  const char* marker = format == TEXT_MAILBOX ? "\nFrom " : format == TEXT_BARE_NEWS ? "\nPath: " : nullptr;
  size_t markerLength = marker != nullptr ? strlen(marker) : 0;
  SeparatedCheck check = {};
  size_t carried = 0;
  int64_t bufferAt = a->offset;  // the file offset of buffer[0]
  for (int64_t due = a->length; due > 0;) {
    size_t room = CHECK_BUFFER_SIZE - carried;
    size_t want = due < static_cast<int64_t>(room) ? static_cast<size_t>(due) : room;
    if (DosRead(buffer + carried, want, file) != want) return true;
    due -= static_cast<int64_t>(want);
    if (IsSeparated(format)) {
      CheckSeparatedPiece(&check, buffer, want);
      continue;
    }
    size_t n = carried + want;
    for (size_t i = 0; marker != nullptr && i + markerLength <= n; i++) {
      if (memcmp(buffer + i, marker, markerLength) != 0) continue;
      int64_t at = bufferAt + static_cast<int64_t>(i) + 1;
      if (ArticleStartsInFile(file, at, format)) return true;
      if (DosSeek(file, bufferAt + static_cast<int64_t>(n), SEEK_SET) != 0) return true;
    }
    carried = marker != nullptr && n >= markerLength - 1 ? markerLength - 1 : 0;
    memmove(buffer, buffer + n - carried, carried);
    bufferAt += static_cast<int64_t>(n - carried);
  }
  return IsSeparated(format) && !ReadsBackWhole(&check);
}

}  // namespace

// The proof runs over the articles sorted by offset.
int VerifyText(DosFile* file, int64_t size, int format, int32_t groupBegin, int32_t groupEnd, bool deletedOnly) {
  int32_t count = 0;
  for (int32_t g = groupBegin; g < groupEnd; g++) count += Store.groups[g].count;
  auto* order = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(count > 0 ? count : 1)));
  int32_t n = 0;
  for (int32_t g = groupBegin; g < groupEnd; g++)
    for (int32_t i = Store.groups[g].first; i < Store.groups[g].first + Store.groups[g].count; i++) order[n++] = i;
  std::sort(order, order + n, [](int32_t x, int32_t y) { return Store.articles[x].offset < Store.articles[y].offset; });
  bool separated = IsSeparated(format), tail = false;
  int64_t gap = separated ? 2 * SEPARATOR_LENGTH : 0;
  int64_t expected = separated ? SEPARATOR_LENGTH : 0;
  int verdict = 0;
  for (int32_t k = 0; k < n && verdict == 0; k++) {
    const ArticleEntry* a = &Store.articles[order[k]];
    // The appended tail begins right after the last closing separator line;
    // from there on articles follow each other without separators.
    if (separated && !tail && k > 0 && TailFormat(format) >= 0 && a->offset == expected - SEPARATOR_LENGTH) {
      tail = true;
      gap = 0;
      expected -= SEPARATOR_LENGTH;
    }
    // With deletedOnly the kept articles' places are checked as they are copied.
    bool placed = !deletedOnly || IsDeleted(a) ? PlaceLooksRight(file, size, format, a) : true;
    int own = tail ? TailFormat(format) : format;
    // An article of an rnews batch follows its batch line and is as long as
    // the line says, whatever Path lines its body holds.
    bool counted = own == TEXT_BARE_NEWS && a->offset > expected && IsBatchLine(file, expected, a->offset);
    if (counted) expected = a->offset;
    bool tiles = Store.area != AreaNews ||
                 (a->offset == expected && (!IsDeleted(a) || counted || !HoldsAnotherArticle(file, own, a)));
    if (!placed || !tiles) verdict = 1;
    if (Store.area == AreaNews || a->offset + a->length + gap > expected) expected = a->offset + a->length + gap;
  }
  MemFree(order);
  if (verdict != 0 || n == 0) return verdict;
  int64_t end = expected - gap + (separated && !tail ? SEPARATOR_LENGTH : 0);
  if (end > size) return 1;
  return end < size ? 2 : 0;
}
