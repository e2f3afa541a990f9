// Group order and the index files: the news groups sorted by name, and
// incoming.tva and incoming.tvg written from the group table. Every file the
// indexer replaces goes through a temporary file in the spool directory that
// is committed and closed before it takes the target's name in one step, so a
// failure or crash leaves the old file or the new one, and no temporary file
// stays behind after a reported failure.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "indexer/indexer.h"
#include "store/records.h"

namespace {

// The replacements in progress, so that an exit on any path (out of memory
// included) removes their temporary files.
enum { MAX_ACTIVE = 8 };
ReplacementFile* Active[MAX_ACTIVE];

void Track(ReplacementFile* file)
{
  for (auto& slot : Active)
    if (!slot) {
      slot = file;
      return;
    }
}

void Untrack(ReplacementFile* file)
{
  for (auto& slot : Active)
    if (slot == file) slot = nullptr;
}

bool GroupNameBefore(const SpoolGroup& a, const SpoolGroup& b)
{
  int c = strcmp(a.name, b.name);
  return c != 0 ? c < 0 : a.startOffset < b.startOffset;
}

// The number of the group's articles that the index will list.
int64_t ArticlesToWrite(const SpoolGroup* group, bool skipKilled)
{
  int64_t n = 0;
  const SpoolArticle* article = group->list;
  for (int32_t i = 0; i < group->articleCount && article; i++, article = article->next)
    if (!skipKilled || !(article->flags & ARTICLE_DELETED)) n++;
  return n;
}

// A count line holds five digits, so a larger group cannot be written.
void RefuseOversizedGroups(bool skipKilled)
{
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
// number written. Returns the number of groups with articles.
int32_t WriteArticleRecords(DosFile* tva, bool skipKilled)
{
  int32_t groups = 0;
  for (int32_t g = 0; g < Groups.count; g++) {
    SpoolGroup* group = &Groups.entries[g];
    int32_t written = 0;
    const SpoolArticle* article = group->list;
    for (int32_t i = 0; i < group->articleCount && article; i++, article = article->next) {
      if (skipKilled && (article->flags & ARTICLE_DELETED)) continue;
      WriteArticleRecord(tva, article->subject, article->author, article->length, article->flags, article->offset);
      written++;
    }
    group->articleCount = written;
    if (written > 0) groups++;
    if (DosError(tva)) break;
  }
  return groups;
}

void WriteGroupLines(DosFile* tvg, int32_t groups)
{
  WriteGroupCount(tvg, groups);
  for (int32_t g = 0; g < Groups.count && !DosError(tvg); g++) {
    const SpoolGroup& group = Groups.entries[g];
    if (group.articleCount > 0) WriteGroupLine(tvg, group.articleCount, group.type, group.name, "incoming");
  }
}

}  // namespace

int BeginReplacement(ReplacementFile* file, const char* targetName, const char* tempName)
{
  SpoolFilePath(file->target, targetName);
  SpoolFilePath(file->temp, tempName);
  file->file = DosOpen(file->temp, "wb");
  if (!file->file) return -1;
  Track(file);
  return 0;
}

int FinishReplacement(ReplacementFile* file)
{
  if (!file->file) return 0;
  bool ok = !DosError(file->file) && DosCommit(file->file) == 0;
  if (DosClose(file->file) != 0) ok = false;
  file->file = nullptr;
  if (ok) return 0;
  DosRemove(file->temp);
  file->temp[0] = '\0';
  Untrack(file);
  return -1;
}

int CommitReplacement(ReplacementFile* file)
{
  if (file->temp[0] == '\0') return 0;
  int result = DosReplace(file->temp, file->target);
  if (result != 0) DosRemove(file->temp);
  file->temp[0] = '\0';
  Untrack(file);
  return result;
}

void AbandonReplacement(ReplacementFile* file)
{
  if (file->file) DosClose(file->file);
  file->file = nullptr;
  if (file->temp[0] != '\0') DosRemove(file->temp);
  file->temp[0] = '\0';
  Untrack(file);
}

void AbandonAllReplacements(int)
{
  for (auto& slot : Active)
    if (slot) AbandonReplacement(slot);
}

void SortGroups()
{
  if (!Spool.news || Groups.count - Groups.mailGroupCount < 2) return;
  std::sort(Groups.entries + Groups.mailGroupCount, Groups.entries + Groups.count, GroupNameBefore);
}

int PrepareIndexFiles(bool skipKilled, ReplacementFile* tva, ReplacementFile* tvg, const char** message)
{
  *tva = ReplacementFile{};
  *tvg = ReplacementFile{};
  if (BeginReplacement(tva, "incoming.tva", "incoming.xxa") != 0) {
    *message = "Cannot create .tva file";
    AbandonReplacement(tva);
    return -1;
  }
  int32_t groups = WriteArticleRecords(tva->file, skipKilled);
  if (FinishReplacement(tva) != 0) {
    *message = "Error writing .tva file";
    return -1;
  }
  if (BeginReplacement(tvg, "incoming.tvg", "incoming.xxg") != 0) {
    *message = "Cannot create .tvg file";
    AbandonReplacement(tvg);
    AbandonReplacement(tva);
    return -1;
  }
  WriteGroupLines(tvg->file, groups);
  if (FinishReplacement(tvg) != 0) {
    *message = "Error writing .tvg file";
    AbandonReplacement(tva);
    return -1;
  }
  return 0;
}

int CommitIndexFiles(ReplacementFile* tva, ReplacementFile* tvg, const char** message)
{
  if (CommitReplacement(tva) != 0) {
    *message = "Cannot replace .tva file";
    AbandonReplacement(tvg);
    return -1;
  }
  if (CommitReplacement(tvg) != 0) {
    *message = "Cannot replace .tvg file";
    return -1;
  }
  return 0;
}

int WriteIndexFiles(bool skipKilled)
{
  RefuseOversizedGroups(skipKilled);
  ReplacementFile tva, tvg;
  const char* message = nullptr;
  if (PrepareIndexFiles(skipKilled, &tva, &tvg, &message) != 0 || CommitIndexFiles(&tva, &tvg, &message) != 0)
    IndexerExit(message, -1);
  return 0;
}
