// The group store's table operations for the screens: an article's flags, a
// folder's new name, filing's new folders, appended articles, counts and
// their roll-back, a reply's length as its file has it now, and the store's
// sanity check, which the tests run after every command. Loading, the
// selection and saving stay in store.cpp and store_save.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/mem.h"
#include "reader/shell/shutdown.h"
#include "reader/shell/store.h"
#include "reader/shell/store_internal.h"
#include "store/records.h"

namespace {

const int kArticleFlagBits = ARTICLE_READ | ARTICLE_DELETED | ARTICLE_FILED | ARTICLE_OWN;
const int kGroupFlagBits = 0x0F | GROUP_TEXT_CHANGED | GROUP_INDEX_CHANGED;

// The group whose range holds article index, or nullptr.
GroupEntry* GroupOfArticle(int32_t index) {
  int32_t begin, end;
  GroupRange(&begin, &end);
  for (int32_t g = begin < 0 ? 0 : begin; g < end; g++) {
    GroupEntry* group = &Store.groups[g];
    if (index >= group->first && index < group->first + group->count) return group;
  }
  return nullptr;
}

// Sizes and capacities of both tables.
bool CheckSizes(char* message) {
  if (Store.area < -1 || Store.area > AreaReplies) {
    SetMessage(message, "area %d is none of the areas", Store.area);
  } else if (Store.groupCount < 0 || (Store.groups == nullptr && Store.groupCount != 0) ||
             (Store.groupCapacity != 0 && Store.groupCount > Store.groupCapacity)) {
    SetMessage(message, "%ld groups in a table of %ld", long(Store.groupCount), long(Store.groupCapacity));
  } else if (Store.articleCount < 0 || (Store.articles == nullptr && Store.articleCount != 0) ||
             (Store.articleCapacity != 0 && Store.articleCount > Store.articleCapacity)) {
    SetMessage(message, "%ld articles in a table of %ld", long(Store.articleCount), long(Store.articleCapacity));
  } else {
    return true;
  }
  return false;
}

// The current group and article point into the tables, the article inside
// the group's range; the loaded folder (0 in the replies area) is a group of
// the table.
bool CheckSelection(char* message) {
  const int32_t g = Store.selectedGroup, a = Store.currentArticleIndex;
  const GroupEntry* group = Store.currentGroup;
  if (g == -1 ? group != nullptr : g < 0 || g >= Store.groupCount || group != &Store.groups[g]) {
    SetMessage(message, "the current group is not group %ld", long(g));
  } else if (a == -1 ? Store.currentArticle != nullptr
                     : group == nullptr || a < group->first || a >= group->first + group->count ||
                           a >= Store.articleCount || Store.currentArticle != &Store.articles[a]) {
    SetMessage(message, "the current article %ld is not inside the current group", long(a));
  } else if (Store.loadedFolder != -1 && (Store.loadedFolder < 0 || Store.loadedFolder >= Store.groupCount)) {
    SetMessage(message, "the loaded folder %ld is not a group of the table", long(Store.loadedFolder));
  } else {
    return true;
  }
  return false;
}

// The groups' counts add up to the article table: in the news and replies
// areas the groups' ranges follow each other from 0, in the folder area the
// loaded folder's range is the whole table.
bool CheckGroupRanges(char* message) {
  if (Store.area == AreaFolders) {
    const GroupEntry* folder = Store.loadedFolder >= 0 ? &Store.groups[Store.loadedFolder] : nullptr;
    int32_t count = folder != nullptr ? folder->count : 0;
    if (folder == nullptr ? Store.articleCount == 0 : folder->first == 0 && count == Store.articleCount) return true;
    SetMessage(message, "%ld articles in the table, %ld in the loaded folder", long(Store.articleCount), long(count));
    return false;
  }
  if (Store.articles == nullptr) return true;  // the group index alone
  int32_t next = 0;
  for (int32_t g = 0; g < Store.groupCount; g++) {
    const GroupEntry* group = &Store.groups[g];
    if (group->first != next || group->count < 0) {
      SetMessage(message, "group %ld starts at %ld with %ld articles, not at %ld", long(g), long(group->first),
                 long(group->count), long(next));
      return false;
    }
    next += group->count;
  }
  if (next == Store.articleCount) return true;
  SetMessage(message, "the groups count %ld articles, the table holds %ld", long(next), long(Store.articleCount));
  return false;
}

// Flags stay within their bits, and a group marked changed has the store dirty.
bool CheckFlags(char* message) {
  for (int32_t i = 0; i < Store.articleCount; i++) {
    if ((Store.articles[i].flags & ~kArticleFlagBits) == 0) continue;
    SetMessage(message, "article %ld has flags %#x", long(i), Store.articles[i].flags);
    return false;
  }
  for (int32_t g = 0; g < Store.groupCount; g++) {
    int flags = Store.groups[g].flags;
    if ((flags & ~kGroupFlagBits) != 0) {
      SetMessage(message, "group %ld has flags %#x", long(g), flags);
      return false;
    }
    if ((flags & (GROUP_TEXT_CHANGED | GROUP_INDEX_CHANGED)) != 0 && !Store.dirty) {
      SetMessage(message, "group %ld changed but the store is not dirty", long(g));
      return false;
    }
  }
  return true;
}

}  // namespace

void NoteGroupChanged(GroupEntry* group) {
  group->flags |= GROUP_INDEX_CHANGED;
  Store.dirty = true;
}

bool SetArticleFlags(int32_t index, int flags) {
  ArticleEntry* article = &Store.articles[index];
  if (article->flags == flags) return false;
  article->flags = flags;
  GroupEntry* group = GroupOfArticle(index);
  if (group != nullptr)
    NoteGroupChanged(group);
  else
    Store.dirty = true;
  return true;
}

void RenameGroup(int32_t index, const char* name) {
  GroupEntry* group = &Store.groups[index];
  MemFree(group->name);
  group->name = MemStrDup(name);
  Store.dirty = true;
}

int32_t AddFolderEntry(const char* name, const char* file, int flags) {
  ReserveGroups(1);
  GroupEntry* group = &Store.groups[Store.groupCount];
  group->name = MemStrDup(name);
  group->file = MemStrDup(file);
  group->count = 0;
  group->first = 0;
  group->flags = flags & 0x0F;
  return Store.groupCount++;
}

void AppendArticle(const char* subject, const char* author, int flags, int64_t offset, int64_t length) {
  ReserveArticles(1);
  ArticleEntry* entry = &Store.articles[Store.articleCount++];
  entry->subject = MemStrDup(subject);
  entry->author = MemStrDup(author);
  entry->flags = flags;
  entry->offset = offset;
  entry->length = length;
}

void CountFolderArticles(int32_t index, int32_t n, bool note) {
  GroupEntry* group = &Store.groups[index];
  group->count += n;
  if (!note) return;
  Store.dirty = true;
  if (index == Store.loadedFolder) group->flags |= GROUP_INDEX_CHANGED;
}

void TruncateArticles(int32_t count) {
  for (int32_t i = count; i < Store.articleCount; i++) {
    MemFree(Store.articles[i].subject);
    MemFree(Store.articles[i].author);
    memset(&Store.articles[i], 0, sizeof Store.articles[i]);
  }
  if (count < Store.articleCount) Store.articleCount = count;
}

void RememberGroupName(const char* name) {
  snprintf(Store.rememberedGroup, sizeof Store.rememberedGroup, "%s", name ? name : "");
}

void RefreshReplyLength() {
  if (Store.area == AreaReplies && Store.textFile != nullptr && Store.currentArticle != nullptr)
    Store.currentArticle->length = DosFileLength(Store.textFile);
}

int StoreCheck(char* message) {
  if (CheckSizes(message) && CheckSelection(message) && CheckGroupRanges(message) && CheckFlags(message)) return 0;
  return -1;
}

void StoreCheckpoint() {
  const char* on = getenv("TVK_STORE_CHECK");
  if (on == nullptr || on[0] == '\0' || on[0] == '0') return;
  char message[STORE_MESSAGE_SIZE];
  if (StoreCheck(message) == 0) return;
  char text[STORE_MESSAGE_SIZE + 16];
  snprintf(text, sizeof text, "Store check: %s", message);
  ReaderExit(text, 1);
}
