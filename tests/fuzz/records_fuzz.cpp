// Fuzz target: the index-record readers. The input is read as a group index
// in each mode (incoming.tvg, folders.tvg), as an article index (incoming.tva),
// plainly, into a text pool and in place from the whole file (which must give
// the plain reader's records), and as a news index (incoming.idx); every text
// handed out is checked and freed.
#include <cstring>
#include <string>
#include <vector>

#include "kit/mem.h"
#include "store/newsindex.h"
#include "store/records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char kPath[] = "c:\\spool\\incoming.tvg";

void ReadGroupIndex(int mode) {
  DosFile* f = DosOpen(kPath, "rt");
  if (!f) return;
  long count;
  int type;
  char *name, *base;
  while (ReadGroupLine(f, mode, &count, &type, &name, &base) != -2) {
    if (mode == 0) continue;
    if (!name || count < 1) abort();
    (void)strlen(name);
    if (base) (void)strlen(base);
    if (mode == 2) {
      MemFree(name);
      MemFree(base);
    }
  }
  DosClose(f);
}

void ReadArticleIndex(bool pooled) {
  DosFile* f = DosOpen(kPath, "rt");
  if (!f) return;
  TextPool pool{static_cast<char*>(MemAlloc(512)), 512, 0};
  char *subject, *author;
  int64_t length, offset;
  int flags;
  for (;;) {
    int r = pooled ? ReadArticleRecordInPool(f, &pool, &subject, &author, &length, &flags, &offset)
                   : ReadArticleRecord(f, &subject, &author, &length, &flags, &offset);
    if (r != 0) break;
    if (length < 1 || offset < 0 || flags < 0 || flags > 255) abort();
    (void)strlen(subject);
    (void)strlen(author);
    if (!InTextPool(&pool, subject)) MemFree(subject);
    if (!InTextPool(&pool, author)) MemFree(author);
  }
  MemFree(pool.base);
  DosClose(f);
}

// Records taken in place from the whole file agree with the plain reader's,
// up to the first one it refuses.
void TakeArticleIndex(const uint8_t* data, size_t size) {
  DosFile* f = DosOpen(kPath, "rb");
  if (!f) return;
  std::vector<char> bytes(data, data + size);
  bytes.push_back('x');
  IndexBlock block = {bytes.data(), bytes.data() + size};
  char *subject, *author, *taken, *takenAuthor;
  int64_t length, offset, takenLength, takenOffset;
  int flags, takenFlags;
  for (;;) {
    int r = ReadArticleRecord(f, &subject, &author, &length, &flags, &offset);
    int t = TakeArticleRecord(&block, &taken, &takenAuthor, &takenLength, &takenFlags, &takenOffset);
    if (r == -1) break;
    if ((r == 0) != (t == 0)) abort();
    if (r != 0) break;
    if (strcmp(subject, taken) != 0 || strcmp(author, takenAuthor) != 0 || length != takenLength ||
        flags != takenFlags || offset != takenOffset)
      abort();
    MemFree(subject);
    MemFree(author);
  }
  DosClose(f);
}

void ReadNewsIndex() {
  DosFile* f = DosOpen(kPath, "rb");
  if (!f) return;
  NewsIndexEntry entry;
  while (ReadNewsIndexEntry(f, &entry) == 1) {
    size_t length = strnlen(entry.name, sizeof entry.name);
    if (length == sizeof entry.name || strpbrk(entry.name, "\r\n") || entry.offset < 0) abort();
  }
  DosClose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteHostFile("spool/incoming.tvg", std::string(reinterpret_cast<const char*>(data), size));
  size_t used = MemUsedBytes();
  for (int mode = 0; mode <= 2; mode++) ReadGroupIndex(mode);
  ReadArticleIndex(false);
  ReadArticleIndex(true);
  TakeArticleIndex(data, size);
  ReadNewsIndex();
  if (MemUsedBytes() != used) abort();  // every reader gave back what it took
  return 0;
}
