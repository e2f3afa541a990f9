// Writer and reader of incoming.idx lines (see newsindex.h).
#include "store/newsindex.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads one line into line (at most NEWS_INDEX_LINE_SIZE - 1 characters, the
// line end left out). Returns the line's length with its line end, 0 at the
// end of the stream.
size_t ReadIndexLine(DosFile* stream, char* line) {
  size_t length = 0, kept = 0;
  int c;
  while ((c = DosGetc(stream)) != EOF) {
    length++;
    if (c == '\n') break;
    if (c == '\r') {
      int next = DosGetc(stream);
      if (next == '\n')
        length++;
      else if (next != EOF)
        DosSeek(stream, -1, SEEK_CUR);
      break;
    }
    if (kept < NEWS_INDEX_LINE_SIZE - 1) line[kept++] = static_cast<char>(c);
  }
  line[kept] = '\0';
  return length;
}

}  // namespace

int WriteNewsIndexEntry(DosFile* stream, int64_t offset, const char* name) {
  return DosPrintf(stream, "N %08" PRId64 " %s\r\n", offset, name) < 0 ? -1 : 0;
}

// The offset from column 2; the name after the blank that follows it (column
// 11 for the usual 8 digits; wider offsets push it right).
int ReadNewsIndexEntry(DosFile* stream, NewsIndexEntry* entry) {
  char line[NEWS_INDEX_LINE_SIZE];
  if (ReadIndexLine(stream, line) < NEWS_INDEX_LINE_MIN) return 0;
  char* digitsEnd = nullptr;
  int64_t offset = strtoll(line + 2, &digitsEnd, 10);
  entry->letter = line[0];
  entry->offset = offset < 0 ? INT64_MAX : offset;
  size_t text = strlen(line);
  const char* name = digitsEnd > line + 10 ? digitsEnd : line + (text < 10 ? text : 10);
  if (*name != '\0') name++;
  snprintf(entry->name, sizeof entry->name, "%s", name);
  return 1;
}
