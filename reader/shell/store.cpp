// The group store: the one loaded area of the reader with its group and
// article tables, the open text file of the current group and the dirty flag.
// This half loads an area from its index files (with the action file's kill
// lines applied to fresh news as the records are taken), opens group texts
// and frees the tables; the save on leaving (compaction and the index files)
// is in store_save.cpp. Only these two files write an area's index files.
//
// Sections: state and messages; loading; group texts; release. Article
// places and the check that an index describes its text are in
// store_places.cpp, the kill lines in store_kills.cpp.

#include "reader/shell/store.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "kit/screen/prompt.h"
#include "reader/shell/replies.h"
#include "reader/shell/settings.h"
#include "reader/shell/store_internal.h"
#include "reader/shell/utils.h"
#include "store/headers.h"
#include "store/records.h"
#include "store/replace.h"

namespace {

GroupStore EmptyStore() {
  GroupStore store;
  memset(&store, 0, sizeof store);
  store.area = -1;
  store.selectedGroup = -1;
  store.currentArticleIndex = -1;
  store.loadedFolder = -1;
  store.textFormat = TEXT_PLAIN;
  return store;
}

}  // namespace

GroupStore Store = EmptyStore();

namespace {

enum { MIN_RECORD_BYTES = 8 };  // "\n\n1 0 0\n": the shortest article record

const char* AreaTitle() {
  if (Store.area == AreaFolders) return "Folders";
  if (Store.area == AreaReplies) return "Replies";
  return "News";
}

}  // namespace

void SetMessage(char* message, const char* format, ...) {
  if (message == nullptr) return;
  va_list args;
  va_start(args, format);
  vsnprintf(message, STORE_MESSAGE_SIZE, format, args);
  va_end(args);
}

const char* FileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; p++)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

bool IsMailGroup(const GroupEntry* group) { return (group->flags & GROUP_MAIL) != 0; }

void GroupRange(int32_t* begin, int32_t* end) {
  if (Store.area == AreaFolders) {
    *begin = Store.loadedFolder;
    *end = Store.loadedFolder < 0 ? Store.loadedFolder : Store.loadedFolder + 1;
  } else {
    *begin = 0;
    *end = Store.groupCount;
  }
}

int32_t MailGroupEnd() {
  int32_t g = 0;
  while (g < Store.groupCount && IsMailGroup(&Store.groups[g])) g++;
  return g;
}

void ResetStore() {
  GroupStore empty = EmptyStore();
  memcpy(empty.rememberedGroup, Store.rememberedGroup, sizeof empty.rememberedGroup);
  Store = empty;
}

void ShowStoreError(const char* text) {
  ShowPromptKeys(nullptr, "OK");
  PromptBox(AreaTitle(), "|%s|", nullptr, "  OK  ", text);
  DrawStandingKeys();
}

char* StoreFilePath(char* buffer, int area, int kind) {
  const char* name = nullptr;
  if (area == AreaFolders) name = Store.currentFolderFile;
  if (area == AreaReplies && Store.currentArticle != nullptr) name = Store.currentArticle->author;
  return SpoolPath(buffer, area, kind, name);
}

DosFile* OpenSpoolFile(int area, int kind, int mode, char* path, char* message) {
  static const char* const kModes[] = {"rb", "rt", "wb", "wt"};
  StoreFilePath(path, area, kind);
  DosFile* file = mode >= 0 && mode <= 3 && path[0] != '\0' ? DosOpen(path, kModes[mode]) : nullptr;
  if (file == nullptr) {
    if (mode <= OPEN_READ_TEXT)
      SetMessage(message, "Error reading from %s!", path);
    else
      SetMessage(message, "Error writing to %s!", path);
  }
  return file;
}

// ---- Loading ---------------------------------------------------------------

namespace {

// The subjects and authors of the loaded article table, in one block: the
// index file itself, read whole, its texts ended in place (one byte more for
// the NUL after a last line without line end).
TextPool ArticleTexts = {nullptr, 0, 0};

void FreeArticleTextPool() {
  MemFree(ArticleTexts.base);
  ArticleTexts = TextPool{nullptr, 0, 0};
}

// A pool left from a table that was dropped without being freed holds no
// text anyone still uses.
void NewArticleTextPool(int64_t indexSize) {
  FreeArticleTextPool();
  if (indexSize <= 0) return;
  ArticleTexts.size = static_cast<size_t>(indexSize) + 1;
  ArticleTexts.base = static_cast<char*>(MemAlloc(ArticleTexts.size));
}

}  // namespace

void FreePooledText(char* text) {
  if (!InTextPool(&ArticleTexts, text)) MemFree(text);
}

namespace {

// True when only blanks and line ends remain in stream.
bool AtCleanEnd(DosFile* stream) {
  int c;
  while ((c = DosGetc(stream)) != EOF)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') return false;
  return !DosError(stream);
}

// A news-area group is a news group (1) or a mail group (2), the mail groups
// first: the save relies on both to tell which text holds an article.
bool TypeFitsOrder(const GroupEntry* group, const GroupEntry* previous) {
  if (group->flags != GROUP_NEWS && group->flags != GROUP_MAIL) return false;
  return previous == nullptr || !(group->flags == GROUP_MAIL && previous->flags == GROUP_NEWS);
}

int ReadGroupEntries(DosFile* stream, long count, char* message) {
  Store.groups = static_cast<GroupEntry*>(MemAlloc(sizeof(GroupEntry) * static_cast<size_t>(count)));
  memset(Store.groups, 0, sizeof(GroupEntry) * static_cast<size_t>(count));
  Store.groupCount = Store.groupCapacity = static_cast<int32_t>(count);
  Store.articleCount = 0;
  int64_t total = 0;
  for (int32_t g = 0; g < Store.groupCount; g++) {
    GroupEntry* group = &Store.groups[g];
    long articles = 0;
    int type = 0;
    int r = ReadGroupLine(stream, 2, &articles, &type, &group->name, &group->file);
    if (r != 0 || group->file == nullptr || articles > MAX_GROUP_COUNT) {
      SetMessage(message, "Corrupt group index file entry!");
      return -2;
    }
    group->count = static_cast<int32_t>(articles);
    group->flags = type;
    group->first = 0;
    total += articles;
    if (Store.area == AreaNews && !TypeFitsOrder(group, g > 0 ? &Store.groups[g - 1] : nullptr)) {
      SetMessage(message, "Corrupt group index file entry!");
      return -2;
    }
  }
  if (!AtCleanEnd(stream) || total > INT32_MAX) {
    SetMessage(message, "Corrupt group index file entry!");
    return -2;
  }
  // A folder's articles are counted when the folder is loaded.
  Store.articleCount = Store.area == AreaFolders ? 0 : static_cast<int32_t>(total);
  return 0;
}

// The kill keys a load of the news area applies to its records as they are
// read; null when there are none.
LoadKills* Kills = nullptr;

// Reads the whole index into the text pool, so that records are taken from
// memory with their texts in place. false when there is no pool (out of
// memory, or a size unknown): the records are then read from the stream.
bool ReadIndexIntoPool(DosFile* stream, IndexBlock* block) {
  if (ArticleTexts.base == nullptr) return false;
  size_t got = DosRead(ArticleTexts.base, ArticleTexts.size - 1, stream);
  ArticleTexts.used = ArticleTexts.size;
  *block = IndexBlock{ArticleTexts.base, ArticleTexts.base + got};
  return true;
}

// True when only blanks and line ends remain in block.
bool BlockAtCleanEnd(const IndexBlock* block) {
  for (const char* p = block->at; p < block->end; p++)
    if (*p != '\r' && *p != '\n' && *p != ' ' && *p != '\t') return false;
  return true;
}

const ptrdiff_t kKillPiece = 256 * 1024;  // index bytes searched for kill keys at once

// Takes the records of groups begin .. end - 1 from the pooled index in
// block, searching each piece of them for kill keys as soon as it is taken,
// while its bytes are still in the cache. 0, or -2: a record is corrupt.
int TakeTable(IndexBlock* block, int32_t begin, int32_t end) {
  const char* killFrom = block->at;
  int32_t killFirst = 0, i = 0;
  for (int32_t g = begin; g < end; g++) {
    for (int32_t n = 0; n < Store.groups[g].count; n++, i++) {
      ArticleEntry* a = &Store.articles[i];
      size_t subjectLength = 0, authorLength = 0;
      if (TakeArticleRecord(block, &a->subject, &a->author, &a->length, &a->flags, &a->offset, &subjectLength,
                            &authorLength) != 0)
        return -2;
      if (Kills != nullptr) {
        Kills->subjectLengths[i] = static_cast<uint8_t>(subjectLength);
        Kills->authorLengths[i] = static_cast<uint8_t>(authorLength);
        if (block->at - killFrom >= kKillPiece) {
          KillInPiece(Kills, killFirst, i + 1, killFrom, static_cast<size_t>(block->at - killFrom));
          killFirst = i + 1;
          killFrom = block->at;
        }
      }
      if (n % 10 == 0) ProgressAdvance(i);
    }
  }
  if (Kills != nullptr) KillInPiece(Kills, killFirst, i, killFrom, static_cast<size_t>(block->at - killFrom));
  return 0;
}

// Reads the records of groups begin .. end - 1 into the table from the
// stream, without a pool.
int ReadTableFromStream(DosFile* stream, int32_t begin, int32_t end) {
  int32_t i = 0;
  for (int32_t g = begin; g < end; g++) {
    for (int32_t n = 0; n < Store.groups[g].count; n++, i++) {
      ArticleEntry* a = &Store.articles[i];
      if (ReadArticleRecordInPool(stream, &ArticleTexts, &a->subject, &a->author, &a->length, &a->flags, &a->offset) !=
          0)
        return -2;
      if (Kills != nullptr) KillInRecord(Kills, a);
      if (n % 10 == 0) ProgressAdvance(i);
    }
  }
  return 0;
}

// An article index too short to hold the records the group index promises is
// refused before the table is allocated.
bool IndexCanHold(DosFile* stream, int64_t records) {
  int64_t size = DosFileLength(stream);
  return size >= 0 && records <= size / MIN_RECORD_BYTES;
}

// Allocates the table for count articles and reads them from stream, group
// by group over groups begin .. end - 1. Closes stream.
int ReadArticleTable(DosFile* stream, int32_t begin, int32_t end, int32_t count, const char* title, char* message) {
  if (!IndexCanHold(stream, count)) {
    DosClose(stream);
    SetMessage(message, "Corrupt article index file entry!");
    return -2;
  }
  Store.articleCount = Store.articleCapacity = count;
  Store.articles = static_cast<ArticleEntry*>(MemAlloc(sizeof(ArticleEntry) * static_cast<size_t>(count)));
  memset(Store.articles, 0, sizeof(ArticleEntry) * static_cast<size_t>(count));
  NewArticleTextPool(DosFileLength(stream));
  ProgressBegin(title, count - 1);
  Store.loadedFolder = Store.selectedGroup;
  int32_t position = 0;
  for (int32_t g = begin; g < end; g++) {
    Store.groups[g].first = position;
    position += Store.groups[g].count;
  }
  IndexBlock block;
  bool pooled = ReadIndexIntoPool(stream, &block);
  if (Kills != nullptr &&
      !MeetLoadKills(Kills, count, pooled ? block.at : nullptr, pooled ? static_cast<size_t>(block.end - block.at) : 0))
    Kills = nullptr;
  int r = pooled ? TakeTable(&block, begin, end) : ReadTableFromStream(stream, begin, end);
  if (Kills != nullptr && Kills->killed > 0) Store.dirty = true;
  // A folder's index may hold records past its listed count, left by a filing
  // cut short before the folder list was replaced; they are not loaded.
  if (r == 0 && Store.area != AreaFolders && ((pooled && !BlockAtCleanEnd(&block)) || !AtCleanEnd(stream))) r = -2;
  if (r != 0) SetMessage(message, "Corrupt article index file entry!");
  DosClose(stream);
  ProgressEnd();
  return r;
}

// The index is read without line-end translation: the record reader drops
// the CR of each CR LF itself, and a binary stream reads it whole straight
// into the pool.
int LoadAllArticles(char* message) {
  char path[PATH_SIZE];
  DosFile* stream = OpenSpoolFile(Store.area, PATH_ARTICLE_INDEX, OPEN_READ_BINARY, path, message);
  if (stream == nullptr) return -2;
  return ReadArticleTable(stream, 0, Store.groupCount, Store.articleCount, "Loading ...", message);
}

int LoadFolderArticles(char* message) {
  GroupEntry* folder = &Store.groups[Store.selectedGroup];
  Store.currentFolderFile = folder->file;
  char path[PATH_SIZE];
  DosFile* stream = OpenSpoolFile(AreaFolders, PATH_ARTICLE_INDEX, OPEN_READ_TEXT, path, message);
  if (stream == nullptr) return -2;
  char title[PATH_SIZE + 16];
  ProgressTitle(title, sizeof title, "Loading", folder->name);
  return ReadArticleTable(stream, Store.selectedGroup, Store.selectedGroup + 1, folder->count, title, message);
}

}  // namespace

int LoadGroupIndex(char* message) {
  if (Store.groups != nullptr || Store.articles != nullptr) return 0;
  Store.dirty = false;
  char path[PATH_SIZE];
  DosFile* stream = OpenSpoolFile(Store.area, PATH_GROUP_INDEX, OPEN_READ_TEXT, path, nullptr);
  if (stream == nullptr) {
    SetMessage(message, Store.area == AreaFolders ? "There are no folders." : "No news is good news.");
    return -2;
  }
  long count = 0;
  int r = ReadGroupLine(stream, 0, &count, nullptr, nullptr, nullptr);
  if (r != 0 || count < 1 || count > MAX_GROUP_COUNT) {
    SetMessage(message, "Corrupt group index file header!");
    DosClose(stream);
    return -2;
  }
  r = ReadGroupEntries(stream, count, message);
  DosClose(stream);
  return r;
}

int LoadArticleIndex(char* message) {
  if (Store.groups == nullptr || Store.articles != nullptr) return 0;
  if (Store.area == AreaFolders) {
    if (Store.selectedGroup < 0 || Store.selectedGroup >= Store.groupCount) return 0;
    Store.articleCount = Store.groups[Store.selectedGroup].count;
  }
  if (Store.articleCount == 0) return 0;
  int r = Store.area == AreaFolders ? LoadFolderArticles(message) : LoadAllArticles(message);
  if (r != 0) return r;
  if (SelectGroup(Store.selectedGroup) != 0) ForgetGroup();
  ForgetArticle();
  return 0;
}

namespace {

// Finishes a save of the area that a stopped run left half committed (the
// indexer's too, in the news area), then removes the reader's temporary
// files there that no commit needs any more. 0, or -2 (message set). In the
// folder area it runs for every folder opened, since the save of the folder
// left may have failed part way: the folder list in memory already counts
// what that save's journal puts in place.
int FinishEarlierSaves(char* message) {
  if (Store.groups != nullptr && Store.area != AreaFolders) return 0;
  const int journals[] = {PATH_JOURNAL, PATH_INDEXER_JOURNAL};
  for (int i = 0; i < (Store.area == AreaNews ? 2 : 1); i++) {
    char journal[PATH_SIZE], failed[REPLACE_PATH_SIZE];
    SpoolPath(journal, Store.area, journals[i], nullptr);
    if (FinishPendingSet(journal, failed, sizeof failed) != 0) {
      SetMessage(message, "Error writing to %s!", failed[0] != '\0' ? failed : journal);
      return -2;
    }
  }
  char pattern[PATH_SIZE];
  RemoveStaleTemporaries(SpoolPath(pattern, Store.area, PATH_AREA_TEMPORARIES, nullptr));
  return 0;
}

// The replies area: the store takes the tables LoadReplies built; the first
// reply is current.
int LoadRepliesArea(char* message) {
  ReplyTables tables;
  int r = LoadReplies(&tables, message);
  if (r != 0) return r;
  Store.groups = tables.groups;
  Store.groupCount = tables.groupCount;
  Store.groupCapacity = tables.groupCapacity;
  Store.articles = tables.articles;
  Store.articleCount = tables.articleCount;
  Store.articleCapacity = tables.articleCapacity;
  Store.loadedFolder = 0;
  SelectGroup(0);
  SelectArticle(0);
  return 0;
}

}  // namespace

int LoadArea(bool atStartUp) {
  char message[STORE_MESSAGE_SIZE] = "";
  int r;
  if (Store.area == AreaReplies) {
    r = LoadRepliesArea(message);
  } else {
    r = FinishEarlierSaves(message);
    if (r == 0) r = LoadGroupIndex(message);
    if (r == 0 && Store.area == AreaNews) SelectGroup(0);
    LoadKills kills;
    bool killing = r == 0 && Store.area == AreaNews && StartLoadKills(&kills);
    if (killing) Kills = &kills;
    if (r == 0) r = LoadArticleIndex(message);
    Kills = nullptr;
    if (killing) EndLoadKills(&kills);
  }
  if (r != 0) {
    DeleteNews(false);
    if (!atStartUp) ShowStoreError(message);
    Store.area = -1;
    return r;
  }
  return 0;
}

int OpenGroup() {
  if (Store.area == AreaNews && Store.currentGroup != nullptr) {
    snprintf(Store.rememberedGroup, sizeof Store.rememberedGroup, "%s", Store.currentGroup->name);
  }
  if (Store.area != AreaFolders || Store.selectedGroup == Store.loadedFolder) return 0;
  SaveStore();
  CloseGroupText();
  FreeArticles();
  return LoadArea(false);
}

// ---- Group texts ---------------------------------------------------------------

void CloseGroupText() {
  if (Store.textFile != nullptr) DosClose(Store.textFile);
  Store.textFile = nullptr;
  Store.textSize = 0;
  Store.textFormat = TEXT_PLAIN;
}

namespace {

// The kind of the current group's text file for SpoolPath.
int GroupTextKind() {
  if (Store.area != AreaNews) return PATH_TEXT;
  return IsMailGroup(Store.currentGroup) ? PATH_MAIL_TEXT : PATH_NEWS_TEXT;
}

}  // namespace

char* GroupTextPath(char* buffer) {
  if (Store.currentGroup == nullptr) {
    buffer[0] = '\0';
    return buffer;
  }
  return StoreFilePath(buffer, Store.area, GroupTextKind());
}

int OpenGroupText() {
  if (Store.area == AreaReplies) {
    CloseGroupText();
  } else if (Store.textFile != nullptr) {
    return 0;
  }
  if (Store.currentGroup == nullptr) return -1;
  if (Store.area == AreaFolders) {
    Store.currentFolderFile = Store.currentGroup->file;
  } else if (Store.area != AreaNews && Store.currentArticle == nullptr) {
    return -1;
  }
  char path[PATH_SIZE];
  DosFile* file = OpenSpoolFile(Store.area, GroupTextKind(), OPEN_READ_BINARY, path, nullptr);
  if (file == nullptr) {
    ShowFileError("open", path);
    return -1;
  }
  Store.textFile = file;
  Store.textSize = DosFileLength(file);
  Store.textFormat = Store.area == AreaReplies ? TEXT_PLAIN : TextFormatOf(file, GroupTextKind());
  return 0;
}

// ---- Release -------------------------------------------------------------------

namespace {

// Removes a file the user asked to delete; says so when it stays.
void RemoveOrReport(const char* path) {
  if (DosRemove(path) == 0) return;
  ShowFileError("delete", path);
}

}  // namespace

void FreeArticles() {
  for (int32_t i = 0; Store.articles != nullptr && i < Store.articleCount; i++) {
    ArticleEntry* a = &Store.articles[i];
    FreePooledText(a->subject);
    if (a->author != nullptr) {
      if (Store.area == AreaReplies && IsDeleted(a)) {
        char path[PATH_SIZE];
        RemoveOrReport(SpoolPath(path, AreaReplies, PATH_TEXT, a->author));
      }
      FreePooledText(a->author);
    }
  }
  FreeArticleTextPool();
  MemFree(Store.articles);
  Store.articles = nullptr;
  Store.articleCount = Store.articleCapacity = 0;
  ForgetArticle();
  Store.loadedFolder = -1;
}

void RemoveArticle(int32_t index, bool atEnd) {
  if (Store.area != AreaFolders || index < 0 || index >= Store.articleCount - 1) return;
  GroupEntry* folder = &Store.groups[Store.loadedFolder];
  ArticleEntry* a = &Store.articles[index];
  FreePooledText(a->subject);
  FreePooledText(a->author);
  int32_t last = Store.articleCount - 1;
  if (atEnd)
    memmove(a, a + 1, sizeof(ArticleEntry) * static_cast<size_t>(last - index));
  else
    *a = Store.articles[last];
  memset(&Store.articles[last], 0, sizeof(ArticleEntry));
  Store.articleCount--;
  folder->count--;
  folder->flags |= GROUP_TEXT_CHANGED | GROUP_INDEX_CHANGED;
  Store.dirty = true;
  Store.currentArticleIndex = atEnd ? Store.articleCount - 1 : index;
  Store.currentArticle = &Store.articles[Store.currentArticleIndex];
}

void FreeGroups() {
  for (int32_t g = 0; Store.groups != nullptr && g < Store.groupCapacity; g++) {
    MemFree(Store.groups[g].name);
    MemFree(Store.groups[g].file);
  }
  MemFree(Store.groups);
  Store.groups = nullptr;
  Store.groupCount = Store.groupCapacity = 0;
  ForgetGroup();
  Store.currentFolderFile = nullptr;
  Store.dirty = false;
}

void CloseStore(bool save) {
  if (save) SaveStore();
  CloseGroupText();
  FreeArticles();
  FreeGroups();
}

void DeleteNews(bool removeFiles) {
  CloseStore(false);
  CloseGroupText();
  if (!removeFiles) return;
  // The group index first: without it the reader sees no news at once.
  static const int kKinds[] = {PATH_GROUP_INDEX, PATH_ARTICLE_INDEX, PATH_NEWS_TEXT, PATH_MAIL_TEXT, PATH_NEWS_INDEX};
  char path[PATH_SIZE];
  for (int kind : kKinds) {
    SpoolPath(path, AreaNews, kind, nullptr);
    if (path[0] != '\0' && DosIsFile(path)) RemoveOrReport(path);
  }
  // A commit left pending would bring deleted files back at the next load.
  if (path[0] == '\0') return;
  static const int kPending[] = {PATH_JOURNAL, PATH_INDEXER_JOURNAL, PATH_AREA_TEMPORARIES};
  for (int kind : kPending) {
    char pattern[PATH_SIZE];
    RemoveStaleTemporaries(SpoolPath(pattern, AreaNews, kind, nullptr));
  }
}

// ---- The current selection ---------------------------------------------------------

void EnterArea(int area) {
  Store.area = area;
  ForgetGroup();
  Store.rememberedGroup[0] = '\0';
}

int SelectGroup(int32_t index) {
  if (Store.groups == nullptr || index < 0 || index >= Store.groupCount) return -1;
  if (index != Store.selectedGroup) {
    CloseGroupText();
    ForgetArticle();  // the current article belongs to the group it was chosen in
  }
  Store.selectedGroup = index;
  Store.currentGroup = &Store.groups[index];
  return 0;
}

void ForgetGroup() {
  Store.selectedGroup = -1;
  Store.currentGroup = nullptr;
}

int SelectArticle(int32_t index) {
  const GroupEntry* group = Store.currentGroup;
  if (group == nullptr || Store.articles == nullptr) return -1;
  if (index < group->first || index >= group->first + group->count || index >= Store.articleCount) return -1;
  Store.currentArticleIndex = index;
  Store.currentArticle = &Store.articles[index];
  return 0;
}

void ForgetArticle() {
  Store.currentArticle = nullptr;
  Store.currentArticleIndex = -1;
}

void SwapFolders(int32_t a, int32_t b) {
  GroupEntry entry = Store.groups[a];
  Store.groups[a] = Store.groups[b];
  Store.groups[b] = entry;
  if (Store.loadedFolder == a)
    Store.loadedFolder = b;
  else if (Store.loadedFolder == b)
    Store.loadedFolder = a;
  SelectGroup(b);
  Store.dirty = true;
}

int MoveCurrentArticle(bool up) {
  int32_t i = Store.currentArticleIndex;
  int32_t other = up ? i - 1 : i + 1;
  if (Store.area != AreaFolders || Store.currentArticle == nullptr || other < 0 || other >= Store.articleCount)
    return -1;
  ArticleEntry entry = Store.articles[i];
  Store.articles[i] = Store.articles[other];
  Store.articles[other] = entry;
  SelectArticle(other);
  Store.currentGroup->flags |= GROUP_TEXT_CHANGED | GROUP_INDEX_CHANGED;
  Store.dirty = true;
  return 0;
}

// Tables that grow keep their current entries by position.
void ReserveGroups(int32_t room) {
  if (Store.groupCapacity >= Store.groupCount + room) return;
  int32_t old = Store.groupCapacity;
  int32_t current = Store.currentGroup ? static_cast<int32_t>(Store.currentGroup - Store.groups) : -1;
  Store.groupCapacity = Store.groupCount + room;
  Store.groups =
      static_cast<GroupEntry*>(MemRealloc(Store.groups, sizeof(GroupEntry) * static_cast<size_t>(Store.groupCapacity)));
  memset(&Store.groups[old], 0, sizeof(GroupEntry) * static_cast<size_t>(Store.groupCapacity - old));
  Store.currentGroup = current >= 0 ? &Store.groups[current] : nullptr;
}

void ReserveArticles(int32_t room) {
  if (Store.articleCapacity >= Store.articleCount + room) return;
  int32_t old = Store.articleCapacity;
  int32_t current = Store.currentArticle ? static_cast<int32_t>(Store.currentArticle - Store.articles) : -1;
  Store.articleCapacity = Store.articleCount + room;
  Store.articles = static_cast<ArticleEntry*>(
      MemRealloc(Store.articles, sizeof(ArticleEntry) * static_cast<size_t>(Store.articleCapacity)));
  memset(&Store.articles[old], 0, sizeof(ArticleEntry) * static_cast<size_t>(Store.articleCapacity - old));
  Store.currentArticle = current >= 0 ? &Store.articles[current] : nullptr;
}
