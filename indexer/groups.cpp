// The group table of the run: one mail group (the inbox) and the news groups
// of incoming.idx, or one "News" group for bare news; each group's end in its
// file, the groups left empty removed, and the table freed.
#include "indexer/groups.h"

#include <cstdio>
#include <cstring>

#include "indexer/exit.h"
#include "indexer/pool.h"
#include "indexer/scan.h"
#include "indexer/thread.h"
#include "indexer/write.h"
#include "kit/mem.h"
#include "store/names.h"
#include "store/newsindex.h"
#include "store/lines.h"
#include "store/records.h"

// The size comes from what the scan recorded, not from the file as it stands now. Any stream other
// than Spool.mail gets the news size.
int64_t SpoolFileSize(DosFile* stream) { return stream == Spool.mail ? ScannedMail.size : ScannedNews.size; }

// Bare news counts as one group and the index is not consulted. Otherwise each index entry counts,
// even one with an unknown letter, which only draws a warning: mail plus three entries gives 4.
int32_t CountGroups() {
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
  // BuildGroupTable reads the same stream next and must start at the first entry.
  DosRewind(Spool.index);
  return n;
}

// Positions 0 to Groups.count are accepted, the last one appending. Both the reallocation and the
// shift can move entries, so a SpoolGroup pointer taken before the call must not be used after it.
int AddGroup(int32_t position, bool grow, const char* name, int type, int64_t startOffset) {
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
  // Zeroing leaves articleCount at 0, so RemoveEmptyGroups drops the group unless articles are
  // counted into it later.
  memset(group, 0, sizeof *group);
  group->name = MemStrDup(name);
  group->type = type;
  group->startOffset = startOffset;
  Groups.count++;
  return 0;
}

// Where the first article of a mail file in separator format starts: after
// its first line, the separator line (six bytes when it is well formed).
int64_t FirstSeparatedArticle(DosFile* stream) {
  char line[64];
  int64_t at = DosTell(stream);
  size_t n = DosSeek(stream, 0, SEEK_SET) == 0 ? ReadLinePiece(stream, line, sizeof line) : 0;
  DosSeek(stream, at, SEEK_SET);
  // A failed seek, an empty file or a first line too long for the buffer falls back to
  // SEPARATOR_LENGTH.
  return n > 0 && line[n - 1] == '\n' ? static_cast<int64_t>(n) : static_cast<int64_t>(SEPARATOR_LENGTH);
}

int BuildGroupTable() {
  int32_t n = CountGroups();
  if (n < 1) IndexerExit("No groups!?", -2);
  Groups.entries = static_cast<SpoolGroup*>(MemAlloc(sizeof(SpoolGroup) * n));
  Groups.capacity = n;
  Groups.count = 0;
  // Mail goes in first because GroupEnd takes the entries from mailGroupCount on as the news
  // groups.
  if (Spool.mail) {
    AddGroup(0, false, Indexer.inboxName, GROUP_MAIL, Spool.mailIsMailbox ? 0 : FirstSeparatedArticle(Spool.mail));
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

// The end is the nearest larger start among the news groups, in whatever order they stand. With
// starts 0, 500, 500 and 900 in a 1200-byte file, both groups at 500 end at 900 and the last at
// 1200.
int64_t GroupEnd(DosFile* stream, int32_t group) {
  int64_t size = SpoolFileSize(stream);
  if (stream == Spool.mail) return size;
  int64_t start = Groups.entries[group].startOffset;
  int64_t end = size;
  for (int32_t i = Groups.mailGroupCount; i < Groups.count; i++) {
    int64_t other = Groups.entries[i].startOffset;
    if (i != group && other > start && other < end) end = other;
  }
  return end;
}

void RemoveEmptyGroups() {
  // The loop compares against the original mail count, since mailGroupCount shrinks as it goes.
  // With two empty mail groups, the lowered count would miss the second.
  int32_t kept = 0, mailGroups = Groups.mailGroupCount;
  for (int32_t i = 0; i < Groups.count; i++) {
    SpoolGroup* group = &Groups.entries[i];
    if (group->articleCount > 0) {
      // The copy takes over the name and thread data; the old slot is overwritten or falls beyond
      // the new count, so nothing is freed twice.
      Groups.entries[kept++] = *group;
      continue;
    }
    if (i < mailGroups) Groups.mailGroupCount--;
    ThreadRelease(group);
    MemFree(group->name);
  }
  Groups.count = kept;
}

void ReleaseGroups() {
  for (int32_t i = 0; i < Groups.count; i++) {
    ThreadRelease(&Groups.entries[i]);
    MemFree(Groups.entries[i].name);
  }
  MemFree(Groups.entries);
  // The reset leaves no stale pointers, so a later call finds zero groups to release.
  Groups = GroupTable{};
  PoolRelease();
}
