// Group order and the index files: the news groups sorted by name, and
// incoming.tva and incoming.tvg written from the group table. Every file the
// indexer replaces goes through a temporary file in the spool directory
// (store/replace.h); files that change together are committed as one set
// through the journal incoming.xxj, which the next run finishes when this one
// stops part way.
#include "indexer/write.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "indexer/exit.h"
#include "indexer/spool.h"
#include "store/names.h"
#include "store/records.h"
#include "store/replace.h"

namespace {

bool GroupNameBefore(const SpoolGroup& a, const SpoolGroup& b) {
  int c = strcmp(a.name, b.name);
  return c != 0 ? c < 0 : a.startOffset < b.startOffset;
}

// The number of the group's articles that the index will list.
int64_t ArticlesToWrite(const SpoolGroup* group, bool skipKilled) {
  int64_t n = 0;
  const SpoolArticle* article = group->list;
  for (int32_t i = 0; i < group->articleCount && article; i++, article = article->next)
    if (!skipKilled || !(article->flags & ARTICLE_DELETED)) n++;
  return n;
}

// A count line holds five digits, so a larger group cannot be written.
void RefuseOversizedGroups(bool skipKilled) {
  for (int32_t g = 0; g < Groups.count; g++) {
    const SpoolGroup* group = &Groups.entries[g];
    int64_t n = skipKilled ? ArticlesToWrite(group, skipKilled) : group->articleCount;
    if (n <= MAX_GROUP_COUNT) continue;
    fprintf(stderr, "\r\nGroup %s has %lld articles; a group can hold at most %d.\r\n", group->name,
            static_cast<long long>(n), MAX_GROUP_COUNT);
    IndexerExit("Too many articles in one group; no index written", -1);
  }
}

// Writes the records of every group and sets each group's count to the
// number written; skipKilled[0] leaves out the mail groups' killed articles,
// skipKilled[1] the news groups'. Returns the number of groups with articles.
int32_t WriteArticleRecords(DosFile* tva, const bool skipKilled[2]) {
  int32_t groups = 0;
  for (int32_t g = 0; g < Groups.count; g++) {
    SpoolGroup* group = &Groups.entries[g];
    bool skip = skipKilled[g < Groups.mailGroupCount ? 0 : 1];
    int32_t written = 0;
    const SpoolArticle* article = group->list;
    for (int32_t i = 0; i < group->articleCount && article; i++, article = article->next) {
      // The list runs all over the arena: ask two articles ahead.
      if (const SpoolArticle* next = article->next) {
        __builtin_prefetch(next->next);
        __builtin_prefetch(next->subject);
      }
      if (skip && (article->flags & ARTICLE_DELETED)) continue;
      WriteArticleRecord(tva, article->subject, article->author, article->length, article->flags, article->offset);
      written++;
    }
    group->articleCount = written;
    if (written > 0) groups++;
    if (DosError(tva)) break;
  }
  return groups;
}

void WriteGroupLines(DosFile* tvg, int32_t groups) {
  WriteGroupCount(tvg, groups);
  for (int32_t g = 0; g < Groups.count && !DosError(tvg); g++) {
    const SpoolGroup& group = Groups.entries[g];
    if (group.articleCount > 0) WriteGroupLine(tvg, group.articleCount, group.type, group.name, "incoming");
  }
}

}  // namespace

int BeginSpoolReplacement(ReplacementFile* file, const char* targetName, const char* tempName) {
  char target[INDEXER_PATH_SIZE], temp[INDEXER_PATH_SIZE];
  SpoolFilePath(target, targetName);
  SpoolFilePath(temp, tempName);
  if (BeginReplacement(file, target, temp) == 0) return 0;
  snprintf(file->temp, sizeof file->temp, "%s", temp);  // for the caller's message only
  return -1;
}

void SortGroups() {
  if (!Spool.news || Groups.count - Groups.mailGroupCount < 2) return;
  std::sort(Groups.entries + Groups.mailGroupCount, Groups.entries + Groups.count, GroupNameBefore);
}

int PrepareIndexFiles(const bool skipKilled[2], ReplacementFile* tva, ReplacementFile* tvg, const char** message) {
  *tva = ReplacementFile{};
  *tvg = ReplacementFile{};
  if (BeginSpoolReplacement(tva, kArticleIndexName, kIndexerArticleTemp) != 0) {
    *message = "Cannot create .tva file";
    AbandonReplacement(tva);
    return -1;
  }
  int32_t groups = WriteArticleRecords(tva->file, skipKilled);
  if (FinishReplacement(tva) != 0) {
    *message = "Cannot create .tva file";
    return -1;
  }
  if (BeginSpoolReplacement(tvg, kGroupIndexName, kIndexerGroupTemp) != 0) {
    *message = "Cannot create .tvg file";
    AbandonReplacement(tvg);
    AbandonReplacement(tva);
    return -1;
  }
  WriteGroupLines(tvg->file, groups);
  if (FinishReplacement(tvg) != 0) {
    *message = "Cannot create .tvg file";
    AbandonReplacement(tva);
    return -1;
  }
  return 0;
}

int CommitSpoolSet(ReplacementSet* set, const char** message) {
  char journal[INDEXER_PATH_SIZE], failed[REPLACE_PATH_SIZE];
  SpoolFilePath(journal, kIndexerJournalName);
  int result = CommitSet(set, journal, failed, sizeof failed);
  if (result == 0) return 0;
  if (result == -2)
    fprintf(stderr, "\r\nSome spool files were replaced; the next run of tvkix finishes the change.\r\n");
  static char text[REPLACE_PATH_SIZE + 32];
  const char* name = failed;
  for (const char* p = failed; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  if (result == -1 || strcmp(name, kArticleIndexName) == 0)
    *message = "Cannot create .tva file";
  else if (strcmp(name, kGroupIndexName) == 0)
    *message = "Cannot create .tvg file";
  else {
    snprintf(text, sizeof text, "Cannot create %s", failed);
    *message = text;
  }
  return result;
}

void FinishEarlierRuns() {
  // The reader's journal first: its save came before this run.
  const char* journals[] = {kReaderNewsJournalName, kIndexerJournalName};
  for (const char* name : journals) {
    char journal[INDEXER_PATH_SIZE], failed[REPLACE_PATH_SIZE];
    SpoolFilePath(journal, name);
    if (FinishPendingSet(journal, failed, sizeof failed) == 0) continue;
    fprintf(stderr, "\r\nCannot finish replacing %s, begun by an earlier run\r\n", failed[0] ? failed : journal);
    IndexerExit("Cannot read the spool files", -1);
  }
  char pattern[INDEXER_PATH_SIZE];
  SpoolFilePath(pattern, kIndexerTemps);
  RemoveStaleTemporaries(pattern);
  SpoolFilePath(pattern, kUnixMailTemp);
  RemoveStaleTemporaries(pattern);
}

int WriteIndexFiles(bool skipKilled) {
  RefuseOversizedGroups(skipKilled);
  ReplacementFile tva, tvg;
  const char* message = nullptr;
  const bool skip[2] = {skipKilled, skipKilled};
  if (PrepareIndexFiles(skip, &tva, &tvg, &message) != 0) IndexerExit(message, -1);
  ReplacementSet set = {};
  SetAddReplacement(&set, &tva);
  SetAddReplacement(&set, &tvg);
  if (CommitSpoolSet(&set, &message) != 0) IndexerExit(message, -1);
  return 0;
}
