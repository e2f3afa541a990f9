// The replies area: the outgoing files queued in the spool directory, loaded
// into the group store as "Mail replies", "News replies" and "Sent replies",
// one entry per file. Entries marked deleted lose their files when the store
// is released (FreeArticles); "Del. replies" removes the whole queue.

#include "reader/shell/replies.h"

#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "reader/shell/settings.h"
#include "reader/shell/utils.h"
#include "store/records.h"

namespace {

enum { SUBJECT_LINE_SIZE = 80 };  // the first line, up to 79 characters

struct ReplyGroup {
  int kind;
  int pathKind;
  const char* name;
  int flags;
};

const ReplyGroup kReplyGroups[] = {
    {REPLIES_MAIL, PATH_MAIL_REPLIES, "Mail replies", GROUP_MAIL},
    {REPLIES_NEWS, PATH_NEWS_REPLIES, "News replies", GROUP_NEWS},
    {REPLIES_SENT, PATH_SENT_REPLIES, "Sent replies", GROUP_MAIL},
};

// The subject of a reply: its first line after the first blank (the whole
// line when it has none), or "[file error]" when the file cannot be read.
char* ReplyFileSubject(const char* path) {
  DosFile* file = DosOpen(path, "rt");
  if (file == nullptr) return MemStrDup("[file error]");
  char line[SUBJECT_LINE_SIZE] = "";
  if (DosGets(line, sizeof line, file) == nullptr) line[0] = '\0';
  DosClose(file);
  line[strcspn(line, "\r\n")] = '\0';
  const char* blank = strchr(line, ' ');
  return MemStrDup(blank != nullptr ? blank + 1 : line);
}

// Fills the entries of articles from position first on with the files of one kind, at most
// limit of them. Returns the number filled.
int32_t FillReplyGroup(const ReplyGroup* kind, ArticleEntry* articles, int32_t first, int32_t limit) {
  char pattern[PATH_SIZE];
  SpoolPath(pattern, AreaReplies, kind->pathKind, nullptr);
  FindPathRecord record;
  int32_t filled = 0;
  for (int found = FindFirstPath(pattern, &record, DOS_ATTR_ARCHIVE); found == 0 && filled < limit;
       found = FindNextPath(&record)) {
    ArticleEntry* a = &articles[first + filled];
    a->subject = ReplyFileSubject(record.path);
    a->author = MemStrDup(record.find.name);
    a->length = record.find.size;
    a->offset = 0;
    a->flags = 0;
    filled++;
    if ((first + filled) % 10 == 0) ProgressAdvance(first + filled);
  }
  return filled;
}

}  // namespace

int CountReplies(int kind) {
  char pattern[PATH_SIZE];
  SpoolPath(pattern, AreaReplies, kReplyGroups[kind].pathKind, nullptr);
  FindPathRecord record;
  if (pattern[0] == '\0' || FindFirstPath(pattern, &record, DOS_ATTR_ARCHIVE) != 0) return 0;
  int count = 1;
  while (FindNextPath(&record) == 0) count++;
  return count;
}

int LoadReplies(ReplyTables* tables, char* message) {
  int32_t counts[3];
  int32_t total = 0, kinds = 0;
  for (int kind = 0; kind < 3; kind++) {
    total += counts[kind] = CountReplies(kind);
    if (counts[kind] > 0) kinds++;
  }
  if (kinds == 0) {
    snprintf(message, STORE_MESSAGE_SIZE, "There are no replies.");
    return -2;
  }
  ProgressBegin("Loading ...", total - 1);
  GroupEntry* groups = static_cast<GroupEntry*>(MemAlloc(sizeof(GroupEntry) * static_cast<size_t>(kinds)));
  memset(groups, 0, sizeof(GroupEntry) * static_cast<size_t>(kinds));
  ArticleEntry* articles = static_cast<ArticleEntry*>(MemAlloc(sizeof(ArticleEntry) * static_cast<size_t>(total)));
  memset(articles, 0, sizeof(ArticleEntry) * static_cast<size_t>(total));

  // Files removed between the two searches leave their groups shorter.
  int32_t groupCount = 0, position = 0;
  for (int kind = 0; kind < 3; kind++) {
    if (counts[kind] == 0) continue;
    int32_t filled = FillReplyGroup(&kReplyGroups[kind], articles, position, counts[kind]);
    if (filled == 0) continue;
    GroupEntry* group = &groups[groupCount++];
    group->name = MemStrDup(kReplyGroups[kind].name);
    group->file = nullptr;
    group->flags = kReplyGroups[kind].flags;
    group->first = position;
    group->count = filled;
    position += filled;
  }
  ProgressEnd();
  if (groupCount == 0) {  // every file went away: no entry holds a text
    MemFree(groups);
    MemFree(articles);
    snprintf(message, STORE_MESSAGE_SIZE, "There are no replies.");
    return -2;
  }
  *tables = {groups, groupCount, kinds, articles, position, total};
  return 0;
}

void DeleteAllReplies() {
  char pattern[PATH_SIZE];
  SpoolPath(pattern, AreaReplies, PATH_ALL_REPLIES, nullptr);
  FindPathRecord record;
  if (FindFirstPath(pattern, &record, DOS_ATTR_ARCHIVE) != 0) return;
  if (!AskYesNo("Delete all replies in your spool directory?")) return;
  do DosRemove(record.path);
  while (FindNextPath(&record) == 0);
}
