// Carried marks: the reader's marks (read, filed, own message) that the
// previous incoming.tva holds, given back to the articles of this run that
// stand at the same offset with the same length and subject in the same
// text file. Between reader saves a spool file is only appended to, so those
// are the same articles. A missing, damaged or stale previous index carries
// no marks; it never stops the run. Also says where the last article the
// previous index listed in each text file starts: what stands before it was
// indexed, and so converted to CR LF, already.
#include "indexer/marks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "indexer/exit.h"
#include "indexer/spool.h"
#include "kit/mem.h"
#include "store/names.h"
#include "store/records.h"

namespace {

enum { CARRIED_FLAGS = ARTICLE_READ | ARTICLE_FILED | ARTICLE_OWN };
enum { TVA_CHUNK = 1 << 20 };

struct CarriedMark {
  int64_t offset;
  int64_t length;
  uint64_t subjectHash;
  uint64_t groupHash;  // news: the group's name, which sets overlapping regions apart; mail: 0
  bool mail;
  bool used;  // given to an article of this run already
  unsigned char flags;
};

struct MarkTable {
  CarriedMark* marks;
  size_t count;
  size_t capacity;
  int64_t lastStart[2];  // [0] news, [1] mail: start of the last article listed
};

MarkTable Carried;

// A previous index that is there but cannot be read is worth a line: its
// marks are lost with this run.
void WarnUnreadable(const char* path) {
  fprintf(stderr, "Warning: cannot read %s; read and filed marks are not carried.\n\r", path);
}

uint64_t TextHash64(const char* text) {
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) h = (h ^ *p) * 1099511628211ull;
  return h;
}

// One group line of the previous incoming.tvg.
struct PreviousGroup {
  int32_t count;
  bool mail;
  uint64_t nameHash;  // 0 for mail groups
};

// Group lines of the previous incoming.tvg, in file order. 0, or -1 when
// there is none to trust.
int ReadPreviousGroups(PreviousGroup** previous, int32_t* groups) {
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, kGroupIndexName);
  DosFile* tvg = DosOpen(path, "rb");
  if (!tvg) {
    if (DosIsFile(path)) WarnUnreadable(path);
    return -1;
  }
  long n = 0;
  int type = 0;
  char *name = nullptr, *file = nullptr;
  int result = ReadGroupLine(tvg, 0, &n, &type, &name, &file) == 0 && n <= MAX_GROUP_COUNT ? 0 : -1;
  if (result == 0) {
    *previous = static_cast<PreviousGroup*>(MemAlloc(sizeof(PreviousGroup) * static_cast<size_t>(n)));
    *groups = static_cast<int32_t>(n);
  }
  for (long g = 0; result == 0 && g < n; g++) {
    long count = 0;
    if (ReadGroupLine(tvg, 1, &count, &type, &name, &file) != 0 || !file || strcmp(file, "incoming") != 0 ||
        count > MAX_GROUP_COUNT)
      result = -1;
    else
      (*previous)[g] = {static_cast<int32_t>(count), (type & GROUP_MAIL) != 0,
                        (type & GROUP_MAIL) ? 0 : TextHash64(name)};
  }
  if (DosError(tvg)) {
    WarnUnreadable(path);
    result = -1;
  }
  DosClose(tvg);
  return result;
}

void KeepMark(const PreviousGroup* group, int64_t offset, int64_t length, const char* subject, int flags) {
  bool mail = group->mail;
  int64_t* last = &Carried.lastStart[mail ? 1 : 0];
  if (offset > *last) *last = offset;
  if (!(flags & CARRIED_FLAGS)) return;
  if (Carried.count == Carried.capacity) {
    Carried.capacity = Carried.capacity ? Carried.capacity * 2 : 256;
    Carried.marks = static_cast<CarriedMark*>(MemRealloc(Carried.marks, sizeof(CarriedMark) * Carried.capacity));
  }
  Carried.marks[Carried.count++] = {offset,
                                    length,
                                    TextHash64(subject),
                                    group->nameHash,
                                    mail,
                                    false,
                                    static_cast<unsigned char>(flags & CARRIED_FLAGS)};
}

// End of the last whole record (three lines) in buf[0 .. n), or 0.
size_t WholeRecords(const char* buf, size_t n) {
  size_t end = 0, lines = 0;
  for (const char* p = buf; (p = static_cast<const char*>(memchr(p, '\n', n - static_cast<size_t>(p - buf))));) {
    p++;
    if (++lines % 3 == 0) end = static_cast<size_t>(p - buf);
  }
  return end;
}

// The records of the previous incoming.tva, group by group. 0 when every
// group's records were there and sound; -1 otherwise.
int ReadPreviousRecords(const PreviousGroup* previous, int32_t groups) {
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, kArticleIndexName);
  DosFile* tva = DosOpen(path, "rb");
  if (!tva) {
    if (DosIsFile(path)) WarnUnreadable(path);
    return -1;
  }
  char* buf = static_cast<char*>(MemAlloc(TVA_CHUNK + 1));
  size_t held = 0;
  int32_t g = 0, inGroup = 0;
  int result = 0;
  bool atEnd = false;
  while (result == 0 && !atEnd) {
    size_t got = DosRead(buf + held, TVA_CHUNK - held, tva);
    atEnd = got < TVA_CHUNK - held;
    held += got;
    size_t whole = atEnd ? held : WholeRecords(buf, held);
    if (whole == 0 && !atEnd) result = -1;  // a record longer than the chunk: not ours
    IndexBlock block = {buf, buf + whole};
    char saved = buf[whole];
    char *subject, *author;
    int64_t length, offset;
    int flags;
    while (result == 0 && block.at < block.end) {
      if (TakeArticleRecord(&block, &subject, &author, &length, &flags, &offset) != 0) result = -1;
      while (result == 0 && g < groups && inGroup == previous[g].count) g++, inGroup = 0;
      if (result != 0 || g == groups)
        result = -1;
      else
        KeepMark(&previous[g], offset, length, subject, flags), inGroup++;
    }
    buf[whole] = saved;
    memmove(buf, buf + whole, held - whole);
    held -= whole;
  }
  while (result == 0 && g < groups && inGroup == previous[g].count) g++, inGroup = 0;
  if (DosError(tva)) WarnUnreadable(path);
  if (g != groups || DosError(tva)) result = -1;
  MemFree(buf);
  DosClose(tva);
  return result;
}

bool MarkBefore(const CarriedMark& a, const CarriedMark& b) {
  return a.mail != b.mail ? a.mail < b.mail : a.offset < b.offset;
}

}  // namespace

void LoadCarriedMarks() {
  ReleaseCarriedMarks();
  PreviousGroup* previous = nullptr;
  int32_t groups = 0;
  int result = ReadPreviousGroups(&previous, &groups);
  if (result == 0) result = ReadPreviousRecords(previous, groups);
  MemFree(previous);
  if (result != 0) {
    ReleaseCarriedMarks();
    return;
  }
  std::stable_sort(Carried.marks, Carried.marks + Carried.count, MarkBefore);
}

int64_t LastIndexedStart(bool mail) { return Carried.lastStart[mail ? 1 : 0]; }

// Each mark goes to one article. Where news groups overlap, the index lists
// an article once per group: the group's name tells the records apart.
int CarriedFlags(bool mail, const char* group, int64_t offset, int64_t length, const char* subject) {
  CarriedMark key = {offset, 0, 0, 0, mail, false, 0};
  CarriedMark* end = Carried.marks + Carried.count;
  CarriedMark* m = std::lower_bound(Carried.marks, end, key, MarkBefore);
  if (m == end || m->mail != mail || m->offset != offset) return 0;
  uint64_t hash = TextHash64(subject), groupHash = mail ? 0 : TextHash64(group);
  for (; m != end && m->mail == mail && m->offset == offset; m++) {
    if (m->used || m->length != length || m->subjectHash != hash || m->groupHash != groupHash) continue;
    m->used = true;
    return m->flags;
  }
  return 0;
}

void ReleaseCarriedMarks() {
  MemFree(Carried.marks);
  Carried = MarkTable{};
}
